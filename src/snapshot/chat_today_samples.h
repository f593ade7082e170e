#pragma once
// Sample Apps for the quick-chat panel, the model picker, the ready
// notices, the focus view and the Today tab, each on the island's dark pill
// at the size the view would have.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// state: "" (a streamed answer with markdown and math), "streaming"
// (searching the web, Stop), "error", "empty" (the input alone) or
// "typing" (a long question in the input, selected).
void paint_chat_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "" (every model, one highlighted), "filter" (a filter), "none"
// (nothing matches), "loading" (before the list).
void paint_picker_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "chat", "chat-error", "report", "materials".
void paint_notice_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "" (a session under way), "over" (past its end).
void paint_focus_sample(Canvas& canvas, float width, float height, std::string_view state);
// The expanded now-playing view. state: "" (cover, progress and lyrics,
// playing), "paused" or "bare" (no cover, no lyrics).
void paint_media_sample(Canvas& canvas, float width, float height, std::string_view state);
// state: "" (report, a warning, blocks with one pending, tasks, tests),
// "empty" (nothing planned), "notice" (a refused mark), "adding" (the
// add-a-task field).
void paint_today_sample(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
