#pragma once
// The listening history: what the island remembers of its past playlists,
// kept in mood_history.json in the roaming app folder and rewritten whole
// after every change.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "mood/records.h"
#include "mood/routine.h"

namespace velka {

// Only ever raised.
enum class SongFate : uint8_t { Unheard, Skipped, Some, Whole };
inline constexpr std::array<std::string_view, 4> kSongFateNames = {"Unheard", "Skipped", "Some", "Whole"};

struct Heard {
  std::string title;   // catalogue name
  std::string artist;  // catalogue singer
  uint64_t id = 0;
  float secs = 0;    // the longest single listen
  float length = 0;  // 0 while unknown
  SongFate fate = SongFate::Unheard;
  bool liked = false;
  bool operator==(const Heard&) const = default;
};

struct Record {
  uint64_t id = 0;  // Unix milliseconds at which the playlist became ready
  When when;
  std::string asked;
  std::string brief;
  std::string title;
  std::string vibe;
  std::vector<Heard> songs;
  std::optional<bool> verdict;  // thumbs up, thumbs down, none
  bool operator==(const Record&) const = default;
};

inline constexpr uint64_t kDefaultMoodMemory = 80;

struct Memory {
  std::optional<uint64_t> limit;              // none: 80
  std::vector<Record> lists;                  // oldest first
  RoutineDays routine;                        // empty lists when the routine does not count
  std::optional<std::filesystem::path> path;  // none: saving does nothing
};

// The listen being measured: the furthest position seen and the reported length.
struct Listening {
  size_t song = 0;
  double heard = 0;
  double length = 0;  // 0 until known
  bool operator==(const Listening&) const = default;
};

// The file's text: {"lists":[...]} compact, keys in record order.
std::string write_mood_history(const std::vector<Record>& lists);
// The whole file: each record an object or an array in key order, unknown keys
// skipped, a key given twice or of another type an error.
json::Result<std::vector<Record>> read_mood_history(std::string_view text);

// What of the file reads, as every state file of records is read
// (json/record_file.h): a record that lacks a key takes its default and
// one the file does not know is skipped, records under another key than
// "lists" alone are kept and the file set aside, and past damage every
// record that reads whole where the file's records stand is taken back;
// `lost` says that something of the file was left behind.
std::vector<Record> read_mood_history_kept(std::string_view text, bool* lost);

// The pieces of the reader, for the record lists other readers hold.
json::Result<void> read_mood_history_record(json::Reader& reader, Record& out);
json::Result<void> read_when(json::Reader& reader, When& out);
json::Result<void> visit_song_fate(json::Reader& reader, SongFate& out);

// Reads the file at path as every state file is read (load_state_file: a
// byte-order mark read past, a missing or unreadable file an empty history,
// a damaged one set aside and logged before the next save, every whole
// record of it kept) and sets the limit and the routine from the settings.
Memory load_mood_history(const std::filesystem::path& path, uint64_t mood_memory, const Routine& routine,
                         bool mood_routine);
inline constexpr std::string_view kMoodHistoryFile = "mood_history.json";  // in the roaming app folder

// Writes the lists through the temporary-file-and-rename writer; failures are
// silent. Nothing when the path is none.
void save_mood_history(const Memory& memory);

// The limit as the settings give it: 0 is raised to 1.
uint64_t mood_memory_limit(uint64_t setting);

// Appends the record of a playlist that just became ready (id: the Unix time
// in milliseconds), drops the oldest past the limit and saves; returns the id.
uint64_t add_playlist_record(Memory& memory, const Playlist& playlist, int64_t unix_millis);

// Scores a closed listen against the record `history_id` and saves; listens
// under a second, an unknown record or a song index past its songs change
// nothing.
void score_listen(Memory& memory, std::optional<uint64_t> history_id, const Listening& listen);

}  // namespace velka
