#pragma once
// The mood playlist worker: one request in, a brief and a track list from the
// language model, the tracks found one by one in QQ Music's catalogue, and
// the playlist (or one sentence on what went wrong) back to the interface
// thread. It runs on its own thread and reports only through `post`.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/checked.h"
#include "mood/catalogue.h"
#include "mood/records.h"
#include "mood/request.h"

namespace velka {

inline constexpr uint64_t kMoodSpareTracks = 4;
inline constexpr size_t kMoodBriefChars = 1200;

struct MoodWorkerServices {
  // mood_chat_completion with its services bound.
  std::function<Checked<std::string, std::string>(std::string_view endpoint, std::string_view model,
                                                        std::string_view system, std::string_view user)>
      chat;
  // find_catalogue_song with its fetch bound; trimmed title and artist.
  std::function<std::optional<CatalogueHit>(std::string_view title, std::string_view artist)> find_song;
  std::function<void(MoodUpdate update, uint64_t request_id)> post;
  std::function<void(std::string_view line)> log;
  // The system time: whole seconds and nanoseconds since 1970.
  std::function<std::pair<uint64_t, uint32_t>()> now;
};

void make_mood_playlist(MoodJob job, const MoodWorkerServices& services);

// The real ones: the chat endpoint with the OpenCode Go key, the catalogue
// search at `catalogue_base` over HTTP, and the system clock.
MoodWorkerServices real_mood_worker_services(std::function<void(MoodUpdate, uint64_t)> post,
                                             std::function<void(std::string_view)> log,
                                             std::string catalogue_base = std::string(kCatalogueSearchBase));

// The texts of the two calls.
std::string mood_brief_system_text(std::string_view taste);
std::string mood_brief_user_text(const MoodJob& job);
std::string mood_playlist_system_text(uint64_t songs_wanted);
std::string mood_playlist_user_text(const MoodJob& job, std::string_view brief);

// White space runs as one space, the first 1200 characters.
std::string tidy_mood_brief(std::string_view answer);
// The reason trimmed, without a leading spare mark.
std::string strip_spare_mark(std::string_view reason);
// By name, else from the hash of the untrimmed title (empty: petals / magazine).
CoverDesign choose_cover_design(const Reply& reply);
CardStyle choose_card_style(const Reply& reply);

}  // namespace velka
