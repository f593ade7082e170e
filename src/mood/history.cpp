/*
 * Turns the listening history into JSON text and back, loads and saves it, and records what
 * playback brings. Loading uses the lenient read_mood_history_kept, while read_mood_history stops
 * at the first error. add_playlist_record returns the id by which score_listen later finds the
 * same record. Both work on the caller's Memory and save it before they return.
 */
#include "mood/history.h"

#include <algorithm>
#include <cmath>

#include "appfiles/state_file.h"
#include "base/file_io.h"
#include "base/utf.h"
#include "json/record_file.h"
#include "mood/tables.h"

namespace velka {

namespace engine = json::engine;

json::Result<void> read_into(json::Reader& r, SongFate& out) { return visit_song_fate(r, out); }

// The mask keeps the index inside the four-name table whatever number the enum holds; a fifth fate
// would need a wider mask as well as a name.
void write_value(json::Writer& w, SongFate fate) { w.string(kSongFateNames[static_cast<size_t>(fate) & 3]); }

namespace {

// The position in kSongFateNames is the enum value, so the table must keep the order of SongFate.
// The match is exact, case included.
json::Result<SongFate> fate_named(const json::Reader& r, std::string_view name) {
  for (size_t i = 0; i < kSongFateNames.size(); ++i)
    if (kSongFateNames[i] == name) return static_cast<SongFate>(i);
  return std::unexpected(r.error_here("unknown variant `" + std::string(name) + "`"));
}

}  // namespace

// `out` is assigned only once the whole value has been read, so an error leaves the caller's fate
// as it was.
json::Result<void> visit_song_fate(json::Reader& r, SongFate& out) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == json::Kind::String) {
    auto name = r.read_string();
    if (!name) return std::unexpected(name.error());
    auto fate = fate_named(r, *name);
    if (!fate) return std::unexpected(fate.error());
    out = *fate;
    return {};
  }
  // {"Name": null}: the unit variant written as a one-key map.
  if (*kind != json::Kind::Object) return std::unexpected(engine::invalid_type(r, *kind, "enum SongFate"));
  if (auto b = r.begin_object(); !b) return b;
  auto key = r.next_key();
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::unexpected(r.error_here("invalid value: empty map, expected enum SongFate"));
  auto fate = fate_named(r, **key);
  if (!fate) return std::unexpected(fate.error());
  if (auto n = r.read_null(); !n) return n;
  auto more = r.next_key();
  if (!more) return std::unexpected(more.error());
  if (*more) return std::unexpected(r.error_here("invalid value: map of more than one key, expected enum SongFate"));
  out = *fate;
  return {};
}

json::Result<void> read_when(json::Reader& r, When& out) { return engine::read_into(r, out); }

json::Result<void> read_mood_history_record(json::Reader& r, Record& out) { return engine::read_into(r, out); }

std::string write_mood_history(const std::vector<Record>& lists) {
  json::Writer w;
  engine::write_value(w, HistoryFile{lists});
  return w.take();
}

json::Result<std::vector<Record>> read_mood_history(std::string_view text) {
  if (!is_valid_utf8(text)) return std::unexpected(json::Error{"the file is not UTF-8"});
  json::Reader reader(text);
  HistoryFile file;
  if (auto r = engine::read_into(reader, file); !r) return std::unexpected(r.error());
  // Text after the closing brace makes the whole read fail, even when every record before it was
  // good.
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return std::move(file.lists);
}

std::vector<Record> read_mood_history_kept(std::string_view text, bool* lost) {
  return json::records::read_record_file<Record>(text, {.key = "lists"}, lost);
}

// With a limit of 0, add_playlist_record would drop the record it had just appended, and
// score_listen could never find it.
uint64_t mood_memory_limit(uint64_t setting) { return std::max<uint64_t>(setting, 1); }

Memory load_mood_history(const std::filesystem::path& path, uint64_t mood_memory, const Routine& routine,
                         bool mood_routine) {
  Memory memory;
  memory.lists = load_state_file(path, [](std::optional<std::string_view> text, bool* lost) {
    return text ? read_mood_history_kept(*text, lost) : std::vector<Record>{};
  });
  // The loaded lists are not cut to the limit here. With a limit of 80 and 100 lists in the file,
  // all 100 stay until the next add_playlist_record, which makes 101 and drops 21.
  memory.limit = mood_memory_limit(mood_memory);
  memory.routine = routine_from_config(routine, mood_routine);
  memory.path = path;
  return memory;
}

void save_mood_history(const Memory& memory) {
  if (!memory.path) return;
  (void)write_file_atomic(*memory.path, write_mood_history(memory.lists));
}

uint64_t add_playlist_record(Memory& memory, const Playlist& playlist, int64_t unix_millis) {
  Record record;
  // A negative time would wrap to a huge number in the cast, so it becomes 0.
  record.id = unix_millis > 0 ? static_cast<uint64_t>(unix_millis) : 0;
  record.when = playlist.request.when;
  record.asked = playlist.request.text;
  record.brief = playlist.brief;
  record.title = playlist.title;
  record.vibe = playlist.vibe;
  // Only name, singer and id are given; the listening fields keep their defaults, so a new song
  // starts as Unheard.
  for (const PlaylistSong& s : playlist.songs) record.songs.push_back({s.name, s.singer, s.id});
  const uint64_t id = record.id;
  memory.lists.push_back(std::move(record));
  const uint64_t limit = memory.limit.value_or(kDefaultMoodMemory);
  // The oldest records stand at the front, so the cut is made there. The size check also keeps the
  // cast limit within the vector's length.
  if (memory.lists.size() > limit)
    memory.lists.erase(memory.lists.begin(), memory.lists.end() - static_cast<ptrdiff_t>(limit));
  save_mood_history(memory);
  return id;
}

void score_listen(Memory& memory, std::optional<uint64_t> history_id, const Listening& listen) {
  // Written as a negated comparison so that a NaN is turned away too.
  if (!history_id || !(listen.heard >= 1.0)) return;
  auto record =
      std::find_if(memory.lists.begin(), memory.lists.end(), [&](const Record& r) { return r.id == *history_id; });
  if (record == memory.lists.end() || listen.song >= record->songs.size()) return;
  Heard& song = record->songs[listen.song];
  const float heard = static_cast<float>(listen.heard);
  // std::max would hand back a stored NaN, because comparing with it is false, so a NaN is
  // replaced outright.
  song.secs = std::isnan(song.secs) ? heard : std::max(song.secs, heard);
  // A length of a second or less counts as unknown and leaves an earlier, known length in place.
  if (listen.length > 1.0) song.length = static_cast<float>(listen.length);
  const float length = song.length;
  // For a 240 s song, 210 s is Whole, 130 s is Some and 60 s is Skipped. For a 600 s song, 120 s
  // is already Some, though far from half. Without a length the best possible is Some.
  SongFate fate;
  if (length > 1.0f)
    fate = song.secs >= 0.85f * length                           ? SongFate::Whole
           : (song.secs >= 120.0f || song.secs >= 0.5f * length) ? SongFate::Some
                                                                 : SongFate::Skipped;
  else
    fate = song.secs >= 120.0f ? SongFate::Some : SongFate::Skipped;
  // The longest listen cannot shrink, but the length can change. 180 s of a reported 200 s is
  // Whole; if 300 s is reported later, the sum gives Some and the song still stays Whole.
  song.fate = std::max(song.fate, fate);
  save_mood_history(memory);
}

}  // namespace velka
