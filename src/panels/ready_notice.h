#pragma once
// The two-line notices of something that finished while the island was
// collapsed: a chat answer, a new report, a materials search.

#include <string>
#include <string_view>

#include "app/app.h"
#include "gfx/canvas.h"

namespace velka {

struct ReadyNoticeParts {
  Rgba accent;
  char32_t glyph = 0;
  std::string title;
  Rgba title_colour;
  std::string suffix;  // after the title, in grey
  std::string detail;
  bool wide_title = false;  // the title's box takes the whole line
};

// The first text an answer shows, on one line: the first paragraph,
// heading, quote or list item, or the first line of the first code or math
// block; rules and tables are passed over.
std::string chat_answer_preview(std::string_view answer);

ReadyNoticeParts chat_ready_notice(const App& app);
ReadyNoticeParts report_ready_notice(const App& app);
ReadyNoticeParts materials_ready_notice(const App& app);

void paint_ready_notice_parts(Canvas& c, float W, const ReadyNoticeParts& notice);

}  // namespace velka
