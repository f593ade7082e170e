#pragma once
// The painters of the views the dispatcher hands over to, one each.

#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"
#include "panels/panel_now.h"

namespace velka {

std::vector<HitRegion> paint_alert_view(Canvas& c, const App& app, float W, float H, const PanelNow& now);
std::vector<HitRegion> paint_ask_view(Canvas& c, const App& app, float W, float H, const PanelNow& now);
std::vector<HitRegion> paint_urgent_view(Canvas& c, const App& app, float W, float H, const PanelNow& now);
std::vector<HitRegion> paint_digest_view(Canvas& c, const App& app, float W, float H, const PanelNow& now);
// ChatReady, ReportReady and MaterialsReady.
std::vector<HitRegion> paint_ready_notice(Canvas& c, const App& app, IslandView::Kind which, float W, float H);
std::vector<HitRegion> paint_report_view(Canvas& c, const App& app, float W, float H, const PanelNow& now);
// The line below the report's header that says it was not refreshed.
inline float report_unread_room(const App& app) { return app.digest_unread ? 20.0f : 0.0f; }
// The views with a text field hand back its caret with their targets.
Painted paint_materials_view(Canvas& c, const App& app, float W, float H, const PanelNow& now);
Painted paint_mood_view(Canvas& c, const App& app, float W, float H);
std::vector<HitRegion> paint_claude_expanded(Canvas& c, const App& app, float W, float H);
std::vector<HitRegion> paint_media_expanded(Canvas& c, const App& app, float W, float H);
std::vector<HitRegion> paint_focus_expanded(Canvas& c, const App& app, float W, float H);
Painted paint_chat_panel(Canvas& c, const App& app, float W, float H);
// The "Sound, motion & more" page.
std::vector<HitRegion> paint_settings_more_page(Canvas& c, const App& app, float W, float H);
// A tuning row's value as the page shows it ("Off", "15%", "1.00×", "450 ms").
std::string tuning_value_text(uint8_t item, float value);
// The height of the page that holds the four tiles.
inline constexpr float kSettingsMorePageHeight = 598;
// The centre rule editor for a rule or the "otherwise" row.
std::vector<HitRegion> paint_centre_rule_editor(Canvas& c, const App& app, const SettingsTarget& target, float W, float H);

// Shelf bodies, each given the body box.
std::vector<HitRegion> paint_usage_tab(Canvas& c, const App& app, const RectF& body);
Painted paint_today_tab(Canvas& c, const App& app, const RectF& body);
Painted paint_centre_settings_tab(Canvas& c, const App& app, const RectF& body);
// The settings tab's body height: the rules and the Otherwise row, the chip
// rows and the rest.
float centre_settings_tab_height(Typesetter& text, const App& app);

}  // namespace velka
