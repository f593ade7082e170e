#pragma once
// Which rows Home lists, in their on-screen order, built fresh from the App
// at every paint and size query.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/app.h"
#include "panels/panel_now.h"

namespace velka {

struct HomeRow {
  enum Kind : uint64_t {
    OpenAsk = 0,    // index: position in the open asks
    AgentChat = 1,  // index: position in the active agent chats
    Warning = 2,    // index: position of the feed entry
    Claude = 3,
    Media = 4,
    Focus = 5,
    Report = 6,
    Materials = 7,
    Plan = 8,
    Digest = 9,
  };
  uint64_t kind = Plan;
  uint64_t index = 0;
  friend bool operator==(const HomeRow&, const HomeRow&) = default;
};

// Never empty: the plan row is always there.
std::vector<HomeRow> build_home_rows(const App& app, const PanelNow& now);

// Feed indices of the not-turned-in warnings, newest first, one per
// assignment, none older than 36 hours and none switched off.
std::vector<uint64_t> unsubmitted_warnings(const App& app, int64_t now_unix_seconds);

// The feed entry Home shows: the unseen one, else the newest when it is
// from today.
std::pair<uint64_t, const Digest*> find_home_report_entry(const App& app, const PanelNow& now);

// Whether the now-playing snapshot counts for Home: the island's media peek
// item (a session that plays, or one that changed less than 180 s ago).
bool media_row_shown(const App& app);

}  // namespace velka
