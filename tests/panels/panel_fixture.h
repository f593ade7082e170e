#pragma once
// A fixed clock and App fixtures for the painter tests.

#include <chrono>
#include <string>

#include "app/app.h"
#include "base/time.h"
#include "panels/panel_now.h"

namespace velka::test {

// 2026-06-01T12:00:00Z, with a steady clock far from its epoch.
inline constexpr int64_t kNow = 1'780'315'200;
inline const Instant kMono = Instant{} + std::chrono::hours(1000);

// The App's clocks stand still at kNow.
inline void use_still_clock(App& app, bool battery_saver = false) {
  app.host = still_clock_host(kNow, kMono, battery_saver);
}
inline PanelNow fixed_now() {
  App app;
  use_still_clock(app);
  return panel_now(app);
}

inline IslandView view_of(IslandView::Kind kind, ShelfTab tab = ShelfTab::Claude) {
  IslandView v;
  v.kind = kind;
  v.tab = tab;
  return v;
}

// An RFC 3339 time `ago` seconds before the fixed now.
inline std::string at_ago(int64_t ago) { return format_rfc3339_utc(kNow - ago); }

inline Ask make_ask(std::string id, std::string line, std::string expires_at = "") {
  Ask a;
  a.id = std::move(id);
  a.line = std::move(line);
  a.expires_at = std::move(expires_at);
  return a;
}

inline Digest make_entry(std::string id, int64_t ago, std::string summary, std::string alert_kind = "",
                         std::string source_id = "") {
  Digest d;
  d.id = std::move(id);
  d.at = at_ago(ago);
  d.summary = std::move(summary);
  if (!alert_kind.empty()) {
    d.alert.emplace();
    d.alert->kind = std::move(alert_kind);
    d.alert->source_id = std::move(source_id);
    d.alert->title = "Essay draft";
    d.alert->subject = "English";
  }
  return d;
}

inline ClipItem clip(ClipKind kind, std::string text, uint64_t at, bool pinned = false) {
  return ClipItem{kind, std::move(text), at, pinned, {}};
}

}  // namespace velka::test
