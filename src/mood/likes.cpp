/*
 * Changes hearts and verdicts in the history, and ranks hearted songs by how well their playlist's
 * moment fits a given one. Edits look the record up by id, change it in place and save. The
 * ranking takes its weights from when_similarity.
 */
#include "mood/likes.h"

#include <algorithm>
#include <compare>
#include <cstdlib>

namespace velka {

namespace {

Record* find_record(Memory& memory, uint64_t id) {
  auto it = std::find_if(memory.lists.begin(), memory.lists.end(), [&](const Record& r) { return r.id == id; });
  return it == memory.lists.end() ? nullptr : &*it;
}

}  // namespace

void toggle_song_liked(Memory& memory, uint64_t id, size_t song) {
  Record* record = find_record(memory, id);
  if (!record || song >= record->songs.size()) return;
  record->songs[song].liked = !record->songs[song].liked;
  save_mood_history(memory);
}

void set_playlist_verdict(Memory& memory, uint64_t id, bool up) {
  Record* record = find_record(memory, id);
  if (!record) return;
  // An empty verdict equals neither true nor false, so a first press is stored rather than
  // cleared.
  if (record->verdict == up)
    record->verdict.reset();
  else
    record->verdict = up;
  save_mood_history(memory);
}

uint8_t day_part(uint8_t hour) {
  if (hour <= 4) return 0;
  if (hour <= 7) return 1;
  if (hour <= 11) return 2;
  if (hour <= 16) return 3;
  if (hour <= 20) return 4;
  return 5;
}

bool in_weekend(When when) { return when.day >= 5 || (when.day == 4 && when.hour >= 17); }

float when_similarity(const Memory& memory, uint32_t packed_a, uint32_t packed_b) {
  const When a = When::unpack(packed_a), b = When::unpack(packed_b);
  int d = std::abs(int{day_part(a.hour)} - int{day_part(b.hour)});
  // The parts form a ring: 22:00 is part 5 and 02:00 is part 0, which differ by 5 but are 1 apart.
  d = std::min(d, 6 - d);
  const float part = d == 0 ? 0.65f : d == 1 ? 0.65f * 0.45f : 0.65f * 0.1f;
  // Friday 18:00 against Saturday 18:00 gives 0.65 for the part and 0.21 for two weekend days,
  // 0.86 in all.
  const float weekday = a.day == b.day ? 0.35f : in_weekend(a) == in_weekend(b) ? 0.35f * 0.6f : 0.35f * 0.15f;
  float s = part + weekday;
  if (routine_is_empty(memory.routine)) return s;
  // Scaling makes room for the routine's 0.4, so the top stays 1.0. The 0.86 above becomes 0.516,
  // or 0.916 when both moments are in or both out of a slot.
  s *= 0.6f;
  const bool a_in = routine_spot_at(memory.routine, packed_a).kind == RoutineSpot::Kind::InSlot;
  const bool b_in = routine_spot_at(memory.routine, packed_b).kind == RoutineSpot::Kind::InSlot;
  if (a_in == b_in) s += 0.4f;
  return s;
}

std::vector<LikedSong> liked_songs_by_time(const Memory& memory, uint32_t now) {
  std::vector<LikedSong> out;
  for (const Record& record : memory.lists) {
    // One similarity per record: it parses the routine.
    std::optional<float> weight;
    for (const Heard& song : record.songs) {
      if (!song.liked) continue;
      if (!weight) weight = 0.6f * when_similarity(memory, record.when.packed(), now) + 0.4f;
      // On equal weights the entry found first stays, which is the one from the older record.
      auto same = song.id == 0
                      ? out.end()
                      : std::find_if(out.begin(), out.end(), [&](const LikedSong& e) { return e.song->id == song.id; });
      if (same == out.end())
        out.push_back({&song, &record, *weight, record.when});
      else if (*weight > same->weight)
        *same = {&song, &record, *weight, record.when};
    }
  }
  // strong_order ranks every float, NaN included, so the comparison stays valid for the sort.
  std::stable_sort(out.begin(), out.end(),
                   [](const LikedSong& a, const LikedSong& b) { return std::strong_order(a.weight, b.weight) > 0; });
  return out;
}

}  // namespace velka
