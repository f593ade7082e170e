#pragma once
// digest.json on disk: the digest client's state between runs.

#include <expected>
#include <filesystem>

#include "base/checked.h"
#include "base/file_io.h"
#include "digest/records.h"

namespace velka::digest {

// digest.json in the local app folder (which is created when missing). The
// digest thread forms it once, when it starts.
std::filesystem::path digest_json_path();

// The state as the file holds it, read as every state file is
// (appfiles/state_file.h: a byte-order mark read past). A missing,
// unreadable, truncated or otherwise invalid file, or one that lacks a key
// the writer writes, gives the empty state: the client then starts without
// a cursor, kept entries or report, which it fetches again, and a damaged
// file is set aside and logged.
Saved load_saved_digest(const std::filesystem::path& path);

// Writes the whole state. The bytes go through a temporary file renamed over
// the old one, so a crash or a full disk mid-write keeps the previous state
// (cursor, kept entries and report) instead of leaving a torn file.
Checked<void, FileError> save_saved_digest(const std::filesystem::path& path, const Saved& saved);

}  // namespace velka::digest
