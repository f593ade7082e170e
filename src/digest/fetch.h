#pragma once
// Class files fetched through the service into the Downloads folder: the
// service fetches the file from Teams as a job of its own (sometimes ending
// with it on the remote machine, handed over by ssh), then the client
// downloads it, saves it under a cleaned, unique name and shows it selected
// in Explorer. Each file's progress lives in one process-wide table that the
// painters read.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/checked.h"
#include "digest/records.h"
#include "digest/service.h"

namespace velka::digest {

struct MaterialFetchState {
  struct Fetching {
    bool operator==(const Fetching&) const = default;
  };
  struct Saved {
    std::filesystem::path path;
    bool operator==(const Saved&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Fetching, Saved, Failed> state;
  bool operator==(const MaterialFetchState&) const = default;
};

// The material fetch table: a copy of the key's entry, or none; and an
// insert or replace. The lock is held only for the one entry.
std::optional<MaterialFetchState> material_fetch_state(const FileKey& key);
void set_material_fetch_state(const FileKey& key, MaterialFetchState state);

// Interface thread: a click on a class-material row. Ignored while the file
// is being fetched; a saved file that still exists is shown in Explorer;
// otherwise the entry becomes Fetching, `changed` is called and a
// "velka-fetch" thread fetches it (calling `changed` again at its end).
void start_material_fetch(const std::string& digest_url, FileKey key, std::function<void()> changed);

// The pieces of a fetch outside the HTTP exchange, so the whole fetch runs
// in tests.
struct FetchPlatform {
  std::function<std::optional<std::string>(std::string_view fetch_id)> hand_over;  // none: handed over
  std::function<std::filesystem::path()> downloads;
  std::function<Checked<std::filesystem::path, std::string>(const std::filesystem::path& folder,
                                                                  std::string_view name, std::string_view bytes)>
      save;
  std::function<void(const std::filesystem::path&)> show;

  // The real pieces for a fetch from the service at `digest_url`.
  static FetchPlatform real(std::string_view digest_url);
};

// The worker's body: the outcome is Saved or Failed; a failure is logged as
// "fetch: {name} failed: {text}".
MaterialFetchState fetch_material_file(const DigestWorld& world, const FetchPlatform& platform,
                                       std::string_view file_url, const FileKey& key);

// A reply of the file endpoint: a Status, or the sentence for the user.
Checked<Status, std::string> read_fetch_status_reply(uint32_t status, std::string_view body);
std::string fetch_failed_text();

// ---- The ssh hand-over ----

inline constexpr std::string_view kDefaultSshHost = "mac";
inline constexpr std::string_view kSshHostVariable = "VELKA_DIGEST_SSH_HOST";
inline constexpr size_t kErrorOutputKept = 65536;

// Exactly 16 ASCII hexadecimal digits.
bool is_fetch_id(std::string_view id);
// The host alias from VELKA_DIGEST_SSH_HOST, else "mac"; an alias that ssh
// could read as an option or that holds anything but letters, digits and
// ".-_@" is refused (none).
std::optional<std::string> ssh_host_alias();
bool is_safe_ssh_host(std::string_view host);
// ssh's arguments after the program name.
std::vector<std::string> ssh_hand_over_arguments(std::string_view host, std::string_view fetch_id);

// How a hidden process ended.
struct ProcessRun {
  enum class End { NotStarted, WaitFailed, Exited, TimedOut } end = End::NotStarted;
  uint32_t exit_code = 0;
  std::string error_output;  // what it wrote to standard error, the first 64 KiB
  std::string system_error;  // NotStarted, WaitFailed
};
// Runs the program without a window, standard input and output connected to
// nothing, standard error read while it runs; killed after the limit.
ProcessRun run_hidden_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              std::chrono::duration<double> limit);
// The ssh program by its full path: never looked up in the current or the
// program's own folder.
std::optional<std::filesystem::path> ssh_program();

// The sentence for a hand-over that went wrong, or none for success.
std::optional<std::string> hand_over_text(const ProcessRun& run);
// Checks the id, runs ssh (90 s divided by the time scale at most) and
// gives none or the sentence.
std::optional<std::string> hand_over_download_by_ssh(std::string_view fetch_id, double time_scale = 1.0);

// ---- Saving ----

// The user's Downloads folder (USERPROFILE\Downloads, else ".").
std::filesystem::path downloads_folder();
// A name that is one plain file name on Windows: the last path segment, no
// control or reserved characters (so no drive letters or ":" streams), no
// trailing dots or spaces, no device names (CON, NUL, COM1, ... with or
// without extension), never empty.
std::string sanitise_download_name(std::string_view name);
// "stem (n).ext" (n from 1); n = 0 gives the name unchanged.
std::string numbered_download_name(std::string_view name, unsigned n);
// Writes the bytes to a new file in the folder under the first free form of
// the name, creating it exclusively so two fetches never share one; marks it
// as downloaded from the internet. Gives the path, or the sentence.
Checked<std::filesystem::path, std::string> save_download(const std::filesystem::path& folder,
                                                                std::string_view name, std::string_view bytes);

enum class CreateOutcome { Created, Exists, Failed };
// One exclusive create-and-write; a failed write removes the file again.
CreateOutcome create_new_file(const std::filesystem::path& path, std::string_view bytes, std::string& error);
// The Zone.Identifier stream browsers add (nothing outside Windows).
void mark_downloaded_from_internet(const std::filesystem::path& path);
// Explorer with the file selected; not waited for.
void show_in_explorer(const std::filesystem::path& path);

}  // namespace velka::digest
