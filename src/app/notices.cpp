/*
 * Decides what the island announces and when, and opens the views behind the announcements.
 * Anything held back waits in a pending field of App; show_pending_when_idle picks one once the
 * island is idle. Timed notes set app.mode and arm kTransientTimer, while the urgent, ask, digest,
 * report and materials views kill that timer first, so that an earlier note's deadline can't
 * collapse them. Urgent alerts go first: on_transient_timeout shows a visible one before it will
 * collapse the island.
 */
#include "app/notices.h"

#include <algorithm>

#include "app/island_modes.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "digest/dismissals.h"

namespace velka {

bool island_is_idle(const App& app) {
  return app.mode == IslandMode::Sliver && !app.session_locked && !app.fullscreen_hidden;
}

// A press alone doesn't count as dragging: the drag must have its island_dragging or row_moved
// flag set.
bool island_is_free(const App& app) {
  bool dragging = app.drag && (app.drag->island_dragging || app.drag->row_moved);
  return app.input_mode == InputMode::Off && !dragging && !app.session_locked && !app.fullscreen_hidden;
}

std::vector<const Alert*> visible_urgent(const App& app) {
  return digest::visible_urgent_alerts(app.urgent_alerts, app.urgent_dismissed, app.host->unix_millis());
}

void show_bridge_notice(App& app, const TurnNotice& notice) {
  // Quick chat is never interrupted; the notice is dropped, not deferred.
  if (app.mode == IslandMode::Chat) return;
  app.shown_notice = notice;
  app.last_notice = notice;
  app.host->arm_timer(kNoticeTimer, kNoticeMs);
}

// An id no longer in the list changes nothing. Otherwise the note stays 8000 ms when important,
// 3500 when background and 5000 for any other importance.
void show_notice_entry(App& app, const std::string& id) {
  auto it = std::ranges::find(app.digests, id, &Digest::id);
  if (it == app.digests.end()) return;
  app.shown_digest_index = static_cast<uint64_t>(it - app.digests.begin());
  app.mode = IslandMode::Alert;
  uint32_t ms = kOtherEntryMs;
  if (it->importance == "important") {
    ms = kImportantEntryMs;
    app.pending_digest.reset();
  } else if (it->importance == "background") {
    ms = kBackgroundEntryMs;
  }
  app.host->arm_timer(kTransientTimer, ms);
  refresh_island(app);
}

void show_urgent_item(App& app, const std::string& id) {
  app.host->kill_timer(kTransientTimer);
  app.shown_urgent = id;
  app.mode = IslandMode::Urgent;
  refresh_island(app);
}

void show_ask(App& app, const std::string& id, bool sound) {
  if (app.pending_ask == id) app.pending_ask.reset();
  app.host->kill_timer(kTransientTimer);
  app.shown_ask = id;
  app.mode = IslandMode::Ask;
  if (sound) app.host->play_sound(kSoundDefault);
  refresh_island(app);
}

// Searches the visible alerts only, so an alert dismissed or no longer visible yields null even
// while shown_urgent still names it.
const Alert* find_shown_urgent_item(const App& app) {
  if (!app.shown_urgent) return nullptr;
  for (const Alert* alert : visible_urgent(app))
    if (alert->id == *app.shown_urgent) return alert;
  return nullptr;
}

void show_report_ready(App& app) {
  app.pending_report = false;
  app.mode = IslandMode::ReportReady;
  app.host->arm_timer(kTransientTimer, kReportReadyMs);
  refresh_island(app);
}

// Shows at most one item per call and returns true when it did; the rest stay pending for a later
// call. The order of the branches is the priority: with an ask and a report both waiting, the ask
// shows and pending_report stays set.
bool show_pending_when_idle(App& app) {
  if (!island_is_idle(app)) return false;
  if (!visible_urgent(app).empty()) {
    on_transient_timeout(app);
  } else if (app.pending_ask) {
    // A copy is needed: show_ask resets pending_ask and then still reads its id argument.
    std::string id = *app.pending_ask;
    show_ask(app, id, true);
  } else if (app.pending_digest) {
    std::string id = *app.pending_digest;
    // An entry that left the list can never show; it must not block the rest.
    if (std::ranges::find(app.digests, id, &Digest::id) == app.digests.end()) {
      app.pending_digest.reset();
      // The recursion ends after one more level, since pending_digest is now empty and this branch
      // can't be taken again.
      return show_pending_when_idle(app);
    }
    show_notice_entry(app, id);
  } else if (app.chat_ready_pending) {
    app.chat_ready_pending = false;
    app.mode = IslandMode::ChatReady;
    app.host->arm_timer(kTransientTimer, kChatReadyMs);
    refresh_island(app);
  } else if (app.pending_report) {
    show_report_ready(app);
  } else if (app.pending_materials) {
    app.pending_materials = false;
    app.mode = IslandMode::MaterialsReady;
    app.host->arm_timer(kTransientTimer, kMaterialsReadyMs);
    refresh_island(app);
  } else {
    return false;
  }
  return true;
}

// Also the step after an alert is dismissed: the last visible alert in the list comes up next, and
// only with none left does the island collapse.
void on_transient_timeout(App& app) {
  auto visible = visible_urgent(app);
  if (!visible.empty()) {
    std::string id = visible.back()->id;
    show_urgent_item(app, id);
    return;
  }
  collapse_island(app);
}

void open_digest_view(App& app, uint64_t index) {
  app.host->kill_timer(kTransientTimer);
  uint64_t count = app.digests.size();
  // The empty list is handled apart because count - 1 would wrap around. With 5 entries an index
  // of 9 becomes 4.
  index = count == 0 ? 0 : std::min(index, count - 1);
  app.shown_digest_index = index;
  if (index < count && app.digests[index].id == app.unseen_digest) app.unseen_digest.reset();
  app.mode = IslandMode::Digest;
  refresh_island(app);
}

void open_report_view(App& app) {
  if (!app.report) return;
  app.host->kill_timer(kTransientTimer);
  app.pending_report = false;
  app.report_scroll = 0;
  app.open_sections.clear();
  app.mode = IslandMode::Report;
  refresh_island(app);
}

void open_materials_view(App& app) {
  app.host->kill_timer(kTransientTimer);
  app.pending_materials = false;
  app.materials_scroll = 0;
  std::erase(app.open_sections, "materials");
  app.mode = IslandMode::Materials;
  // With no search to show, the view opens straight into its field; a running or finished search
  // is shown instead.
  if (std::holds_alternative<MaterialsJob::Idle>(app.materials.state) ||
      std::holds_alternative<MaterialsJob::Notice>(app.materials.state))
    enter_input_mode(app, InputMode::TestRequest);
  else
    refresh_island(app);
}

void open_status_dot(App& app, uint8_t kind, uint8_t index) {
  app.selected_session.reset();
  app.sessions_expanded = false;
  switch (static_cast<DotKind>(kind)) {
    case DotKind::Urgent:
      on_transient_timeout(app);
      return;
    case DotKind::Ask:
      if (!app.asks.empty()) {
        std::string id = app.asks.back().id;
        show_ask(app, id, false);
      }
      return;
    case DotKind::Session:
      app.selected_session = live_session_id(app, index);
      app.sessions_expanded = list_live_sessions(app.claude.sessions).size() > 1;
      app.peek_choice = kPeekClaude;
      app.mode = IslandMode::Expanded;
      break;
    case DotKind::Done:
      if (app.shown_notice) {
        app.settings_item.reset();
        app.usage_day = 0;
        if (app.input_mode == InputMode::ClipboardSearch) leave_input_mode(app);
        app.mode = IslandMode::ShelfClaude;
        app.last_shelf_tab = 0;
      } else {
        open_home(app);
      }
      break;
    case DotKind::Focus:
      app.peek_choice = kPeekFocus;
      app.mode = IslandMode::Expanded;
      break;
    case DotKind::Digest: {
      // Falls back to the last entry when nothing is unseen or the unseen entry has left the list.
      uint64_t at = app.digests.empty() ? 0 : app.digests.size() - 1;
      auto it = app.unseen_digest ? std::ranges::find(app.digests, *app.unseen_digest, &Digest::id) : app.digests.end();
      if (it != app.digests.end()) at = static_cast<uint64_t>(it - app.digests.begin());
      open_digest_view(app, at);
      return;
    }
    case DotKind::Chat:
      open_quick_chat(app);
      return;
    case DotKind::Media:
      app.peek_choice = kPeekMedia;
      app.mode = IslandMode::Expanded;
      break;
    case DotKind::Idle:
    default:
      open_home(app);
      break;
  }
  refresh_island(app);
}

void on_notice_timer(App& app) {
  app.host->kill_timer(kNoticeTimer);
  app.shown_notice.reset();
  app.focus_just_ended = false;
  refresh_island(app);
}

void on_transient_timer(App& app) {
  app.host->kill_timer(kTransientTimer);
  // The mode may have changed since the timer was armed; only a transient view may be collapsed
  // here.
  if (!is_transient_mode(app.mode)) return;
  if (app.hovering)
    app.host->arm_timer(kTransientTimer, kTransientAfterLeaveMs);
  else
    collapse_island(app);
}

}  // namespace velka
