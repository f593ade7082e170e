/*
 * Turns a command chosen in the tray menu into a change of the island's mode or a call on the
 * TrayShell. run_tray_command_on is the way in, and the helpers above it hold the steps that
 * several commands share. Commands that open a shelf tab leave the clipboard search first, because
 * leave_input_mode does not refresh and relies on the refresh that open_shelf ends with.
 */
#include "app/tray_commands.h"

#include "app/island_modes.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "app/today_app.h"
#include "app/tray_model.h"
#include "base/file_io.h"
#include "settings/config.h"
#include "appfiles/paths.h"
#include "today/today_paths.h"

namespace velka {

namespace {

// All the fields are set before the refresh, so the redraw sees the new tab together with the
// cleared settings item and usage day.
void open_shelf(App& app, uint8_t tab) {
  app.settings_item.reset();
  app.usage_day = 0;
  app.mode = shelf_mode(tab);
  app.last_shelf_tab = tab;
  refresh_island(app);
}

// Any other input mode is left as it is.
void leave_clipboard_search(App& app) {
  if (app.input_mode == InputMode::ClipboardSearch) leave_input_mode(app);
}

void open_today(App& app) {
  open_today_note(app);
  leave_clipboard_search(app);
  open_shelf(app, 1);
}

// The tray's menu is gone by then, and the island shows nothing of the
// file: the shell's own message says it.
void open_or_tell(TrayShell& shell, const std::string& path) {
  // An empty OpenFailure means the path opened, so the user is told something only on failure.
  if (const OpenFailure why = shell.open_path(path)) shell.tell(open_failure_sentence(path, *why));
}

// The live dock, the config in memory and the stored keys change together; updating only some
// would leave them disagreeing about where the island belongs.
void move_to_top(App& app, TrayShell& shell) {
  app.dock = Dock::edge(Dock::Kind::Top, 0.5f);
  app.config.dock = app.dock;
  app.config.dock_monitor.clear();
  config_set_keys({{"dock", dock_to_json_value(app.dock)}, {"dock_monitor", json::Value(std::string())}});
  shell.move_to_primary_monitor(app);
  refresh_island(app);
}

}  // namespace

void run_tray_command_on(App& app, uint8_t command, TrayShell& shell) {
  switch (command) {
    case kTrayToday: return open_today(app);
    case kTrayClipboard:
      // As Alt+V opens it, so its keys are the island's from the start.
      app.settings_item.reset();
      app.usage_day = 0;
      return open_clipboard_search(app);
    case kTrayClaudeUsage:
      leave_clipboard_search(app);
      return open_shelf(app, 0);
    case kTrayQuickChat:
      return toggle_quick_chat(app);
    case kTrayStartWithWindows: return shell.toggle_start_with_windows();
    case kTrayOpenSettingsFile: return open_or_tell(shell, path_to_utf8(roaming_app_dir() / "config.json"));
    case kTrayOpenTodayFolder: return open_or_tell(shell, today_folder_path(app.config.today_dir));
    case kTrayMoveToTop: return move_to_top(app, shell);
    case kTrayQuit: return shell.destroy_island(app);
    case kTraySettings:
      leave_clipboard_search(app);
      return open_shelf(app, 3);
    case kTrayReview: return open_materials_view(app);
    case kTrayReport:
      // Without a report to show, the command opens the Today tab instead.
      if (app.report) return open_report_view(app);
      return open_today(app);
    default: return;
  }
}

}  // namespace velka
