/*
 * Builds an App in memory with a fixed clock and made-up Claude sessions, then draws one view of
 * it on a dark pill. Both entry points keep the same order: the still host clock, the fill
 * helpers, the choice the state asks for, and last the measuring and painting, which share one
 * PanelNow so that size and content agree. The "card" state leaves that path and calls the card
 * painter directly. Ages and reset times are offsets from two constants, one wall-clock and one
 * monotonic, so they come out the same on each run.
 */
#include "snapshot/claude_samples.h"

#include <chrono>
#include <functional>

#include "app/app.h"
#include "base/time.h"
#include "panels/claude_panel.h"
#include "panels/panel_dispatch.h"
#include "panels/usage_tab.h"
#include "panels/view_size.h"

namespace velka {

namespace {

using namespace std::chrono_literals;

constexpr int64_t kSampleNow = 1'781'013'600;  // 2026-06-09T14:00:00Z
// Starting 1000 hours after the clock's epoch leaves room to subtract ages such as 7 min 12 s and
// still land after the epoch.
const Instant kSampleMono = Instant{} + std::chrono::hours(1000);

// The callback runs after the fill, with (0, 0) at the pill's top left corner, 10 units in from
// the canvas origin.
void paint_on_pill(Canvas& c, float w, float h, const std::function<void()>& paint) {
  c.clear({0.16f, 0.20f, 0.26f, 1});
  SavedTransform saved(c);
  c.set_transform(Matrix::translation(10, 10));
  c.fill_rounded_rect({0, 0, w, h}, 44, 44, Rgba{0.04f, 0.04f, 0.05f, 0.97f});
  paint();
}

void fill_session(App& app) {
  // The Claude state has a clock of its own beside the host's, so it is pinned to the same instant
  // the ages below count back from.
  app.claude.clocks.mono = [] { return kSampleMono; };
  app.claude.bridge_heard = true;
  app.claude.five_hour = {true, 83.4f, kSampleNow + 5400};
  app.claude.seven_day = {true, 41, kSampleNow + 3 * 86400};
  ClaudeSession& s = app.claude.sessions.emplace_back();
  s.id = "sess-velka";
  s.name = "velka";
  s.working = true;
  s.turn_started = kSampleMono - 7min - 12s;
  s.activity = "Editing src/panels/claude_panel.cpp";
  s.tool_kind = ToolKind::Edit;
  s.context_percent = 62;
  s.prompt =
      "<system-reminder>hidden</system-reminder>Draw the watch windows and make the sections stack so they "
      "never overlap, then run the tests";
  s.recent = {{"Read claude_state.h", kSampleMono - 95s, ToolKind::Read},
              {"rg \"claude_panel_height\"", kSampleMono - 40s, ToolKind::Search},
              {"ninja -C build/native", kSampleMono - 12s, ToolKind::Build},
              {"Editing src/panels/claude_panel.cpp", kSampleMono - 2s, ToolKind::Edit}};
  const char* todos[][2] = {{"Read the session state", "completed"},
                            {"Write the panel painter", "completed"},
                            {"Stack the sections", "in_progress"},
                            {"Add the height property test", "pending"},
                            {"Look at the snapshots", "pending"}};
  for (auto& t : todos) s.todos.todos.push_back({t[0], t[1], std::string("Stacking the sections")});
  // Both counts are set by hand and must follow the list above: two "completed" out of five.
  s.todos.done = 2;
  s.todos.total = 5;
  SubAgent a;
  a.id = "agent-1";
  a.kind = "Explore";
  a.description = "Find every caller of the old height rule";
  a.model = "claude-haiku-4-5";
  a.started_at = kSampleMono - 48s;
  a.tool_count = 6;
  a.recent = {{"Grep view_size.cpp", kSampleMono - 20s, ToolKind::Search},
              {"Read panel_dispatch.cpp", kSampleMono - 3s, ToolKind::Read}};
  s.agents.push_back(a);
  // push_back copied the first agent, so the same object can be reshaped into a finished one that
  // ran for 3 minutes. Fields not assigned again carry over, here the model and the tool count of
  // 6.
  a.id = "agent-2";
  a.kind = "Plan";
  a.description = "Sketch the snap rules";
  a.started_at = kSampleMono - 4min;
  a.ended_at = kSampleMono - 1min;
  a.recent.clear();
  s.agents.push_back(a);
}

void fill_usage(App& app) {
  usage::UsageSummary& u = app.claude.usage;
  const int64_t today = days_from_civil(2026, 6, 9);
  // For 9 June 2026 today is 20613, and (20613 + 3) % 7 = 1, so monday is 20612, 8 June. The loop
  // then starts on a Monday 13 weeks earlier and adds 93 days.
  int64_t monday = today - ((today + 3) % 7);  // 1970-01-05 was a Monday
  uint64_t seed = 7;
  for (int64_t d = monday - 91; d <= today; ++d) {
    // Unsigned overflow wraps, so this generator gives the same days on each run. The top four
    // bits decide use: 12 of their 16 values count as a used day.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const bool used = (seed >> 60) % 4 != 0;
    const uint64_t tokens = used ? ((seed >> 20) % 9000000) + 40000 : 0;
    u.recent_days.push_back({usage::UsageDate::from_serial(d), tokens, static_cast<double>(tokens) / 250000.0,
                             used ? (seed >> 40) % 120 + 1 : 0});
  }
  // Only hours before the sample's 14:00 are filled: hour 8 gives 0.4 * (56 % 5 + 1) = 0.8 and
  // hour 12 gives 2.0.
  for (int h = 0; h < 14; ++h) u.today_hours[h] = h < 8 ? 0 : 0.4 * ((h * 7) % 5 + 1);
  u.today_cost = 9.6;
  u.today_tokens = 2'480'000;
  u.today_messages = 164;
  u.biggest_day = usage::BiggestDay{usage::UsageDate{2026, 5, 12}, 8'912'000, 35.65};
  u.streak = 6;
  u.longest_streak = 19;
  // The last sample repeats the 83.4 of five_hour. A rise of 13.4 points in 30 minutes would reach
  // 100 about 37 minutes later, ahead of the reset 90 minutes away.
  app.claude.pace_samples = {{kSampleNow - 1800, 70}, {kSampleNow - 1200, 74}, {kSampleNow - 600, 79},
                             {kSampleNow, 83.4f}};
}

}  // namespace

void paint_claude_sample(Canvas& canvas, float, float, std::string_view state) {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  if (state != "empty") fill_session(app);
  if (state == "session") app.session_view = true;
  if (state == "subagent") app.selected_subagent = "agent-1";
  if (state == "card") {
    // front() needs a session, which fill_session has added for any state but "empty".
    const ClaudeSession& s = app.claude.sessions.front();
    ClaudePanelInputs in;
    in.bridge_seen = true;
    in.five_hour = app.claude.five_hour.percent_used;
    in.width = 400;
    in.in_watch_window = true;
    in.now = kSampleMono;
    const float h = claude_panel_height(canvas, s, 400);
    paint_on_pill(canvas, 400, h, [&] { paint_claude_expanded(canvas, s, in); });
    return;
  }
  IslandView v;
  v.kind = IslandView::Kind::ClaudeExpanded;
  const PanelNow now = panel_now(app);
  const ViewSize size = island_view_size(canvas, app, v, now);
  paint_on_pill(canvas, size.width, size.height, [&] { paint_island_panel(canvas, app, v, size.width, size.height, now); });
}

void paint_usage_sample(Canvas& canvas, float, float, std::string_view state) {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  if (state != "none") {
    fill_session(app);
    fill_usage(app);
    ClaudeSession idle;
    idle.id = "sess-api";
    idle.name = "brimcott-api";
    app.claude.sessions.push_back(idle);
  }
  // The date is packed as year, month, day and names the same 12 May as biggest_day, inside the
  // range that fill_usage generates.
  if (state == "day") app.usage_day = 20260512;
  IslandView v;
  v.kind = IslandView::Kind::Shelf;
  v.tab = ShelfTab::Claude;
  const PanelNow now = panel_now(app);
  const ViewSize size = island_view_size(canvas, app, v, now);
  paint_on_pill(canvas, size.width, size.height, [&] { paint_island_panel(canvas, app, v, size.width, size.height, now); });
}

}  // namespace velka
