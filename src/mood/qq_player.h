#pragma once
// Playing one song in the running QQ Music client: the helper program qqcmd
// is written out to the local app folder and run once per play command.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "mood/records.h"
#include "mood/road.h"

namespace velka {

inline constexpr uint32_t kQqHelperTimeoutMs = 15000;

struct QqHelper {
  std::filesystem::path path;            // local_app_dir() / "qqcmd.exe"
  std::span<const unsigned char> bytes;  // the helper to write there
  uint32_t timeout_ms = kQqHelperTimeoutMs;
};

// The 32-bit helper carried inside the program.
std::span<const unsigned char> carried_qqcmd();

// The folder of the first running "qqmusic.exe" (ASCII case ignored), or
// none when there is none or its path cannot be read.
std::optional<std::filesystem::path> find_qq_music_folder();

// The body of a "velka-mood" play thread: the result to post for the job.
MoodUpdate::QqResult play_in_qq_music(const QqPlayJob& job, const QqHelper& helper);

}  // namespace velka
