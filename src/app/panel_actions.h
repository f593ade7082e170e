#pragma once
// What a click on a panel's target does to the App, and what a click on a
// view does when it hits no target. Runs on the interface thread with the
// App in exclusive use.

#include <functional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "island/panel_action.h"

namespace velka {

// An address that a service, a feed, an answer or a setting supplied
// reaches the shell only when is_web_address (app/digest_events.h) holds:
// http or https in any letter case, with a host. Mail, file, script and
// application schemes are refused.

void run_panel_action(App& app, const PanelAction& action, const ActionShell& shell);
// With the host's shell (IslandHost::action_shell).
void run_panel_action(App& app, const PanelAction& action);

// The click on the view painted last when it hit no region.
void click_island_view(App& app, Point p);

// The newest 50 switched-off warnings, as warnings-off.json holds them.
inline constexpr size_t kWarningsOffKept = 50;
std::string warnings_off_json(const std::vector<std::string>& keys);

}  // namespace velka
