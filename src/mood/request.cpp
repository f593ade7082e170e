/*
 * Turns the history and the settings into what a worker needs for one mood request, and puts
 * requests into words. start_mood_request ties it together: it settles the song still being
 * listened to, clears the playback, then has the taste text and the recent artists written from
 * the history and packs them with the request into a MoodJob. The taste text depends on the
 * request's moment, which picks the work-block sentence and ranks the past playlists by how near
 * their own moment is. The builders at the end only fill a MoodRequest and leave state, history
 * and playback alone.
 */
#include "mood/request.h"

#include <algorithm>

#include "base/utf.h"
#include "mood/likes.h"
#include "mood/road.h"
#include "mood/routine.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr std::string_view kWeekdays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
// Counted in code points, not bytes, so a text in Chinese gets as many characters as one in
// English.
constexpr size_t kMaxRequestChars = 200;
constexpr size_t kLikedShown = 6, kDislikedShown = 4, kSongsShown = 8, kHeartedShown = 15;
constexpr size_t kRecentRecords = 3;

std::string two_digits(uint32_t v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string moment_name(When when) {
  return std::string(mood_weekday_name(when.day)) + " " + std::string(mood_day_part_name(when.hour));
}

// A stored request of white space alone counts as none and reads "for the moment".
std::string asked_part(const Record& record) {
  std::string_view asked = ucd::trim_white_space(record.asked);
  return asked.empty() ? "for the moment" : "asked \u201c" + std::string(asked) + "\u201d";
}

// "- Friday evening, asked “…”: “Title” (vibe)"
std::string record_line_head(const Record& record) {
  return "- " + moment_name(record.when) + ", " + asked_part(record) + ": \u201c" + record.title + "\u201d (" +
         record.vibe + ")";
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Words the spot routine_spot_at finds, with t as minutes since midnight. In a 09:00 to 12:00
// block at 10:30, t is 630 and the end 720, so the text says 90 min left. InSlot comes only with t
// below the end and StartsSoon only with t below the start, so neither subtraction can wrap.
std::string work_block_line(const RoutineDays& routine, When when) {
  const uint32_t t = uint32_t{when.hour} * 60 + when.minute;
  const RoutineSpot spot = routine_spot_at(routine, when.packed());
  switch (spot.kind) {
    case RoutineSpot::Kind::InSlot:
      return "They are in one of their work blocks (" + mood_clock_text(spot.start) + "\u2013" +
             mood_clock_text(spot.end) + ", " + std::to_string(spot.end - t) +
             " min left), working or doing tasks: music that helps them focus (steady, not distracting, "
             "nothing that demands attention), unless the request or what they kept while working says "
             "otherwise.";
    case RoutineSpot::Kind::StartsSoon:
      return "Their work block starts at " + mood_clock_text(spot.start) + " (in " + std::to_string(spot.start - t) +
             " min): something to settle into, nothing too wound up.";
    case RoutineSpot::Kind::JustEnded:
      return "They finished a work block at " + mood_clock_text(spot.end) + ": time off, to unwind.";
    case RoutineSpot::Kind::Free: break;
  }
  const uint8_t today = when.day % 7;
  for (uint8_t i = 0; i <= 7; ++i) {
    const uint8_t day = static_cast<uint8_t>((today + i) % 7);
    const auto slots = routine_day_slots(routine, day);
    // Today only a block that starts after t counts; on a later day the first slot is the
    // earliest, because routine_day_slots sorts by start.
    auto candidate = i == 0
                         ? std::find_if(slots.begin(), slots.end(), [&](const RoutineSlot& s) { return s.start > t; })
                         : slots.begin();
    if (candidate == slots.end()) continue;
    if (day == today) return "Free time; their next work block starts at " + mood_clock_text(candidate->start) + ".";
    return "Free time; no more work today (next block " + std::string(mood_weekday_name(day)) + " " +
           mood_clock_text(candidate->start) + ").";
  }
  return "Free time.";
}

// Drops the open listen and the history id without scoring them, so close_listen has to run first.
void reset_playback(MoodPlayback& p) {
  p.playlist_history_id.reset();
  p.listening.reset();
  p.listen_clock.reset();
  p.current_song.reset();
  p.song_ends_at.reset();
  p.song_seen.reset();
  p.song_sent.reset();
  // A new playlist's song at the same index as the old resent one must be
  // resent again when it does not come on.
  p.resent_song.reset();
}

}  // namespace

// The modulo keeps any byte inside the table: day 9 reads as Wednesday.
std::string_view mood_weekday_name(uint8_t day) { return kWeekdays[day % 7]; }

// The bounds are whole hours and inclusive: 7:59 is still early morning, 17:00 is the first
// evening minute, and 21 and above is night.
std::string_view mood_day_part_name(uint8_t hour) {
  if (hour < 5) return "late night";
  if (hour <= 7) return "early morning";
  if (hour <= 11) return "morning";
  if (hour <= 16) return "afternoon";
  if (hour <= 20) return "evening";
  return "night";
}

// Friday changes sides at 17:00: 16:59 is still a weekday.
std::string_view mood_kind_of_day(When when) {
  const uint8_t day = when.day % 7;
  return day <= 3 || (day == 4 && when.hour < 17) ? "a weekday" : "a weekend";
}

// The hour wraps at 24, so a block that ends at 1440 minutes prints as 00:00.
std::string mood_clock_text(uint32_t minutes) { return two_digits(minutes / 60 % 24) + ":" + two_digits(minutes % 60); }

// Trimming comes first so that leading spaces don't use up the limit, and the cut advances by
// whole code points so that it can't split a multi-byte character.
std::string clip_mood_request_text(std::string_view typed) {
  std::string_view text = ucd::trim_white_space(typed);
  size_t pos = 0;
  for (size_t n = 0; n < kMaxRequestChars && pos < text.size(); ++n) next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

// The surprise flag wins even when the request also carries text.
std::string mood_request_label(const MoodRequest& request) {
  if (request.surprise) return "Surprise me";
  if (!request.text.empty()) return request.text;
  return "For now \u00b7 " + moment_name(request.when);
}

// A surprise request gets no moment line, yet its moment still ranks the playlists below. The
// work-block line appears only when nothing was typed and the routine has at least one valid slot.
std::string mood_taste_text(const Memory& history, const MoodRequest& request) {
  std::string out;
  const When when = request.when;
  if (!request.surprise) {
    out += "Now: " + std::string(mood_weekday_name(when.day)) + " " + two_digits(when.hour) + ":" +
           two_digits(when.minute) + ", " + std::string(mood_kind_of_day(when)) + " " +
           std::string(mood_day_part_name(when.hour)) + ".\n";
    if (ucd::trim_white_space(request.text).empty() && !routine_is_empty(history.routine))
      out += work_block_line(history.routine, when) + "\n";
  }

  std::vector<const Record*> liked, disliked;
  for (const Record& r : history.lists) {
    if (r.verdict == true) liked.push_back(&r);
    if (r.verdict == false) disliked.push_back(&r);
  }
  // Each record is scored once before sorting, and the stable sort leaves records of equal
  // similarity in history order.
  auto nearest_first = [&](std::vector<const Record*>& list) {
    std::vector<std::pair<float, const Record*>> scored;
    for (const Record* r : list) scored.push_back({when_similarity(history, r->when.packed(), when.packed()), r});
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < list.size(); ++i) list[i] = scored[i].second;
  };
  nearest_first(liked);
  nearest_first(disliked);

  std::vector<std::string> hearted;
  for (const LikedSong& s : liked_songs_by_time(history, when.packed())) {
    if (hearted.size() >= kHeartedShown) break;
    // Songs of a thumbs-up playlist are left to that playlist's own line, where a heart marks
    // them. Skipped songs don't count towards the limit.
    if (s.record->verdict == true) continue;
    hearted.push_back(s.song->title + " (" + s.song->artist + ")");
  }

  if (!liked.empty()) {
    out += "\nPlaylists they liked (thumbs up), nearest this time first:\n";
    for (size_t i = 0; i < liked.size() && i < kLikedShown; ++i) {
      std::vector<std::string> songs;
      for (size_t k = 0; k < liked[i]->songs.size() && k < kSongsShown; ++k) {
        const Heard& h = liked[i]->songs[k];
        songs.push_back((h.liked ? "\u2665 " : "") + h.title + " (" + h.artist + ")");
      }
      out += record_line_head(*liked[i]) + "; songs: " + join(songs, ", ") + "\n";
    }
  }
  if (!hearted.empty()) out += "\nSongs they hearted: " + join(hearted, ", ") + "\n";
  if (!disliked.empty()) {
    out += "\nPlaylists they disliked (thumbs down):\n";
    for (size_t i = 0; i < disliked.size() && i < kDislikedShown; ++i) out += record_line_head(*disliked[i]) + "\n";
  }
  if (liked.empty() && hearted.empty() && disliked.empty())
    out += "They haven't liked or disliked any playlist yet: go by the request alone.\n";
  return out;
}

// Walks back from the end of the list, where the newest records are. A singer field "A / B" gives
// "A", a field without a slash is taken whole, and names are compared exactly, case included.
std::vector<std::string> mood_recent_artists(const Memory& history) {
  std::vector<std::string> out;
  const size_t n = history.lists.size();
  for (size_t back = 0; back < n && back < kRecentRecords; ++back) {
    for (const Heard& song : history.lists[n - 1 - back].songs) {
      std::string_view artist = song.artist;
      artist = ucd::trim_white_space(artist.substr(0, artist.find('/')));
      if (artist.empty() || std::find(out.begin(), out.end(), artist) != out.end()) continue;
      out.emplace_back(artist);
    }
  }
  return out;
}

MoodJob start_mood_request(MoodState& state, Memory& history, MoodPlayback& playback, uint64_t& request_id,
                           const MoodSettings& settings, MoodRequest request,
                           std::chrono::steady_clock::time_point now) {
  // Must come before reset_playback, which clears the listen and the history id the score needs,
  // and before the taste text, so that the text is written from a history that already has this
  // score.
  close_listen(playback, history, now);
  reset_playback(playback);
  // Updates from earlier workers carry a lower id, which lets the caller drop them.
  ++request_id;
  MoodJob job;
  job.taste = mood_taste_text(history, request);
  job.recent_artists = mood_recent_artists(history);
  // The state takes a copy because the job moves the request out below; nothing may read it after
  // that. From here ready_playlist() gives null, so no song of the old playlist can be started.
  state.value = MoodState::Thinking{request, std::nullopt, now};
  job.endpoint = settings.chat_endpoint;
  job.model = settings.mood_model;
  job.request = std::move(request);
  job.preference = settings.mood_preference;
  job.request_id = request_id;
  return job;
}

// The text is stored as given, neither trimmed nor cut. A missing energy is stored as 0, outside
// the 1 to 5 range, with energy_given false. A packed moment of 0x1E1404 unpacks to day 4, hour
// 20, minute 30: Friday 20:30.
MoodRequest make_mood_request(std::string text, uint64_t songs, std::optional<uint8_t> energy, bool surprise,
                              uint32_t when) {
  MoodRequest r;
  r.text = std::move(text);
  r.songs = songs;
  r.energy_given = energy.has_value();
  r.energy = energy.value_or(0);
  r.surprise = surprise;
  r.when = When::unpack(when);
  return r;
}

// The result owns its own copy of the text, so it stays valid when the state that holds the shown
// request is replaced.
MoodRequest renew_mood_request(const MoodRequest& shown, uint64_t songs, std::optional<uint8_t> energy, uint32_t when) {
  return make_mood_request(shown.text, songs, energy, shown.surprise, when);
}

}  // namespace velka
