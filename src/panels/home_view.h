#pragma once
// Home: today's date, the plan limits at a glance and one row per HomeRow.

#include <string_view>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"
#include "panels/panel_now.h"

namespace velka {

std::vector<HitRegion> paint_home_view(Canvas& c, const App& app, float W, const PanelNow& now);

// The text layout most rows share: the title (13, weight 600) from x 52,
// the detail in grey after it when more than 40 units remain, and the
// trailing text at the right end, inset from it by `inset`; a trailing text
// that ticks (a countdown) is drawn a character at a time; a detail that is
// a session's activity keeps the name of a file it names.
void paint_home_row_text(Canvas& c, float y, float W, std::string_view title, std::string_view detail,
                         std::string_view trailing, const Rgba& trailing_colour, float inset,
                         bool trailing_ticks = false, bool activity_detail = false);

// "{}:{:02} left" until the ask expires, "lapsing" after; none when the
// expiry does not read as a time.
std::string ask_time_left(std::string_view expires_at, int64_t now_unix_millis);

// A focus session's time left: "h:mm:ss" from an hour on, else "m:ss".
std::string focus_time_left_text(uint64_t seconds_left);

}  // namespace velka
