#pragma once
// Which rows the Today tab lists and where each starts: today's report, the
// homework warnings, the plan's blocks and the note's tasks (open ones
// first, six at most), the tests ahead and the materials row. Built fresh
// from the App at every paint and size query, so the tab and its height
// always agree.

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "panels/panel_now.h"

namespace velka {

struct TodayRow {
  enum Kind : uint64_t {
    ReportRow = 0,
    WarningRow = 1,  // payload: feed entry
    BlockRow = 2,    // payload: plan block
    TaskRow = 3,     // payload: note task
    EmptyRow = 4,
    TestRow = 5,  // payload: upcoming school item
    ReviewRow = 6,
    PlanNoticeRow = 7,   // the plan could not be read: why
    PressNoticeRow = 8,  // below the row a press failed on: why
  };
  uint64_t kind = EmptyRow;
  uint64_t payload = 0;
  friend bool operator==(const TodayRow&, const TodayRow&) = default;
};

struct PlacedTodayRow {
  TodayRow row;
  float top = 0;
  friend bool operator==(const PlacedTodayRow&, const PlacedTodayRow&) = default;
};

struct TodayRows {
  std::vector<PlacedTodayRow> rows;
  float height = 0;
};

inline constexpr size_t kTodayItemsShown = 6;
inline constexpr size_t kTodayTestsShown = 3;
// Below the rows: the add-a-task and daily-note bar.
inline constexpr float kTodayBarRoom = 52;

TodayRows build_today_rows(const App& app, const PanelNow& now);

// The tests and the materials row stand apart, below a gap and a divider.
constexpr bool below_today_divider(uint64_t kind) { return kind == TodayRow::TestRow || kind == TodayRow::ReviewRow; }

// Why the plan could not be read, and how old the plan still shown is.
std::string plan_notice_text(const App& app);

}  // namespace velka
