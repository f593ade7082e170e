#include "mood/history.h"

#include <algorithm>
#include <cmath>

#include "appfiles/state_file.h"
#include "base/file_io.h"
#include "base/utf.h"
#include "json/record_form.h"
#include "mood/tables.h"

namespace velka {

namespace engine = json::engine;

json::Result<void> read_into(json::Reader& r, SongFate& out) { return visit_song_fate(r, out); }

void write_value(json::Writer& w, SongFate fate) { w.string(kSongFateNames[static_cast<size_t>(fate) & 3]); }

namespace {

json::Result<SongFate> fate_named(const json::Reader& r, std::string_view name) {
  for (size_t i = 0; i < kSongFateNames.size(); ++i)
    if (kSongFateNames[i] == name) return static_cast<SongFate>(i);
  return std::unexpected(r.error_here("unknown variant `" + std::string(name) + "`"));
}

}  // namespace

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
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return std::move(file.lists);
}

namespace {

// A record sits two levels down and reads under the depth bound it had in
// the whole file.
constexpr unsigned kRecordDepth = json::ParseOptions{}.max_depth - 2;

// The records of the file's value that hold every key the writer writes
// (a damaged byte in a key leaves a record altered, read with that key's
// default), or nothing when the file itself does not hold its lists.
std::optional<std::vector<Record>> records_holding_their_keys(std::string_view text, std::vector<Record> read,
                                                               bool* lost) {
  auto value = json::parse(text, {.duplicates = json::Duplicates::LastWins});
  if (!value) return std::nullopt;
  const json::Value* lists = nullptr;
  if (value->is_object()) {
    lists = value->find("lists");
  } else if (value->is_array()) {
    if (value->as_array().empty()) return read;  // the array form, its lists left out
    lists = &value->as_array().front();
  }
  if (!lists || !lists->is_array() || lists->as_array().size() != read.size()) return std::nullopt;
  std::vector<Record> kept;
  for (size_t i = 0; i < read.size(); ++i) {
    if (engine::in_form<Record>(lists->as_array()[i], engine::Form::Holds))
      kept.push_back(std::move(read[i]));
    else
      *lost = true;
  }
  return kept;
}

}  // namespace

std::vector<Record> read_mood_history_kept(std::string_view text, bool* lost) {
  if (auto whole = read_mood_history(text)) {
    if (auto kept = records_holding_their_keys(text, std::move(*whole), lost)) return std::move(*kept);
  }
  *lost = true;
  // The file did not read whole, or lacks its lists: every record in it is
  // read on its own wherever it sits, so damage (a bad field, bytes that are
  // not UTF-8, a stretch cut short, a stray quote or bracket, a record
  // wrapped too deep, a damaged key of the file) costs only the record it
  // is in. Past damage a record is taken only in the form the program writes
  // (an object of all its keys in order, its moment of the week and each
  // song objects of all theirs), and has since the file first existed: a
  // piece of a record (a song, say) is not one, and a record cut short by a
  // stray quote in one of its strings lacks the keys after it.
  std::vector<Record> kept;
  json::salvage_records(text, engine::field_keys<Record>()[0], kRecordDepth, [&](std::string_view element) {
    if (!is_valid_utf8(element)) return false;
    auto value = json::parse(element, {.max_depth = kRecordDepth});
    if (!value || !engine::in_form<Record>(*value, engine::Form::Exact)) return false;
    json::Reader reader(element, kRecordDepth);
    Record record;
    if (!read_mood_history_record(reader, record) || !reader.expect_end()) return false;
    kept.push_back(std::move(record));
    return true;
  });
  return kept;
}

uint64_t mood_memory_limit(uint64_t setting) { return std::max<uint64_t>(setting, 1); }

Memory load_mood_history(const std::filesystem::path& path, uint64_t mood_memory, const Routine& routine,
                         bool mood_routine) {
  Memory memory;
  memory.lists = load_state_file(path, [](std::optional<std::string_view> text, bool* lost) {
    return text ? read_mood_history_kept(*text, lost) : std::vector<Record>{};
  });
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
  record.id = unix_millis > 0 ? static_cast<uint64_t>(unix_millis) : 0;
  record.when = playlist.request.when;
  record.asked = playlist.request.text;
  record.brief = playlist.brief;
  record.title = playlist.title;
  record.vibe = playlist.vibe;
  for (const PlaylistSong& s : playlist.songs) record.songs.push_back({s.name, s.singer, s.id});
  const uint64_t id = record.id;
  memory.lists.push_back(std::move(record));
  const uint64_t limit = memory.limit.value_or(kDefaultMoodMemory);
  if (memory.lists.size() > limit)
    memory.lists.erase(memory.lists.begin(), memory.lists.end() - static_cast<ptrdiff_t>(limit));
  save_mood_history(memory);
  return id;
}

void score_listen(Memory& memory, std::optional<uint64_t> history_id, const Listening& listen) {
  if (!history_id || !(listen.heard >= 1.0)) return;
  auto record =
      std::find_if(memory.lists.begin(), memory.lists.end(), [&](const Record& r) { return r.id == *history_id; });
  if (record == memory.lists.end() || listen.song >= record->songs.size()) return;
  Heard& song = record->songs[listen.song];
  const float heard = static_cast<float>(listen.heard);
  song.secs = std::isnan(song.secs) ? heard : std::max(song.secs, heard);
  if (listen.length > 1.0) song.length = static_cast<float>(listen.length);
  const float length = song.length;
  SongFate fate;
  if (length > 1.0f)
    fate = song.secs >= 0.85f * length                           ? SongFate::Whole
           : (song.secs >= 120.0f || song.secs >= 0.5f * length) ? SongFate::Some
                                                                 : SongFate::Skipped;
  else
    fate = song.secs >= 120.0f ? SongFate::Some : SongFate::Skipped;
  song.fate = std::max(song.fate, fate);
  save_mood_history(memory);
}

}  // namespace velka
