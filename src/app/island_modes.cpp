/*
 * Decides what the island shows and carries out the changes of mode. choose_island_view only reads
 * the model: app.mode picks the view, and for Expanded the peek choice and the selected session
 * refine it. The operations write that same state and then refresh, enter a text input or leave
 * the refresh to their caller. Collapsing passes through reset_to_sliver, and open_panel_command
 * maps a panel kind to the operation or state that shows it.
 */
#include "app/island_modes.h"

#include <algorithm>

#include "app/today_app.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "app/text_input.h"

namespace velka {

bool is_transient_mode(IslandMode mode) {
  return mode == IslandMode::Alert || mode == IslandMode::ChatReady || mode == IslandMode::ReportReady ||
         mode == IslandMode::MaterialsReady;
}

// The order is a priority: expanded_view takes the first item when the chosen one is not in the
// list.
std::vector<uint8_t> list_peek_items(const App& app) {
  std::vector<uint8_t> items;
  if (!list_live_sessions(app.claude.sessions).empty()) items.push_back(kPeekClaude);
  if (app.focus) items.push_back(kPeekFocus);
  // Without a media session neither playing nor a recent change counts. A paused session stays
  // listed until 180 whole seconds have passed since its last change.
  if (app.media.has_session) {
    // Whole seconds: a change 179.9 s ago still counts.
    bool recent = app.media_changed_at &&
                  std::chrono::duration_cast<std::chrono::seconds>(app.host->now() - *app.media_changed_at) <
                      kMediaPeekWindow;
    if (app.media.playing || recent) items.push_back(kPeekMedia);
  }
  return items;
}

// A selected session that is no longer live also gives 0, so the view falls back to the first live
// one.
uint8_t selected_live_session_index(const App& app) {
  if (!app.selected_session) return 0;
  auto live = list_live_sessions(app.claude.sessions);
  for (size_t i = 0; i < live.size(); ++i)
    if (live[i]->id == *app.selected_session) return static_cast<uint8_t>(i);
  return 0;
}

std::optional<std::string> live_session_id(const App& app, size_t index) {
  auto live = list_live_sessions(app.claude.sessions);
  if (index >= live.size()) return std::nullopt;
  return live[index]->id;
}

namespace {

using V = IslandView::Kind;

IslandView view_of(V kind, ShelfTab tab = ShelfTab::Claude, SettingsTarget target = {}) {
  IslandView view;
  view.kind = kind;
  view.tab = tab;
  view.target = target;
  return view;
}

ViewChoice plain(V view, PanelKind kind = PanelKind::None) { return {view_of(view), PanelItem{kind, 0}}; }

// The stored choice can outlive its item. If media was chosen but only Claude and focus are listed
// now, the Claude view is shown; with nothing listed at all, Home is. app.peek_choice itself is
// not changed.
ViewChoice expanded_view(const App& app) {
  auto peeks = list_peek_items(app);
  if (peeks.empty()) return plain(V::Home, PanelKind::Home);
  uint8_t item = std::ranges::find(peeks, app.peek_choice) != peeks.end() ? app.peek_choice : peeks.front();
  switch (item) {
    case kPeekClaude:
      // With several live sessions the kind becomes Session with an index, which lets
      // on_dial_open_timer tell one session from another.
      if (list_live_sessions(app.claude.sessions).size() <= 1) return plain(V::ClaudeExpanded, PanelKind::Claude);
      return {view_of(V::ClaudeExpanded), PanelItem{PanelKind::Session, selected_live_session_index(app)}};
    case kPeekFocus:
      return plain(V::FocusExpanded, PanelKind::Focus);
    default:
      return plain(V::MediaExpanded, PanelKind::Media);
  }
}

}  // namespace

ViewChoice choose_island_view(const App& app) {
  switch (app.mode) {
    case IslandMode::ShelfClaude:
      return {view_of(V::Shelf, ShelfTab::Claude), {PanelKind::Usage, 0}};
    case IslandMode::ShelfToday:
      return {view_of(V::Shelf, ShelfTab::Today), {PanelKind::Today, 0}};
    case IslandMode::ShelfClipboard:
      return {view_of(V::Shelf, ShelfTab::Clipboard), {PanelKind::Clipboard, 0}};
    case IslandMode::ShelfSettings:
      // An open item has its own view but keeps the Settings kind, so the dial still takes it for
      // the Settings panel.
      if (app.settings_item)
        return {view_of(V::SettingsItem, ShelfTab::Claude, *app.settings_item), {PanelKind::Settings, 0}};
      return {view_of(V::Shelf, ShelfTab::Settings), {PanelKind::Settings, 0}};
    case IslandMode::Sliver: return plain(V::Sliver);
    case IslandMode::Home: return plain(V::Home, PanelKind::Home);
    case IslandMode::Alert: return plain(V::Alert);
    case IslandMode::Ask: return plain(V::Ask);
    case IslandMode::Urgent: return plain(V::Urgent);
    case IslandMode::Digest: return plain(V::Digest, PanelKind::Home);
    case IslandMode::ChatReady: return plain(V::ChatReady);
    case IslandMode::ReportReady: return plain(V::ReportReady);
    case IslandMode::Report: return plain(V::Report, PanelKind::Home);
    case IslandMode::Materials: return plain(V::Materials, PanelKind::Home);
    case IslandMode::MaterialsReady: return plain(V::MaterialsReady);
    case IslandMode::Mood: return plain(V::Mood, PanelKind::Mood);
    case IslandMode::Expanded: return expanded_view(app);
    case IslandMode::Chat: return plain(V::Chat, PanelKind::Chat);
  }
  // Reached only by a mode value that no case names.
  return plain(V::Sliver);
}

// Drops the peek and session choice, so that a later Expanded view does not start from an old
// selection.
void open_home(App& app) {
  app.peek_choice = kPeekNone;
  app.selected_session.reset();
  app.sessions_expanded = false;
  app.mode = IslandMode::Home;
  open_today_note(app);
}

void expand_island(App& app) {
  open_home(app);
  refresh_island(app);
}

// Back to the sliver without a refresh: the caller decides whether the
// next pending item or a plain refresh follows.
void reset_to_sliver(App& app) {
  app.mode = IslandMode::Sliver;
  app.selected_subagent.reset();
  app.session_view = false;
  app.peek_choice = kPeekNone;
  app.selected_session.reset();
  app.sessions_expanded = false;
  app.open_failure.reset();
  // Otherwise the timer of a transient view just left could still run out under whatever is shown
  // next.
  app.host->kill_timer(kTransientTimer);
}

void collapse_island(App& app) {
  reset_to_sliver(app);
  // The reset has to come first, since pending items wait for an idle island. The plain refresh
  // runs only when show_pending_when_idle returns false.
  if (!show_pending_when_idle(app)) refresh_island(app);
}

void close_to_sliver(App& app) {
  if (app.input_mode != InputMode::Off) leave_input_mode(app);
  collapse_island(app);
}

void dismiss_to_sliver(App& app) {
  // An urgent alert stays until it is dismissed or no longer visible.
  if (app.mode == IslandMode::Sliver || app.mode == IslandMode::Urgent) return;
  close_to_sliver(app);
  // The time is noted only on this path; close_to_sliver called directly, as by toggle_quick_chat,
  // leaves it alone.
  app.last_collapse_at = app.host->now();
}

// Both conditions are needed: a chat that is shown without its input active is given the keyboard
// instead of being closed.
void toggle_quick_chat(App& app) {
  if (app.mode == IslandMode::Chat && app.input_mode == InputMode::QuickChat)
    close_to_sliver(app);
  else
    open_quick_chat(app);
}

// Opening the chat settles any waiting reply, so both flags are cleared. The mode is set before
// enter_input_mode, which brings the refresh.
void open_quick_chat(App& app) {
  app.host->kill_timer(kTransientTimer);
  app.chat_reply_waiting = false;
  app.chat_ready_pending = false;
  (void)app.chat_requests.send(ChatRequest{ChatRequest::Warm{}});
  app.mode = IslandMode::Chat;
  enter_input_mode(app, InputMode::QuickChat);
}

void open_mood_view(App& app) {
  app.host->kill_timer(kTransientTimer);
  app.mood_scroll = 0;
  app.mode = IslandMode::Mood;
  // Text is taken only while the mood is idle or has failed. In any other state the view opens
  // without an input and needs its own refresh.
  bool takes_request = std::holds_alternative<MoodState::Idle>(app.mood.value) ||
                       std::holds_alternative<MoodState::Failed>(app.mood.value);
  if (takes_request)
    enter_input_mode(app, InputMode::MoodText);
  else
    refresh_island(app);
}

void open_shelf_tab(App& app, uint8_t tab) {
  // Keeps the tab within 0..3 by wrapping: 5 becomes 1.
  tab &= 3;
  if (tab == 1) open_today_note(app);
  app.settings_item.reset();
  app.usage_day = 0;
  // Only the clipboard search is ended here. Other input modes stay active, so a caller that wants
  // them ended must do so itself, as open_panel_command does.
  if (tab != 2 && app.input_mode == InputMode::ClipboardSearch) leave_input_mode(app);
  app.mode = shelf_mode(tab);
  app.last_shelf_tab = tab;
}

void set_island_mode(App& app, uint8_t tab) {
  open_shelf_tab(app, tab);
  refresh_island(app);
}

void open_clipboard_search(App& app) {
  app.mode = IslandMode::ShelfClipboard;
  app.last_shelf_tab = static_cast<uint8_t>(ShelfTab::Clipboard);
  // Entering the mode again is skipped, so that a search being typed is kept.
  if (app.input_mode == InputMode::ClipboardSearch) return refresh_island(app);
  enter_input_mode(app, InputMode::ClipboardSearch);
}

namespace {

// The panel whose own input each input mode is.
PanelKind input_owner(InputMode mode) {
  switch (mode) {
    case InputMode::QuickChat: return PanelKind::Chat;
    case InputMode::TodayTask: return PanelKind::Today;
    case InputMode::ClipboardSearch: return PanelKind::Clipboard;
    case InputMode::CentreRequest:
    case InputMode::SetName: return PanelKind::Settings;
    case InputMode::TestRequest: return PanelKind::Home;
    case InputMode::MoodText: return PanelKind::Mood;
    case InputMode::Off: break;
  }
  return PanelKind::None;
}

}  // namespace

void open_panel_command(App& app, PanelKind kind, uint8_t index) {
  // An active input stays when it belongs to the target. The shelf and
  // Home steps below then finish the command on the input's own panel.
  if (app.input_mode != InputMode::Off && input_owner(app.input_mode) != kind) leave_input_mode(app);

  switch (kind) {
    case PanelKind::Home:
      app.mode = IslandMode::Home;
      open_today_note(app);
      break;
    case PanelKind::Claude:
      // With several live sessions the first command only spreads them out and leaves the mode as
      // it is; the next one opens the Claude view. With one session or none, the first command
      // opens it.
      if (list_live_sessions(app.claude.sessions).size() > 1 && !app.sessions_expanded) {
        app.sessions_expanded = true;
      } else {
        app.peek_choice = kPeekClaude;
        app.mode = IslandMode::Expanded;
      }
      break;
    case PanelKind::Focus:
      app.peek_choice = kPeekFocus;
      app.mode = IslandMode::Expanded;
      break;
    case PanelKind::Media:
      app.peek_choice = kPeekMedia;
      app.mode = IslandMode::Expanded;
      break;
    case PanelKind::Usage: open_shelf_tab(app, 0); break;
    case PanelKind::Today: open_shelf_tab(app, 1); break;
    case PanelKind::Clipboard: open_shelf_tab(app, 2); break;
    case PanelKind::Settings: open_shelf_tab(app, 3); break;
    case PanelKind::Chat:
      // Already open, so nothing is reset or refreshed. Otherwise open_quick_chat sees to the
      // refresh, which is why this case returns instead of breaking.
      if (app.mode == IslandMode::Chat) return;
      open_quick_chat(app);
      return;
    case PanelKind::Mood:
      if (app.mode == IslandMode::Mood) return;
      open_mood_view(app);
      return;
    case PanelKind::Session:
      // An index past the live sessions clears the selection, and the view then shows the first
      // live one.
      app.selected_session = live_session_id(app, index);
      app.peek_choice = kPeekClaude;
      app.sessions_expanded = true;
      app.mode = IslandMode::Expanded;
      break;
    case PanelKind::None:
      return;
  }
  refresh_island(app);
}

}  // namespace velka
