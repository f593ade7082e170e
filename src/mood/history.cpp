#include "mood/history.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "appfiles/log.h"
#include "base/file_io.h"
#include "base/utf.h"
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

// The text from the value of the file's "lists" on. Written files begin
// with it, so it is read in step from the start of the file when it can be;
// past damage before it, the members are split by structure alone.
std::optional<std::string_view> lists_text(std::string_view text) {
  json::Reader reader(text);
  if (reader.begin_object()) {
    for (;;) {
      auto key = reader.next_key();
      if (!key || !*key) break;
      if (**key == "lists") return text.substr(reader.offset());
      if (!reader.skip_value()) break;
    }
  }
  auto file = json::split_outer_pieces(text);
  if (!file || !file->object) return std::nullopt;
  std::optional<std::string_view> lists;
  for (const json::Piece& member : file->pieces) {
    if (!is_valid_utf8(member.key)) continue;
    auto key = json::parse(member.key, {.max_depth = 1});
    if (key && key->is_string() && key->as_string() == "lists") lists = member.value;
  }
  return lists;
}

// The keys the writer gives a record of the table, in its order.
template <class T>
constexpr auto written_keys() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    engine::Table<T>::fields);
}

template <class T>
bool has_written_keys(const json::Value& value) {
  static constexpr auto keys = written_keys<T>();
  return json::has_exactly_keys(value, keys);
}

// The form in which the program writes every record, and has since the file
// first existed: an object of all its keys in their order, its moment of the
// week and each song objects of all theirs. A whole file may hold the array
// forms and leave keys out, but past damage only the written form is taken:
// a piece of a record (a song, say) is not one, a record cut short by a
// stray quote in one of its strings lacks the keys after it, and an array
// may be text of a title or a brief (",[999,[1,9,30]]") read out of step,
// where no object can begin, as every quote inside a written string is
// escaped.
bool in_written_form(std::string_view element) {
  auto value = json::parse(element, {.max_depth = kRecordDepth});
  if (!value || !has_written_keys<Record>(*value)) return false;
  const json::Value& songs = *value->find("songs");
  return has_written_keys<When>(*value->find("when")) && songs.is_array() &&
         std::ranges::all_of(songs.as_array(), [](const json::Value& song) { return has_written_keys<Heard>(song); });
}

}  // namespace

std::vector<Record> read_mood_history_kept(std::string_view text, bool* lost) {
  if (auto whole = read_mood_history(text)) return std::move(*whole);
  *lost = true;
  // The file did not read whole: each record of its lists is read on its
  // own, so one that does not (a bad field, bytes that are not UTF-8, a
  // stretch cut short, a stray quote, a record wrapped too deep) costs only
  // itself.
  auto lists = lists_text(text);
  if (!lists) return {};
  std::vector<Record> kept;
  json::salvage_array_elements(*lists, kRecordDepth, [&](std::string_view element) {
    if (!is_valid_utf8(element) || !in_written_form(element)) return false;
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
  if (auto bytes = read_whole_file(path)) {
    bool lost = false;
    memory.lists = read_mood_history_kept(*bytes, &lost);
    if (lost) (void)keep_aside(path, *bytes);
  } else if (!bytes.error().not_found) {
    (void)log_if_folder(path);  // any other failure stays silent
  }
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
