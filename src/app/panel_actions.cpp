/*
 * Carries out presses on the island: run_panel_action turns a PanelAction into a call on the
 * module concerned or a small change to App, and click_island_view handles a click on a view as a
 * whole. An action's kind decides how its text, index, byte0 and byte1 are read. Links and files
 * to open go through ActionShell; when opening fails, open_in_shell stores the failure with the
 * view it belongs to, and callers that would close the island then keep it open.
 */
#include "app/panel_actions.h"

#include <algorithm>

#include "app/today_app.h"
#include "app/quick_chat.h"
#include "app/centre_settings.h"
#include "app/clipboard_history.h"
#include "app/digest_events.h"
#include "app/focus_timer.h"
#include "app/island_host.h"
#include "app/island_modes.h"
#include "app/materials_app.h"
#include "app/mood_calls.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "app/status_dots.h"
#include "app/watch_bubble.h"
#include "app/text_input.h"
#include "base/file_io.h"
#include "settings/tuning.h"
#include "claude/state/terminal_focus.h"
#include "appfiles/paths.h"
#include "digest/dismissals.h"
#include "digest/service.h"
#include "json/json.h"
#include "media/media_thread.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

// Hands the target to the shell; false only when nothing opened it, which
// the view the user pressed in then says, with where the file is.
bool open_in_shell(App& app, const ActionShell& shell, const std::string& target) {
  // With no opener in the shell the target counts as opened, so callers carry on, closing the
  // island where they would after a success.
  if (!shell.open) return true;
  const OpenFailure failure = shell.open(target);
  if (!failure) return true;
  app.open_failure = App::OpenFailureNotice{open_failure_sentence(target, *failure), choose_island_view(app).view};
  refresh_island(app);
  return false;
}

// Only web addresses are handed over; anything else is passed over.
bool open_web(App& app, const ActionShell& shell, const std::string& address) {
  // True also for an address that was passed over, so the result means no failure to report rather
  // than something opened.
  return !is_web_address(address) || open_in_shell(app, shell, address);
}

ClaudeSelection selection_of(const App& app) {
  return ClaudeSelection{app.selected_session, app.selected_subagent, app.session_view};
}

// New keys go to the end and the excess is cut from the front, so the oldest are forgotten first:
// one key over kWarningsOffKept drops exactly one.
void hide_warning(App& app, const std::string& key) {
  app.warnings_off.push_back(key);
  if (app.warnings_off.size() > kWarningsOffKept)
    app.warnings_off.erase(app.warnings_off.begin(),
                           app.warnings_off.end() - static_cast<std::ptrdiff_t>(kWarningsOffKept));
  (void)write_file_atomic(warnings_off_path(), warnings_off_json(app.warnings_off));  // a failure keeps the key in memory
  refresh_island(app);
}

// A key's presence in open_sections is the whole state, so the same press opens and folds.
// open_materials_view and open_report_view remove keys from the same list.
void toggle_fold(App& app, const std::string& key) {
  auto it = std::find(app.open_sections.begin(), app.open_sections.end(), key);
  if (it != app.open_sections.end())
    app.open_sections.erase(it);
  else
    app.open_sections.push_back(key);
  refresh_island(app);
}

// A field already in this mode is left untouched, so pressing its button again doesn't restart it.
void enter_unless_on(App& app, InputMode mode) {
  if (app.input_mode != mode) enter_input_mode(app, mode);
}

void pick_model(App& app) {
  if (app.input_mode != InputMode::QuickChat) enter_input_mode(app, InputMode::QuickChat);
  // Replaces whatever was typed. The caret goes to 7, the length of "/model " with its space, so
  // the model's name can follow at once.
  app.input_text = InputLine{"/model ", 7, false};
  refresh_island(app);
}

}  // namespace

// Writes the keys as one JSON array of strings in list order, oldest first; an empty list gives an
// empty array.
std::string warnings_off_json(const std::vector<std::string>& keys) {
  json::Array array;
  for (const std::string& k : keys) array.emplace_back(k);
  return json::write(json::Value(std::move(array)));
}

void run_panel_action(App& app, const PanelAction& a, const ActionShell& shell) {
  app.open_failure.reset();  // said until the next press
  switch (a.kind) {
    case K::FocusSessionTerminal:
      focus_selected_session_terminal(app.claude, selection_of(app));
      return;
    case K::ShowMode:
      // The bound keeps a byte past ShelfSettings, the highest mode accepted here, from reaching
      // set_island_mode; such a press changes no mode.
      if (a.byte0 <= static_cast<uint8_t>(IslandMode::ShelfSettings)) set_island_mode(app, a.byte0);
      return;
    case K::SelectSubagent:
      app.selected_subagent = a.text;
      refresh_island(app);
      return;
    case K::ClearSubagent:
      app.selected_subagent.reset();
      refresh_island(app);
      return;
    case K::OpenSessionView:
    case K::CloseSessionView:
      app.session_view = a.kind == K::OpenSessionView;
      refresh_island(app);
      return;
    case K::PopOutSession:
      open_watch_bubble(app, a.text);
      return;
    case K::ShrinkWatch:
    case K::CloseWatch:
      return;  // they act in a watch window only
    case K::RaiseSessionTerminal:
      raise_session_terminal(app.claude.sessions, a.text);
      return;
    case K::ToggleTodayTask:
      toggle_today_task(app, a.index);
      return;
    case K::FocusOnTask:
      focus_on_today_task(app, a.index);
      return;
    case K::MarkBlockDone:
      mark_plan_block_done_later(app, a.index);
      return;
    case K::AddTodayTask:
      enter_input_mode(app, InputMode::TodayTask);
      return;
    case K::OpenTodayNote:
      if (app.today) open_in_shell(app, shell, app.today->path);
      return;
    case K::FocusOnPlanBlock:
      // The plan may be gone or shorter than when the button was drawn, so the index is checked
      // before use.
      if (app.plan && a.index < app.plan->size()) {
        const PlanBlock& block = (*app.plan)[a.index];
        // A block of 0 minutes still gets a 1-minute timer; one of 45 keeps its 45.
        start_focus_timer(app, block.title, std::max<uint32_t>(block.minutes, 1));
      }
      return;
    case K::UndoBlockDone:
      // send_pending_plan_block_done runs when kPlanGraceTimer fires, so the undo withdraws the
      // block's key and stops the timer before that step can run.
      app.pending_block_key.reset();
      app.host->kill_timer(kPlanGraceTimer);
      refresh_island(app);
      return;
    case K::OpenReport:
      open_report_view(app);
      return;
    case K::OpenTeams:
      // A link nothing opened keeps the view, where the failure is said.
      if (open_in_shell(app, shell, "msteams:")) dismiss_to_sliver(app);
      return;
    case K::OpenAsksPanel:
      // A panel address held in App wins; without one the address is built from digest_url and
      // "/".
      if (open_web(app, shell, !app.asks_panel_url.empty() ? app.asks_panel_url
                                                           : digest::digest_api_url(app.config.digest_url, "/")))
        dismiss_to_sliver(app);
      return;
    case K::Dismiss:
      dismiss_to_sliver(app);
      return;
    case K::ShowAsk:
      show_ask(app, a.text, false);
      return;
    case K::ShowUrgent:
      show_urgent_item(app, a.text);
      return;
    case K::OpenUrgentLink: {
      // An alert that has already left the list opens nothing, yet the dismissal below still runs
      // and the island moves on.
      const auto alert = std::find_if(app.urgent_alerts.begin(), app.urgent_alerts.end(),
                                      [&](const Alert& u) { return u.id == a.text; });
      // Only a Teams web link or an "msteams:" link reaches the shell.
      if (alert != app.urgent_alerts.end() && !open_in_shell(app, shell, digest::normalise_teams_link(alert->teams_url)))
        return;  // the alert stays, with the failure said in it
      // The dismissal comes first, since on_transient_timeout looks for the next visible alert and
      // would otherwise bring this one back.
      digest::dismiss_urgent_alert(app.urgent_alerts, app.urgent_dismissed, a.text);
      on_transient_timeout(app);
      return;
    }
    case K::DismissUrgent:
      digest::dismiss_urgent_alert(app.urgent_alerts, app.urgent_dismissed, a.text);
      on_transient_timeout(app);
      return;
    case K::FetchFile:
      if (a.file && shell.fetch) shell.fetch(app.config.digest_url, *a.file);
      return;
    case K::HideWarning:
      hide_warning(app, a.text);
      return;
    case K::ToggleFold:
      toggle_fold(app, a.text);
      return;
    case K::OpenMaterials:
      open_materials_view(app);
      return;
    case K::AskForTest:
      enter_unless_on(app, InputMode::TestRequest);
      return;
    case K::OpenMood:
      open_mood_view(app);
      return;
    case K::TypeMood:
      enter_unless_on(app, InputMode::MoodText);
      return;
    case K::SetSongCount:
      app.mood_songs = a.index;
      refresh_island(app);
      return;
    case K::SetEnergy:
      // byte0 tells whether an energy is chosen and byte1 which; with byte0 at 0 requests go out
      // without one, whatever byte1 holds.
      app.mood_energy_set = a.byte0 != 0;
      app.mood_energy = a.byte1;
      refresh_island(app);
      return;
    case K::PlaySong:
      play_mood_song(app, a.index);
      return;
    case K::ForNow:
      request_mood_for_now(app);
      return;
    case K::SurpriseMe:
      request_mood_surprise(app);
      return;
    case K::NewSongs:
      renew_mood_playlist(app);
      return;
    case K::CopyPlaylist:
      copy_mood_playlist(app);
      return;
    case K::ToggleSongLiked:
      toggle_mood_song_heart(app, a.index);
      return;
    case K::SetPlaylistVerdict:
      rate_mood_playlist(app, a.byte0 != 0);
      return;
    case K::SelectUsageDay: {
      const auto day = static_cast<uint32_t>(a.index);
      // Pressing the chosen day again goes back to 0: with 3 chosen, 3 gives 0 and 5 gives 5.
      app.usage_day = app.usage_day == day ? 0 : day;
      refresh_island(app);
      return;
    }
    case K::OpenPlanner:
      if (open_web(app, shell, app.config.planner_url)) dismiss_to_sliver(app);
      return;
    case K::OpenDigestEntry:
      open_digest_view(app, a.index);
      return;
    case K::TogglePin:
      toggle_clip_pin(app, a.index);
      return;
    case K::PasteClip:
      paste_clipboard_item(app, a.index);
      return;
    case K::StopFocus:
      stop_focus_timer(app);
      return;
    case K::ExtendFocus:
      if (app.focus)
        add_five_focus_minutes(app);
      else
        refresh_island(app);
      return;
    case K::StopAnswer:
      stop_chat_answer(app);
      return;
    case K::CopyAnswer:
      copy_last_chat_answer(app);
      return;
    case K::NewChat:
      start_new_chat(app);
      return;
    case K::SetChatModel:
      set_chat_model(app, a.text);
      refresh_island(app);
      return;
    case K::OpenLink:
      open_web(app, shell, a.text);
      return;
    case K::PickModel:
      pick_model(app);
      return;
    case K::OpenPanel:
      open_panel_command(app, static_cast<PanelKind>(a.byte0), a.byte1);
      return;
    case K::RuleRow:
      // byte0 picks the part of the row: 0 toggles the rule, 1 opens it as the settings item, and
      // any other value sets option byte1.
      if (a.byte0 == 0) {
        toggle_centre_rule(app, a.index);
      } else if (a.byte0 == 1) {
        app.settings_item = SettingsTarget{SettingsTarget::Kind::Rule, static_cast<uint32_t>(a.index)};
        refresh_island(app);
      } else {
        choose_centre_option(app, a.index, a.byte1);
      }
      return;
    case K::OtherwiseRow:
      // This row has nothing to toggle, so 0 opens it and any other value sets option byte1.
      if (a.byte0 == 0) {
        app.settings_item = SettingsTarget{SettingsTarget::Kind::Otherwise, 0};
        refresh_island(app);
      } else {
        set_centre_otherwise(app, a.byte1);
      }
      return;
    case K::ApplyPreset:
      apply_centre_preset(app, a.byte0);
      return;
    case K::UndoCentreEdit:
      undo_centre_edit(app);
      return;
    case K::LoadRuleSet:
      load_centre_saved_set(app, a.index);
      return;
    case K::DeleteRuleSet:
      delete_centre_saved_set(app, a.index);
      return;
    case K::ToggleRoutine:
      apply_setting_value(app, 7, app.config.mood_routine ? 0.0f : 1.0f, true);
      return;
    case K::ToggleSetting:
      // Flips an on/off value, 1 to 0 and 0 to 1. The settings calls are reached only with an
      // index below kTuningItemCount.
      if (a.byte0 < kTuningItemCount)
        apply_setting_value(app, a.byte0, 1 - settings_item_value(a.byte0, app.config), true);
      return;
    case K::ResetSetting:
      if (a.byte0 < kTuningItemCount) apply_setting_value(app, a.byte0, settings_item_default(a.byte0), true);
      return;
    case K::CloseSettingsItem:
      app.settings_item.reset();
      refresh_island(app);
      return;
    case K::AskAssistant:
      enter_unless_on(app, InputMode::CentreRequest);
      return;
    case K::SaveRuleSet:
      enter_input_mode(app, InputMode::SetName);
      return;
    case K::OpenTuning:
      app.settings_item = SettingsTarget{SettingsTarget::Kind::Tuning, 0};
      refresh_island(app);
      return;
    case K::DragSetting:
      return;  // a slider acts on press, drag and release, never on a click

    case K::RequestQuiz:
      return request_material_quiz(app, a.index);
    // Within a mood playlist the keys step through its songs; past its ends
    // and without one the system session takes them.
    case K::PreviousSong: return step_mood_playlist(app, false);
    case K::PlayPause: return send_media_command(MediaCommand::PlayPause);
    case K::NextSong: return step_mood_playlist(app, true);
  }
}

// The shell comes from the host at each press; the other overload lets a caller pass its own.
void run_panel_action(App& app, const PanelAction& action) { run_panel_action(app, action, app.host->action_shell()); }

// Goes by the view last drawn, not by app.mode, so a click answers what was on screen even if the
// mode has changed since. Before the first frame nothing happens.
void click_island_view(App& app, Point p) {
  if (!app.frame.last_frame) return;
  switch (static_cast<IslandView::Kind>(app.frame.last_frame->view)) {
    case IslandView::Kind::Sliver:
      // A corner dock opens the island whole; elsewhere the dot under the pointer decides, and a
      // kind open_status_dot doesn't know leads home.
      if (app.dock.kind == Dock::Kind::Corner) {
        expand_island(app);
      } else {
        const auto [kind, index] = hit_test_status_dots(app, p.x, p.y);
        open_status_dot(app, kind, index);
      }
      return;
    case IslandView::Kind::ChatReady:
      open_quick_chat(app);
      return;
    case IslandView::Kind::Chat:
      if (app.input_mode == InputMode::Off) enter_input_mode(app, InputMode::QuickChat);
      return;
    case IslandView::Kind::Alert:
      open_digest_view(app, app.shown_digest_index);
      return;
    case IslandView::Kind::ReportReady:
      open_report_view(app);
      return;
    case IslandView::Kind::MaterialsReady:
      open_materials_view(app);
      return;
    default:
      return;
  }
}

}  // namespace velka
