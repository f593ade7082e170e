/*
 * Takes newly arrived digests, materials, reports, asks and urgent alerts into the App and decides
 * whether the island shows them now, later or not at all. The apply functions store the data
 * first, and those that track entries by id then drop ids whose entry is gone, so later code does
 * not look up a missing one. Only after that is something announced: at once when the island is
 * idle or free, otherwise mostly through a pending field of the App. Of the apply functions only
 * apply_materials can return false, for an outdated answer.
 */
#include "app/digest_events.h"

#include <algorithm>
#include <set>

#include "app/island_modes.h"
#include "app/materials_app.h"
#include "app/notices.h"
#include "digest/dismissals.h"
#include "digest/poller.h"

namespace velka {

namespace {

bool has_digest(const App& app, const std::string& id) {
  return std::ranges::find(app.digests, id, &Digest::id) != app.digests.end();
}

// An unknown or empty importance ranks in the middle, above "background".
int importance_rank(const std::string& importance) {
  if (importance == "important") return 2;
  if (importance == "background") return 0;
  return 1;
}

// Such entries still join the list; they are only passed over when choosing what to announce.
bool never_announced(const Digest& entry) {
  return entry.category == "wechat-logged-in" || entry.category == "wechat-logged-out";
}

}  // namespace

bool is_web_address(std::string_view text) {
  size_t colon = text.find("://");
  // The longest accepted scheme, "https", has five letters, so a later "://" is refused before
  // anything is copied.
  if (colon == std::string_view::npos || colon > 5) return false;
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (scheme != "http" && scheme != "https") return false;
  size_t rest = colon + 3;
  if (rest >= text.size() || text[rest] == '/' || text[rest] == '?' || text[rest] == '#') return false;
  return std::ranges::none_of(text, [](char c) {
    // Where char is signed, a byte of 0x80 or more would be negative and count as a control
    // character; as unsigned it passes.
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

bool apply_digest_feed(App& app, std::vector<Digest> entries, bool fresh) {
  std::set<std::string> new_ids;
  for (auto& entry : entries) {
    // A kept entry is never updated; a repeat within the event counts once.
    if (has_digest(app, entry.id) || new_ids.contains(entry.id)) continue;
    // The id is copied before the move on the next line takes the entry's strings.
    new_ids.insert(entry.id);
    app.digests.push_back(std::move(entry));
  }
  std::ranges::stable_sort(app.digests, {}, &Digest::at);
  digest::cap_recent_digests(app.digests);
  // Checked after the cap, which can remove the very entry these ids name.
  if (app.unseen_digest && !has_digest(app, *app.unseen_digest)) app.unseen_digest.reset();
  if (app.pending_digest && !has_digest(app, *app.pending_digest)) app.pending_digest.reset();
  if (!fresh || new_ids.empty()) return true;

  const Digest* announce = nullptr;
  const Digest* last_important = nullptr;
  // Walks the stored list, because the strings of `entries` have been moved out and a new entry
  // may already have fallen to the cap.
  for (const auto& entry : app.digests) {
    if (!new_ids.contains(entry.id) || never_announced(entry)) continue;
    if (entry.importance == "important") last_important = &entry;
    // Highest rank, then the greater time, then the later in the list.
    if (!announce || importance_rank(entry.importance) > importance_rank(announce->importance) ||
        (importance_rank(entry.importance) == importance_rank(announce->importance) && entry.at >= announce->at))
      announce = &entry;
  }
  if (!announce) return true;
  // Set even when the notice is shown right away; the centre snapshot's `teams` fact is read from
  // this field.
  if (last_important) app.unseen_digest = last_important->id;
  // Copied, so the pointer into app.digests is no longer needed once the App is handed on.
  std::string id = announce->id;
  if (island_is_idle(app))
    show_notice_entry(app, id);
  else if (announce->importance == "important")
    app.pending_digest = id;
  return true;
}

bool apply_materials(App& app, MaterialsJob state) {
  // An answer to a search the user has since replaced changes nothing.
  if (!digest::materials_answer_is_current(app.materials, state)) return false;
  app.materials = std::move(state);
  if (std::holds_alternative<MaterialsJob::Searching>(app.materials.state)) return true;  // progress is not announced
  // Comes before the mode checks, so the outcome is noted even when the Materials view is already
  // open and needs no announcement.
  note_materials_outcome(app);
  if (app.mode == IslandMode::Materials) return true;
  if (island_is_idle(app)) {
    app.mode = IslandMode::MaterialsReady;
    app.host->arm_timer(kTransientTimer, kMaterialsReadyMs);
  } else {
    app.pending_materials = true;
  }
  return true;
}

bool apply_report(App& app, Report report, bool show) {
  app.report = std::move(report);
  // Without `show` the report is only stored, and an earlier pending mark stays as it was.
  if (!show) return true;
  if (island_is_idle(app))
    show_report_ready(app);
  else
    app.pending_report = true;
  return true;
}

bool apply_asks(App& app, Feed feed) {
  std::set<std::string> ids;
  for (const auto& ask : feed.asks) ids.insert(ask.id);
  // An ask that disappears and comes back is new again.
  std::erase_if(app.seen_ask_ids, [&](const std::string& id) { return !ids.contains(id); });
  std::vector<std::string> fresh;
  for (const auto& ask : feed.asks)
    if (app.seen_ask_ids.insert(ask.id).second) fresh.push_back(ask.id);

  app.asks = std::move(feed.asks);
  app.active_asks = std::move(feed.active);
  // A later click hands this address to the shell: only a web address may.
  if (!feed.panel_url.empty() && is_web_address(feed.panel_url)) app.asks_panel_url = std::move(feed.panel_url);
  // Done before the fresh asks are handled, which may set a new pending one.
  if (app.pending_ask && !ids.contains(*app.pending_ask)) app.pending_ask.reset();

  if (!fresh.empty()) {
    // An ask does not push aside an urgent alert, even if the island counts as free. Only the last
    // fresh ask is shown or kept pending.
    if (island_is_free(app) && app.mode != IslandMode::Urgent) {
      show_ask(app, fresh.back(), true);
      return true;
    }
    app.pending_ask = fresh.back();
  }
  // Reached when no fresh ask was shown. If the ask on display has left the feed, the last
  // remaining one replaces it, and with none left the island collapses.
  if (app.mode == IslandMode::Ask) {
    if (app.shown_ask && ids.contains(*app.shown_ask)) return true;
    if (!app.asks.empty()) {
      std::string id = app.asks.back().id;
      show_ask(app, id, false);
    } else {
      collapse_island(app);
    }
  }
  return true;
}

bool apply_urgent(App& app, UrgentFeed feed) {
  int64_t now = app.host->unix_millis();
  std::vector<std::string> new_visible;
  for (auto& alert : feed.alerts) {
    bool kept = std::ranges::find(app.urgent_alerts, alert.id, &Alert::id) != app.urgent_alerts.end();
    if (kept) continue;  // the first copy stays
    // Decided before the alert is moved into the list. A dismissed alert is stored too, just not
    // announced; an expired one is stored and removed again below.
    if (!digest::urgent_alert_expired(alert, now) && !app.urgent_dismissed.contains(alert.id)) new_visible.push_back(alert.id);
    app.urgent_alerts.push_back(std::move(alert));
  }
  // Withdrawals follow the additions, so an alert that arrives and is withdrawn in one feed does
  // not stay.
  for (const auto& id : feed.withdrawn) std::erase_if(app.urgent_alerts, [&](const Alert& a) { return a.id == id; });
  std::erase_if(app.urgent_alerts, [&](const Alert& a) { return digest::urgent_alert_expired(a, now); });
  // An alert withdrawn in the same event is not announced.
  std::erase_if(new_visible, [&](const std::string& id) {
    return std::ranges::find(app.urgent_alerts, id, &Alert::id) == app.urgent_alerts.end();
  });

  if (!new_visible.empty()) {
    // The default sound is the fallback when the reminder sound does not play. It is heard even if
    // the island is not free to show the alert.
    if (!app.host->play_sound(kSoundReminder)) app.host->play_sound(kSoundDefault);
    if (island_is_free(app)) {
      show_urgent_item(app, new_visible.back());
      return true;
    }
  }
  // When the alert on display was withdrawn or has expired, the island leaves it the same way as
  // when its display time runs out.
  if (app.mode == IslandMode::Urgent && !find_shown_urgent_item(app)) on_transient_timeout(app);
  return true;
}

}  // namespace velka
