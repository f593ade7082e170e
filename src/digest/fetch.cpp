/*
 * Carries a class file from the service to the disk and records how far it got. A click enters
 * Fetching in a shared table and starts a worker, which asks the service for the file, polls until
 * it is ready, runs the ssh hand-over if the service asks for it, downloads the content and saves
 * it. Failures travel as ready-made sentences for the user, not as codes. The table is the only
 * state shared between the threads, and its lock is never held during network or disk work.
 */
#include "digest/fetch.h"

#include <map>
#include <mutex>

#include "base/env.h"
#include "base/file_io.h"
#include "base/utf.h"
#include "digest/record_io.h"
#include "base/threads.h"
#include "json/json.h"
#include "net/url.h"
#include "ucd/ucd.h"

namespace velka::digest {

namespace {

constexpr std::string_view kHandOverScript = "dev/quorvane/scripts/take-download.sh ";
constexpr auto kFetchLimit = std::chrono::seconds(240);
constexpr double kStatusEvery = 2;
constexpr double kHandOverLimitSeconds = 90;

// Workers write entries while other threads read them, so both accessors below take the mutex.
struct FetchTable {
  std::mutex mutex;
  std::map<std::tuple<std::string, std::string, std::vector<std::string>, std::string>, MaterialFetchState> entries;
};

FetchTable& fetch_table() {
  static auto* table = new FetchTable;  // outlives every detached worker
  return *table;
}

// All four parts count, so files of the same name in two folders have separate entries. The order
// and types must match the map's key.
auto table_key(const FileKey& k) { return std::tuple(k.team, k.channel, k.folders, k.name); }

MaterialFetchState failed(std::string text) { return MaterialFetchState{MaterialFetchState::Failed{std::move(text)}}; }

bool is_blank(std::string_view s) { return ucd::trim_ascii_space(s).empty(); }

bool is_device_name(std::string_view name) {
  // The part before the first dot decides: "nul.txt" is the device too.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && (base.back() == ' ')) base.pop_back();
  // Device names are matched without regard to case, so a copy is raised to upper case here and
  // the caller's name keeps its own.
  for (char& c : base) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == d) return true;
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9')
    return true;
  // COM and LPT with a superscript digit (¹ ² ³) are devices as well.
  if ((base.starts_with("COM") || base.starts_with("LPT")) &&
      (base.substr(3) == "\xC2\xB9" || base.substr(3) == "\xC2\xB2" || base.substr(3) == "\xC2\xB3"))
    return true;
  return false;
}

}  // namespace

std::optional<MaterialFetchState> material_fetch_state(const FileKey& key) {
  FetchTable& t = fetch_table();
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(table_key(key));
  if (it == t.entries.end()) return std::nullopt;
  // A copy, because the worker may replace the entry as soon as the lock is released.
  return it->second;
}

void set_material_fetch_state(const FileKey& key, MaterialFetchState state) {
  FetchTable& t = fetch_table();
  std::lock_guard lock(t.mutex);
  t.entries.insert_or_assign(table_key(key), std::move(state));
}

std::string fetch_failed_text() { return "Brimcott couldn't fetch it."; }

Checked<Status, std::string> read_fetch_status_reply(uint32_t status, std::string_view body) {
  // Parsed before the status is looked at, since an error reply may carry the service's own
  // sentence, which wins over the fixed ones below.
  auto record = deserialize_fetch_status(body);
  if (status >= 200 && status <= 299) {
    if (!record) return std::unexpected(std::string("Brimcott answered oddly."));
    return std::move(*record);
  }
  if (record && record->error && !is_blank(*record->error)) return std::unexpected(*record->error);
  switch (status) {
    case 400: return std::unexpected(std::string("Brimcott didn't understand which file."));
    case 401:
    case 403: return std::unexpected(std::string("Brimcott didn't accept the token."));
    case 404: return std::unexpected(std::string("Brimcott lost track of this fetch."));
    case 503: return std::unexpected(std::string("Brimcott can't fetch files right now."));
    default: return std::unexpected("Brimcott answered HTTP " + std::to_string(status) + ".");
  }
}

MaterialFetchState fetch_material_file(const DigestWorld& world, const FetchPlatform& platform,
                                       std::string_view file_url, const FileKey& key) {
  // Every early return inside the lambda ends up in `outcome`, so the logging and the showing
  // below are written once for all paths.
  auto outcome = [&]() -> MaterialFetchState {
    auto token = world.token();
    if (!token) return failed("No Brimcott token is set up.");
    // Made once here and used again for each poll and for the content request.
    std::string authorization = bearer_value(*token);
    json::Writer body;
    write_file_key_json(body, key);
    auto reply =
        world.request("POST", file_url, digest_headers(*token, std::nullopt, true), body.take(), kDigestReceiveMs);
    if (!reply) return failed("Brimcott isn't reachable.");
    if (reply->incomplete) return failed("Brimcott answered oddly.");
    auto record = read_fetch_status_reply(reply->status, reply->body);
    if (!record) return failed(record.error());
    Status current = std::move(*record);
    auto began = world.mono();
    // Only "running" goes round again after a wait. "downloaded" needs the hand-over first, "done"
    // goes straight to the content, and any other status, known or not, ends the fetch as failed.
    for (bool ready = false; !ready;) {
      if (current.status == "running") {
        // Checked before each wait, so this also ends a fetch whose polls keep getting lost.
        if (world.mono() - began > kFetchLimit) return failed("Teams took too long to fetch it.");
        // A sleep that reports false ends the fetch instead of polling on.
        if (!world.sleep(std::chrono::duration<double>(kStatusEvery))) return failed(fetch_failed_text());
        auto poll = world.request("GET", add_query_parameter(file_url, "id", form_urlencode(current.id)),
                                  {{"Authorization", authorization}}, std::nullopt, kDigestReceiveMs);
        // A lost or cut poll is not a failure: `current` still says "running", so the loop waits
        // and asks again. A complete reply that reads as an error does end the fetch.
        if (!poll || poll->incomplete) continue;
        auto next = read_fetch_status_reply(poll->status, poll->body);
        if (!next) return failed(next.error());
        current = std::move(*next);
      } else if (current.status == "downloaded") {
        // A returned text is the problem; none means success, and the content is then requested
        // without another poll.
        if (auto problem = platform.hand_over(current.id)) return failed(*problem);
        ready = true;
      } else if (current.status == "done") {
        ready = true;
      } else {
        return failed(current.error ? *current.error : fetch_failed_text());
      }
    }
    std::string content_url =
        add_query_parameter(add_query_parameter(file_url, "id", form_urlencode(current.id)), "content", "1");
    // A body cut at the cap or by a failed read comes back as no reply, so
    // a partial file is never saved as if it were whole.
    auto content =
        world.request("GET", content_url, {{"Authorization", authorization}}, std::nullopt, kFileContentReceiveMs);
    if (!content || content->incomplete) return failed("The file didn't arrive.");
    if (content->status != 200)
      return failed("Brimcott answered HTTP " + std::to_string(content->status) + " for the file.");
    // The service's name for the file wins; the name from the clicked row stands in when that is
    // blank.
    std::string name = is_blank(current.name) ? key.name : current.name;
    auto saved = platform.save(platform.downloads(), sanitise_download_name(name), content->body);
    if (!saved) return failed(saved.error());
    return MaterialFetchState{MaterialFetchState::Saved{*saved}};
  }();
  // Fetching is never an outcome, so these two cases cover everything the lambda can return.
  if (auto* f = std::get_if<MaterialFetchState::Failed>(&outcome.state))
    world.log("fetch: " + key.name + " failed: " + f->text);
  else if (auto* s = std::get_if<MaterialFetchState::Saved>(&outcome.state))
    platform.show(s->path);
  return outcome;
}

FetchPlatform FetchPlatform::real(std::string_view digest_url) {
  FetchPlatform p;
  // The scale is worked out once, when the platform is built, and kept in the closure.
  p.hand_over = [scale = digest_time_scale(digest_url)](std::string_view id) {
    return hand_over_download_by_ssh(id, scale);
  };
  p.downloads = [] { return downloads_folder(); };
  p.save = [](const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    return save_download(folder, name, bytes);
  };
  p.show = [](const std::filesystem::path& path) { show_in_explorer(path); };
  return p;
}

// The lookup and the later insert take the lock separately, so calls have to come from one thread;
// two at once could both find no entry and start two workers. A Failed entry passes both tests
// below, which makes a second click a retry.
void start_material_fetch(const std::string& digest_url, FileKey key, std::function<void()> changed) {
  if (auto state = material_fetch_state(key)) {
    if (std::holds_alternative<MaterialFetchState::Fetching>(state->state)) return;
    if (auto* saved = std::get_if<MaterialFetchState::Saved>(&state->state)) {
      std::error_code ec;
      // With the error code form a path that can't be checked counts as missing, so the file is
      // fetched again instead of an exception reaching the caller.
      if (std::filesystem::exists(saved->path, ec)) {
        show_in_explorer(saved->path);
        return;
      }
    }
  }
  // Set before the worker starts; set afterwards, it could overwrite the result of a fetch that
  // ended quickly.
  set_material_fetch_state(key, MaterialFetchState{MaterialFetchState::Fetching{}});
  changed();
  std::string url = digest_api_url(digest_url, "/api/materials/file");
  // A second copy, because the closure takes this one over and `key` is still needed if the thread
  // doesn't start.
  FileKey worker_key = key;
  // The second `changed` call comes from the worker, so the callback must be able to run on that
  // thread.
  bool started = start_detached_thread(L"velka-fetch", [url, key = std::move(worker_key), changed] {
    auto outcome = fetch_material_file(DigestWorld::real(url), FetchPlatform::real(url), url, key);
    set_material_fetch_state(key, std::move(outcome));
    changed();
  });
  if (!started) {
    // No worker: the row would say "Fetching…" for ever.
    set_material_fetch_state(key, failed(fetch_failed_text()));
    changed();
  }
}

// ---- The ssh hand-over ----

bool is_fetch_id(std::string_view id) {
  if (id.size() != 16) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool is_safe_ssh_host(std::string_view host) {
  if (host.empty() || host.size() > 255 || host.front() == '-') return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == '@';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> ssh_host_alias() {
  std::string host = env_var_nonempty(std::string(kSshHostVariable)).value_or(std::string(kDefaultSshHost));
  if (!is_safe_ssh_host(host)) return std::nullopt;
  return host;
}

// ssh joins the command into text for the remote shell, so the id must already have passed
// is_fetch_id; nothing is quoted or checked here. BatchMode keeps ssh from waiting for a password
// that nobody could type, as its input is connected to nothing.
std::vector<std::string> ssh_hand_over_arguments(std::string_view host, std::string_view fetch_id) {
  std::string command(kHandOverScript);
  command += fetch_id;
  return {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", std::string(host), command};
}

std::optional<std::string> hand_over_text(const ProcessRun& run) {
  switch (run.end) {
    case ProcessRun::End::NotStarted: return "Couldn't run ssh: " + run.system_error;
    case ProcessRun::End::WaitFailed: return "ssh failed: " + run.system_error;
    case ProcessRun::End::TimedOut: return std::string("The Mac took too long to hand the file over.");
    case ProcessRun::End::Exited: break;
  }
  // The exit code alone decides success. Warnings that ssh prints on a good run are ignored, and
  // its error output is shown only when the code isn't 0.
  if (run.exit_code == 0) return std::nullopt;
  std::string_view said = ucd::trim_ascii_space(run.error_output);
  if (said.empty()) return std::string("The Mac couldn't hand the file over.");
  return std::string(said);
}

std::optional<std::string> hand_over_download_by_ssh(std::string_view fetch_id, double time_scale) {
  if (!is_fetch_id(fetch_id)) return std::string("Brimcott gave an odd fetch id.");
  auto host = ssh_host_alias();
  if (!host) return std::string("Couldn't run ssh: the ssh host setting is not a plain host name.");
  auto program = ssh_program();
  if (!program) return std::string("Couldn't run ssh: no ssh program was found.");
  // A scale of 3 cuts the 90 seconds to 30.
  ProcessRun run = run_hidden_process(*program, ssh_hand_over_arguments(*host, fetch_id),
                                      std::chrono::duration<double>(kHandOverLimitSeconds / time_scale));
  return hand_over_text(run);
}

// ---- Saving ----

std::string sanitise_download_name(std::string_view name) {
  // The last segment; one separator at the very end is passed over.
  std::string_view rest = name;
  // "a/b/" becomes "a/b" and then "b". With two separators at the end, "a//" leaves an empty
  // segment, which turns into "file" further down.
  if (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
  if (size_t cut = rest.find_last_of("/\\"); cut != std::string_view::npos) rest = rest.substr(cut + 1);

  std::string out;
  size_t pos = 0;
  while (pos < rest.size()) {
    char32_t cp = next_code_point(rest, pos);
    bool control = cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
    bool reserved = cp == '<' || cp == '>' || cp == ':' || cp == '"' || cp == '|' || cp == '?' || cp == '*' ||
                    cp == '/' || cp == '\\';
    if (control || reserved)
      out.push_back('_');
    else
      append_utf8(out, cp);
  }
  // Trimming comes after the replacement and before the device test, because Windows drops
  // trailing dots and spaces: "nul. " has to be tested as "nul". A name of dots alone ends up
  // empty.
  std::string trimmed(ucd::trim_ascii_space(out));
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
  if (trimmed.empty()) return "file";
  if (is_device_name(trimmed)) trimmed.insert(0, "_");
  return trimmed;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  // Only the last extension is split off: "notes.tar.gz" with n = 1 gives "notes.tar (1).gz".
  size_t dot = name.rfind('.');
  // A leading dot belongs to the name, so ".profile" becomes ".profile (1)", not " (1).profile".
  if (dot == 0) dot = std::string_view::npos;
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string out(stem);
  out += " (" + std::to_string(n) + ")";
  out += ext;
  return out;
}

Checked<std::filesystem::path, std::string> save_download(const std::filesystem::path& folder,
                                                                std::string_view name, std::string_view bytes) {
  // Cleaned here as well, so callers may pass a raw name; cleaning a clean name changes nothing.
  std::string clean = sanitise_download_name(name);
  std::error_code ec;
  // The error is left aside because a folder that could not be made shows up when the file is
  // created below.
  std::filesystem::create_directories(folder, ec);
  // Tries the plain name, then "(1)", "(2)" and so on; the loop ends only through a return.
  for (unsigned n = 0;; ++n) {
    std::filesystem::path path = folder / path_from_utf8(numbered_download_name(clean, n));
    // The cleaned name is one segment, so the file stays in the folder.
    if (path.parent_path() != (folder / "x").parent_path())
      return std::unexpected(std::string("Couldn't save it: a bad file name."));
    std::string error;
    // The create itself finds out whether the name is taken. Asking beforehand would leave a gap
    // in which another fetch could take it.
    switch (create_new_file(path, bytes, error)) {
      case CreateOutcome::Created: mark_downloaded_from_internet(path); return path;
      case CreateOutcome::Exists:
        if (n == 100000) return std::unexpected(std::string("Couldn't save it: every name is taken."));
        continue;
      case CreateOutcome::Failed: return std::unexpected("Couldn't save it: " + error);
    }
  }
}

}  // namespace velka::digest
