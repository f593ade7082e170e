#pragma once
// The one message from a worker thread to the interface thread. Every payload
// is owned outright, so moving the value through the channel is all the
// synchronisation it needs. The variants keep a fixed order (index()).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "centre/assistant.h"
#include "chat/chat_types.h"
#include "claude/bridge/bridge_event.h"
#include "claude/bridge/bridge_trouble.h"
#include "claude/state/session_files.h"
#include "claude/usage/usage_summary.h"
#include "digest/materials.h"
#include "digest/records.h"
#include "digest/unread.h"
#include "media/media_info.h"
#include "mood/records.h"
#include "sound/band_levels.h"
#include "today/plan_client.h"

namespace velka {

struct UiEvent {
  struct Bridge { BridgeEvent event; };
  struct Sessions { std::vector<SessionInfo> sessions; };
  struct Usage { usage::UsageSummary summary; };
  struct Media { MediaInfo info; };
  struct Artwork { std::optional<CoverImage> image; };  // none clears the cover
  struct Chat { ChatEvent event; };
  struct Beat { BandLevels levels; };
  struct Lyrics { LyricsResult result; };
  struct Plan { PlanRead blocks; };
  struct BlockDone {
    std::string key;
    std::optional<BlockDoneFailure> error;  // none: the block was marked done
  };
  struct DigestFeed {
    std::vector<digest::Digest> entries;
    bool fresh = false;  // from a poll, not from the saved state
  };
  struct Materials { digest::MaterialsJob state; };
  struct Report {
    digest::Report report;
    bool show = false;
  };
  struct Asks { digest::Feed feed; };
  struct Urgent { digest::UrgentFeed feed; };
  struct Mood {
    MoodUpdate update;
    uint64_t request_id = 0;
  };
  struct FileFetch {};
  struct Models { ModelListEvent event; };
  struct CentreRules {
    CentreAssistantResult answer;
    uint64_t request_id = 0;
  };
  struct BridgeStatus { std::optional<BridgeTrouble> trouble; };  // none: listening
  struct DigestRead { std::optional<digest::DigestUnread> unread; };  // none: refreshed again

  using Payload = std::variant<Bridge, Sessions, Usage, Media, Artwork, Chat, Beat, Lyrics, Plan, BlockDone,
                               DigestFeed, Materials, Report, Asks, Urgent, Mood, FileFetch, Models, CentreRules,
                               BridgeStatus, DigestRead>;

  template <typename T>
    requires std::is_constructible_v<Payload, T&&>
  UiEvent(T&& payload) : value(std::forward<T>(payload)) {}

  size_t index() const { return value.index(); }

  Payload value;
};

static_assert(std::variant_size_v<UiEvent::Payload> == 21);

}  // namespace velka
