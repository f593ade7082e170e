#pragma once
// Mood requests: the four ways the Mood view makes one, what the interface
// thread does when one starts, the taste text the model gets with it, and
// how a request is named on its card.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mood/history.h"
#include "mood/playback.h"
#include "mood/records.h"

namespace velka {

// Everything one worker run needs, copied out of the App when it starts.
struct MoodJob {
  std::string endpoint;
  std::string model;
  MoodRequest request;
  std::string taste;
  std::vector<std::string> recent_artists;
  std::string preference;  // as stored, not trimmed
  uint64_t request_id = 0;
};

// "Monday" .. "Sunday" by day mod 7; "late night" .. "night" by hour.
std::string_view mood_weekday_name(uint8_t day);
std::string_view mood_day_part_name(uint8_t hour);
// "a weekday" / "a weekend" (Friday from 17:00 on).
std::string_view mood_kind_of_day(When when);
// Two-digit hour and minute of minutes of the day (mod 24 hours).
std::string mood_clock_text(uint32_t minutes);

// The typed text trimmed and cut to its first 200 characters.
std::string clip_mood_request_text(std::string_view typed);

// "Surprise me", the typed text, or "For now · Friday evening".
std::string mood_request_label(const MoodRequest& request);

// The moment line, the work-block line and the history part (liked and
// disliked playlists nearest this time first, hearted songs).
std::string mood_taste_text(const Memory& history, const MoodRequest& request);
// The first-named artists of the three newest playlists, each once.
std::vector<std::string> mood_recent_artists(const Memory& history);

// The settings a request reads.
struct MoodSettings {
  std::string chat_endpoint;
  std::string mood_model;
  std::string mood_preference;
};

// The interface thread's side of starting a request: closes the listen of
// the song playing, resets the playback, raises the request id, writes the
// taste text and puts the state into Thinking. The caller stops timer 17,
// scrolls the track list to the top, starts "velka-mood" with the job and
// refreshes the island.
MoodJob start_mood_request(MoodState& state, Memory& history, MoodPlayback& playback, uint64_t& request_id,
                           const MoodSettings& settings, MoodRequest request,
                           std::chrono::steady_clock::time_point now);

// A request again with its text and surprise flag but today's choices.
MoodRequest renew_mood_request(const MoodRequest& shown, uint64_t songs, std::optional<uint8_t> energy, uint32_t when);
MoodRequest make_mood_request(std::string text, uint64_t songs, std::optional<uint8_t> energy, bool surprise,
                              uint32_t when);

}  // namespace velka
