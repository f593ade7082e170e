#pragma once
// Sample Claude Code states for the snapshot tool: the Claude view in its
// three forms, a watch window's card and the usage tab.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// state: "" (the overview with subagents and meters), "session" (the
// session page with prompt, to-dos, recent activity and subagents),
// "subagent" (a running subagent's detail), "card" (the same session in a
// watch window's card) or "empty" (no session).
void paint_claude_sample(Canvas& canvas, float width, float height, std::string_view state);
// The shelf's Claude usage tab. state: "" (limits, a forecast, a heat map),
// "none" (nothing known yet) or "day" (a day picked in the heat map).
void paint_usage_sample(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
