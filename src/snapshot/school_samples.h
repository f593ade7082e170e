#pragma once
// Sample Apps for the school views, each on the island's dark pill at the
// size the view would have.

#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// state: "" (a quiet line), "alert" (an important message), "assignment" (not handed in),
// "ask" (four minutes left, WeChat logged out), "urgent" (two of three),
// "digest" (three chats, earlier entries), "report" (view groups with
// files), "report-plain" (the plain lists), "materials" (a finished search
// with one file fetched, one failed), "review" (before a request) or
// "searching".
void paint_school_sample(Canvas& canvas, float width, float height, std::string_view state);

}  // namespace velka
