/*
 * Turns the App's present state into an ordered list of row kinds and indices. The indices point
 * into the App's own vectors, so a list holds only while those stay unchanged. build_home_rows
 * relies on the other functions here for the warning, media and digest rows, and the painter asks
 * find_home_report_entry again to get the same entry.
 */
#include "panels/home_rows.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "app/island_modes.h"
#include "daytext/daytext.h"
#include "app/app_reads.h"

namespace velka {

std::vector<uint64_t> unsubmitted_warnings(const App& app, int64_t now_unix_seconds) {
  std::vector<uint64_t> out;
  std::vector<std::string_view> seen;
  // Walks the feed from its end, so the entry nearest the end wins for each source id and later
  // matches are dropped as duplicates.
  for (size_t i = app.digests.size(); i-- > 0;) {
    const Digest& entry = app.digests[i];
    const std::optional<Rfc3339> at = parse_rfc3339(entry.at);
    if (!at) continue;
    // An entry exactly 36 hours old is already out.
    if (now_unix_seconds - at->unix_seconds >= 129600) continue;  // a future "at" counts as recent
    if (!entry.alert || entry.alert->kind != "not-turned-in") continue;
    const std::string_view key = entry.alert->source_id;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    if (std::find(app.warnings_off.begin(), app.warnings_off.end(), key) != app.warnings_off.end()) continue;
    seen.push_back(key);
    out.push_back(i);
  }
  return out;
}

// The index is filled in even when the pointer is null, so callers must test the pointer. An
// unseen id that matches no entry falls through to the last one.
std::pair<uint64_t, const Digest*> find_home_report_entry(const App& app, const PanelNow& now) {
  if (app.unseen_digest) {
    for (size_t i = 0; i < app.digests.size(); ++i)
      if (app.digests[i].id == *app.unseen_digest) return {i, &app.digests[i]};
  }
  if (app.digests.empty()) return {0, nullptr};
  const uint64_t last = app.digests.size() - 1;
  const std::optional<Rfc3339> at = parse_rfc3339(app.digests[last].at);
  if (!at) return {last, nullptr};
  const CivilTime day = local_time(at->unix_seconds);
  // Compares calendar days in local time, not an age: an entry from 23:50 is gone at 00:10.
  const bool today = day.year == now.local.year && day.month == now.local.month && day.day == now.local.day;
  return {last, today ? &app.digests[last] : nullptr};
}

bool media_row_shown(const App& app) {
  const std::vector<uint8_t> peeks = list_peek_items(app);
  return std::find(peeks.begin(), peeks.end(), kPeekMedia) != peeks.end();
}

std::vector<HomeRow> build_home_rows(const App& app, const PanelNow& now) {
  std::vector<HomeRow> rows;
  for (size_t i = 0; i < app.asks.size(); ++i) rows.push_back({HomeRow::OpenAsk, i});
  for (uint64_t j : unsubmitted_warnings(app, now.unix_seconds)) rows.push_back({HomeRow::Warning, j});
  for (size_t i = 0; i < app.active_asks.size(); ++i) rows.push_back({HomeRow::AgentChat, i});
  if (!list_live_sessions(app.claude.sessions).empty() || app.last_notice) rows.push_back({HomeRow::Claude, 0});
  if (media_row_shown(app)) rows.push_back({HomeRow::Media, 0});
  if (app.focus) rows.push_back({HomeRow::Focus, 0});
  if (app.report && is_local_today(app.report->date, now.unix_seconds)) rows.push_back({HomeRow::Report, 0});
  if (materials_searching(app)) rows.push_back({HomeRow::Materials, 0});
  rows.push_back({HomeRow::Plan, 0});
  if (find_home_report_entry(app, now).second) rows.push_back({HomeRow::Digest, 0});
  return rows;
}

}  // namespace velka
