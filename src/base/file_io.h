#pragma once
// Whole-file reads and crash-safe whole-file writes. Every state file of the
// program goes through write_file_atomic: the bytes go to a temporary file in
// the same folder, which is then renamed over the old one, so a crash or a
// full disk mid-write leaves either the old file or the new one, never a torn
// mix.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/checked.h"

namespace velka {

struct FileError {
  bool not_found = false;  // the file (or its folder) does not exist
  std::string message;     // the system's description of the failure
};

Checked<std::string, FileError> read_whole_file(const std::filesystem::path& path);

// The temporary file is "<path>.tmp-<process id>-<count>"; a name that is
// taken (a write cut short left it, under a process id that Wine gives every
// run) is passed over for the next count, up to kTempNameTries names.
inline constexpr unsigned kTempNameTries = 1000;
Checked<void, FileError> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same writer for a file that must not exist yet: fails, leaving the
// one there as it is, when it does.
Checked<void, FileError> write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Deletes every "<name>.tmp-<digits>-<digits>" file of the folder, whatever
// process left it: called at start-up before this process writes anything
// there, when all of them are writes that a crash or a power loss cut short
// (Wine gives the program the same process id at every start, so the id
// cannot tell an old run from this one). In a folder that other programs
// write too, `ours` names the files whose temporaries the program writes
// there (it is given "<name>"); others are left. Returns how many went.
size_t remove_stale_temp_files(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view target)>& ours = {});

// Keeps a copy of a file that did not read before a save replaces it: the
// first as "<name>.bad", later ones as "<name>.bad-<UTC time>" (with "-<n>"
// when that is taken too). A kept copy is never overwritten, and bytes that
// a kept copy already holds are not kept twice. False when no copy holds
// them; else the copy that holds them.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& path, std::string_view bytes);

uint32_t current_process_id();

// Appends the bytes at the end of the file, creating it when missing, in one
// write; other programs may read, write or delete the file meanwhile.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

// UTF-8 text <-> path, independent of the process's code page. Neither
// throws: what does not convert becomes U+FFFD.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);
// The exact UTF-8 form, or nothing when the name has none (a lone surrogate
// on Windows, bytes that are not UTF-8 elsewhere): listings skip such names
// rather than act on a changed one.
std::optional<std::string> path_to_exact_utf8(const std::filesystem::path& path);

}  // namespace velka
