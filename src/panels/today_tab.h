#pragma once
// What the Today tab's rows say beside what they draw (the painter itself
// is paint_today_tab, panels/views.h).

#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/time.h"
#include "panels/panel_now.h"

namespace velka {

// A test's day against today's local date: "Today", "Tomorrow", the
// weekday within the week ahead, else "21 Dec" (also for a day gone by);
// none when the text does not begin with a "%Y-%m-%d" date.
std::optional<std::string> test_day_label(std::string_view test_date, const CivilTime& today);

// The materials row's texts by the state of the materials job.
struct ReviewRowTexts {
  std::string left;
  std::string right;  // may be empty
  Rgba right_colour;
  bool idle = false;  // the left text is dimmed
};
ReviewRowTexts review_row_texts(const App& app, const PanelNow& now);

// Whether the running materials search is the one for this test.
bool materials_search_is_for(const App& app, std::string_view subject, std::string_view topic);

}  // namespace velka
