#include "panels/today_rows.h"

#include <algorithm>

#include "daytext/daytext.h"
#include "panels/home_rows.h"

namespace velka {

TodayRows build_today_rows(const App& app, const PanelNow& now) {
  std::vector<TodayRow> list;
  if (app.report && is_local_today(app.report->date, now.unix_seconds)) list.push_back({TodayRow::ReportRow, 0});
  for (uint64_t i : unsubmitted_warnings(app, now.unix_seconds)) list.push_back({TodayRow::WarningRow, i});

  // Where the blocks would be: why there are none, or why they are old.
  if (app.plan_failure) list.push_back({TodayRow::PlanNoticeRow, 0});
  // Open blocks, open tasks, then the done ones.
  std::vector<TodayRow> items;
  for (bool done : {false, true}) {
    if (app.plan)
      for (size_t i = 0; i < app.plan->size(); ++i)
        if ((*app.plan)[i].done == done) items.push_back({TodayRow::BlockRow, i});
    if (app.today)
      for (size_t i = 0; i < app.today->tasks.size(); ++i)
        if (app.today->tasks[i].done == done) items.push_back({TodayRow::TaskRow, i});
  }
  if (items.empty() && !app.plan_failure) list.push_back({TodayRow::EmptyRow, 0});
  if (items.size() > kTodayItemsShown) items.resize(kTodayItemsShown);
  if (app.block_notice) {
    // Below the row it was pressed on; where the plan's rows begin when
    // that row is gone (a block the refetched plan no longer holds).
    const App::TodayNotice& notice = *app.block_notice;
    const auto pressed = std::ranges::find_if(items, [&](const TodayRow& row) {
      if (notice.block_key)
        return row.kind == TodayRow::BlockRow && (*app.plan)[row.payload].key == *notice.block_key;
      return row.kind == TodayRow::TaskRow && row.payload == notice.task;
    });
    items.insert(pressed == items.end() ? items.begin() : pressed + 1, {TodayRow::PressNoticeRow, 0});
  }
  list.insert(list.end(), items.begin(), items.end());

  if (app.report) {
    const size_t tests = school_items_due_from(*app.report, now.local).size();
    for (size_t i = 0; i < tests && i < kTodayTestsShown; ++i) list.push_back({TodayRow::TestRow, i});
  }
  list.push_back({TodayRow::ReviewRow, 0});

  TodayRows out;
  float y = 0;
  bool gap = false;
  for (const TodayRow& row : list) {
    if (!gap && below_today_divider(row.kind)) {
      y += 10;
      gap = true;
    }
    out.rows.push_back({row, y});
    y += row.kind == TodayRow::ReportRow ? 60 : 30;
  }
  out.height = y;
  return out;
}

std::string plan_notice_text(const App& app) {
  if (!app.plan_failure) return {};
  std::string text = plan_failure_text(*app.plan_failure);
  if (app.plan && !app.plan->empty() && app.plan_read_at)
    text += " The plan below is from " + format_time("%H:%M", *app.plan_read_at) + ".";
  return text;
}

}  // namespace velka
