// The Claude session panel: the prompt's clean text, the to-do window, the
// recent rows, the sections stacked without overlap at the height the panel
// reports, and the Claude view's three forms with their click targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/claude_panel.h"
#include "panels/home_view.h"
#include "panels/view_size.h"
#include "panels/views.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using K = PanelAction::Kind;

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CleanPrompt, Table) {
  const std::string a149 = repeat("a", 149);
  const std::string e149 = repeat("é", 149);
  struct Case {
    std::string prompt;
    std::string shown;
  } cases[] = {
      {"fix the bug", "“fix the bug”"},
      {"  two\n\n  lines\t here ", "“two lines here”"},
      {"before <system-reminder>secret\nstuff</system-reminder> after", "“before after”"},
      {"<system-reminder>a</system-reminder>x<system-reminder>b</system-reminder>", "“x”"},
      {"keep </system-reminder> odd <system-reminder> order", "“keep odd order”"},
      {"one<br>two", "“one two”"},
      {"a <the phrase stays> b", "“a <the phrase stays> b”"},
      {"<span class=\"x\">word</span>", "“word”"},
      {"x < y and 3<4", "“x < y and 3<4”"},
      {"open <tag never closes", "“open <tag never closes”"},
      {"<command-name>review</command-name><command-args>  notes.md  </command-args>", "/review notes.md"},
      {"<command-name>/clear</command-name>", "/clear"},
      {"<local-command-stdout>done ok</local-command-stdout>", "Command output: done ok"},
      {"<task-notification><summary>Build passed</summary></task-notification>", "Background task: Build passed"},
      {"<task-notification><status>failed</status></task-notification>", "A background task failed"},
      {"<task-notification></task-notification>", "A background task finished"},
      {repeat("a", 150), "“" + repeat("a", 150) + "”"},
      {repeat("a", 151), "“" + a149 + "…”"},
      {repeat("a", 200), "“" + a149 + "…”"},
      // Code points, not bytes: 151 two-byte characters are cut to 149.
      {repeat("é", 151), "“" + e149 + "…”"},
      {repeat("é", 150), "“" + repeat("é", 150) + "”"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_prompt_text(c.prompt).value_or("<none>"), c.shown) << c.prompt;
}

TEST(CleanPrompt, LaidOutAtThePanelsWidth) {
  RecordingCanvas canvas;
  ClaudeSession s;
  EXPECT_FALSE(clean_prompt_for_display(canvas, s, 400));
  s.prompt = repeat("word ", 28);
  auto narrow = clean_prompt_for_display(canvas, s, 300);
  auto wide = clean_prompt_for_display(canvas, s, 500);
  ASSERT_TRUE(narrow && wide);
  EXPECT_GT((*narrow)->metrics()->height, (*wide)->metrics()->height);
  // The height the panel reports follows the width it is drawn at.
  EXPECT_EQ(claude_panel_height(canvas, s, 300) - claude_panel_height(canvas, s, 500),
            (*narrow)->metrics()->height - (*wide)->metrics()->height);
}

std::vector<Todo> todos(size_t all, size_t completed) {
  std::vector<Todo> out;
  for (size_t i = 0; i < all; ++i)
    out.push_back({"task " + std::to_string(i), i < completed ? "completed" : "pending", std::nullopt});
  return out;
}

TEST(TodoWindow, Table) {
  struct Case {
    size_t all, completed;
    TodoWindow want;
    std::string line;
  } cases[] = {
      {0, 0, {0, 0, 0, 0}, ""},
      {6, 6, {0, 6, 0, 0}, ""},
      {10, 3, {2, 6, 2, 2}, "2 done above · 2 more"},
      {9, 5, {3, 6, 3, 0}, "3 done above"},
      {9, 0, {0, 6, 0, 3}, "3 more"},
      {7, 1, {0, 6, 0, 1}, "1 more"},
      {12, 12, {6, 6, 6, 0}, "6 done above"},
  };
  for (const Case& c : cases) {
    const TodoWindow w = todo_window(todos(c.all, c.completed));
    EXPECT_EQ(w, c.want) << c.all << "/" << c.completed;
    EXPECT_EQ(todo_hidden_line(w), c.line);
  }
}

TEST(RecentAge, Table) {
  const std::pair<int64_t, std::string> cases[] = {
      {0, "now"}, {4, "now"}, {5, "5s"}, {59, "59s"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {7300, "2h"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(recent_age_text(s), text) << s;
}

TEST(ThinkingWords, WrapAtTwentyFour) {
  EXPECT_EQ(thinking_word(0), "Pondering");
  EXPECT_EQ(thinking_word(23), "Connecting the dots");
  EXPECT_EQ(thinking_word(24), "Pondering");
  ClaudeSession s;
  s.word_index = 25;
  EXPECT_EQ(session_activity_line(s, false), "Working…");
  EXPECT_EQ(session_activity_line(s, true), "Mulling it over…");
  s.activity = "Reading main.cpp";
  EXPECT_EQ(session_activity_line(s, true), "Reading main.cpp");
}

// A path gives up its leading folders to "…" until the text fits, so the
// file's name stays, and a name that still does not fit gives up its middle,
// keeping its start and its end with the extension; nothing else is
// touched. Fixed metrics: 6 a character at size 12.
TEST(FitActivity, Table) {
  const std::string win = "Editing C:\\work\\velka-site\\src\\parser\\tokenizer.rs";
  const std::string nested = "Editing C:\\work\\velka\\src\\tokenizer_nested_templates.rs";
  struct Case {
    std::string text;
    float width;
    std::string shown;
  } cases[] = {
      {win, 400, win},
      {win, 200, "Editing …\\src\\parser\\tokenizer.rs"},
      {win, 132, "Editing …\\tokenizer.rs"},
      {win, 131, "Editing …\\token…er.rs"},  // not even the name alone fits: its middle goes
      {nested, 240, "Editing …\\tokenizer_nested_templates.rs"},
      {nested, 200, "Editing …\\tokenizer_n…emplates.rs"},
      {nested, 84, "Editing …\\….rs"},  // the narrowest that still says which kind of file
      {"Reading /home/me/a_very_long_file_name_without_an_extension", 150,
       "Reading …/a_very_…tension"},  // no extension: the end takes half all the same
      {"Editing src/parser_of_everything_at_once/", 144, "Editing …/parser…t_once/"},
      {"Editing C:\\ü\\ääääääääääää.md", 90, "Editing …\\ä….md"},  // cut between whole characters
      {"Reading /home/me/projects/velka/README.md", 150, "Reading …/velka/README.md"},
      {"Writing \\\\server\\share\\docs\\plan.md", 132, "Writing …\\docs\\plan.md"},
      {"Editing src/parser/", 102, "Editing …/parser/"},  // a trailing separator stays with its folder
      {"2 subagents running · Reading C:\\a\\b\\c\\d.rs", 228, "2 subagents running · Reading …\\c\\d.rs"},
      {"Reading https://example.org/a/very/long/path/page.html", 60,
       "Reading https://example.org/a/very/long/path/page.html"},
      {"Reading tokenizer_of_everything.rs", 60, "Reading tokenizer_of_everything.rs"},
      {"Looking around the files", 60, "Looking around the files"},
  };
  RecordingCanvas canvas;
  for (const Case& c : cases) EXPECT_EQ(fit_activity(canvas, c.text, c.width, text_style(12)), c.shown) << c.text;
}

TEST(PromptQuoted, AsksText) {
  Ask ask;
  EXPECT_FALSE(session_prompt_quoted(ask));
  ask.text = " \n\t ";
  EXPECT_FALSE(session_prompt_quoted(ask));
  ask.text = "  which\n file   ?";
  EXPECT_EQ(session_prompt_quoted(ask), "“which file ?”");
}

RectF op_bounds(const DrawOp& op) {
  if (op.kind == DrawOp::Kind::DrawText)  // a wrapping layout's box is as high as it may grow
    return op.wrap ? RectF{op.text_box.x, op.text_box.y, op.text_box.w, op.text_metrics.height} : op.text_box;
  if (op.kind == DrawOp::Kind::DrawLine)
    return {std::min(op.p0.x, op.p1.x), std::min(op.p0.y, op.p1.y), std::fabs(op.p1.x - op.p0.x),
            std::fabs(op.p1.y - op.p0.y)};
  RectF r = geometry_bounds(op.shape);
  if (op.is_stroke()) r = r.inflated(op.stroke_width / 2);
  return r;
}

// A session with the given parts, its instants on the fixed steady clock.
ClaudeSession make_session(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  ClaudeSession s;
  s.id = "s" + std::to_string(pick(1000));
  s.name = "velka";
  s.working = pick(4) != 0;
  if (s.working) s.turn_started = test::kMono - std::chrono::seconds(pick(5000));
  if (pick(3)) {
    s.activity = "Editing src/main.cpp";
    s.tool_kind = static_cast<ToolKind>(pick(kToolKindCount));
  }
  if (pick(3)) s.prompt = repeat("please look at this ", static_cast<size_t>(pick(12)));
  const int n_todos = pick(3) ? pick(12) : 0;
  for (int i = 0; i < n_todos; ++i)
    s.todos.todos.push_back({"task", pick(3) == 0 ? "completed" : pick(2) ? "in_progress" : "pending", "Doing it"});
  const int n_recent = pick(5);
  for (int i = 0; i < n_recent; ++i)
    s.recent.push_back({"Read file", test::kMono - std::chrono::seconds(pick(8000)), static_cast<ToolKind>(pick(20))});
  const int n_agents = pick(3) ? pick(6) : 0;
  for (int i = 0; i < n_agents; ++i) {
    SubAgent a;
    a.id = "a" + std::to_string(i);
    a.kind = "Explore";
    a.description = "Find the callers";
    a.started_at = test::kMono - std::chrono::seconds(pick(4000));
    if (pick(2)) a.ended_at = test::kMono;
    s.agents.push_back(a);
  }
  if (pick(2)) s.context_percent = static_cast<float>(pick(100));
  return s;
}

TEST(ClaudePanel, SectionsStackAndTheHeightIsWhereThePaintEnds) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 400; ++round) {
    const ClaudeSession s = make_session(rng);
    ClaudePanelInputs in;
    in.width = round % 2 ? 400 : 352;
    in.in_watch_window = round % 3 == 0;
    in.now = test::kMono;
    if (round % 4) in.five_hour = static_cast<float>(round % 100);
    RecordingCanvas canvas;
    paint_claude_expanded(canvas, s, in);
    const float height = claude_panel_height(canvas, s, in.width);

    float lowest = 0;
    for (const DrawOp& op : canvas.ops()) lowest = std::max(lowest, op_bounds(op).bottom());
    ASSERT_EQ(lowest + 22, height) << "round " << round;

    // Painting goes section by section; each section (its label, or the
    // footer's first meter or button) starts below all the earlier ones.
    float done_bottom = 0, section_bottom = 0;
    bool in_footer = false;
    for (const DrawOp& op : canvas.ops()) {
      const RectF b = op_bounds(op);
      const bool label = op.kind == DrawOp::Kind::DrawText &&
                         (op.text == "TO-DO" || op.text == "RECENT" || op.text == "SUBAGENTS");
      const bool footer = (op.kind == DrawOp::Kind::DrawText && (op.text == "5-hour" || op.text == "Context")) ||
                          (op.kind == DrawOp::Kind::FillRoundedRect && b.h == 30);
      if (label || (footer && !in_footer)) {
        done_bottom = std::max(done_bottom, section_bottom);
        section_bottom = 0;
        ASSERT_GE(b.y, done_bottom) << "round " << round << " at " << op.text;
        in_footer = footer;
      }
      section_bottom = std::max(section_bottom, b.bottom());
    }
  }
}

ClaudeSession busy_session(std::string id) {
  ClaudeSession s;
  s.id = std::move(id);
  s.name = "velka";
  s.working = true;
  s.turn_started = test::kMono - 75s;
  return s;
}

TEST(ClaudePanel, HeaderFooterAndTargets) {
  ClaudeSession s = busy_session("s1");
  s.context_percent = 81.4f;
  for (int i = 0; i < 5; ++i) {
    SubAgent a;
    a.id = "agent-" + std::to_string(i);
    a.kind = "Kind" + std::to_string(i);
    a.started_at = test::kMono - 10s;
    if (i == 1) a.ended_at = test::kMono;
    s.agents.push_back(a);
  }
  ClaudePanelInputs in;
  in.width = 400;
  in.now = test::kMono;
  in.five_hour = 95;
  in.bridge_seen = true;
  RecordingCanvas canvas;
  const auto regions = paint_claude_expanded(canvas, s, in);
  EXPECT_NE(canvas.find_text("1:15"), nullptr);
  EXPECT_NE(canvas.find_text("Pondering…"), nullptr);
  EXPECT_NE(canvas.find_text("4 running"), nullptr);  // all running ones, not only the three drawn
  EXPECT_EQ(canvas.find_text("Kind3"), nullptr);
  const DrawOp* five = canvas.find_text("95%");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->brush.colour, rgb8(255, 69, 58));
  const DrawOp* context = canvas.find_text("81%");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->brush.colour, rgb8(255, 159, 10));

  // The button first, the rows from the last to the first, the header last;
  // each row's target carries the subagent drawn in it.
  ASSERT_EQ(regions.size(), 5u);
  EXPECT_EQ(regions[0].action, PanelAction::with_text(K::PopOutSession, "s1"));
  for (size_t r = 1; r <= 3; ++r) {
    const HitRegion& row = regions[4 - r];
    EXPECT_EQ(row.action.kind, K::SelectSubagent);
    const DrawOp* name = canvas.find_text("Kind" + std::to_string(r - 1));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(row.rect.contains({200, name->text_box.y + 13}));
    EXPECT_EQ(row.action.text, "agent-" + std::to_string(r - 1));
  }
  EXPECT_EQ(regions[4].action.kind, K::CloseSessionView);

  in.in_watch_window = true;
  canvas.reset();
  const auto watch = paint_claude_expanded(canvas, s, in);
  ASSERT_EQ(watch.size(), 2u);
  EXPECT_EQ(watch[0].action.kind, K::CloseWatch);
  EXPECT_EQ(watch[1].action.kind, K::ShrinkWatch);
  EXPECT_NE(canvas.find_text("Close"), nullptr);

  s.working = false;
  canvas.reset();
  paint_claude_expanded(canvas, s, in);
  EXPECT_NE(canvas.find_text("Waiting for you"), nullptr);
  EXPECT_NE(canvas.find_text("idle"), nullptr);
}

TEST(ClaudePanel, NoPromptStartsTheTodosAt64) {
  ClaudeSession s = busy_session("s1");
  s.todos.todos = todos(10, 3);
  RecordingCanvas canvas;
  ClaudePanelInputs in;
  in.now = test::kMono;
  paint_claude_expanded(canvas, s, in);
  const DrawOp* label = canvas.find_text("TO-DO");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text_box.y, 64 + 18);
  EXPECT_NE(canvas.find_text("2 done above · 2 more"), nullptr);
  EXPECT_NE(canvas.find_text("3 of 10"), nullptr);
  EXPECT_NE(canvas.find_text("task 2"), nullptr);  // the last finished one stays in view
  EXPECT_EQ(canvas.find_text("task 1"), nullptr);
  EXPECT_EQ(canvas.find_text("task 9"), nullptr);
}

// The Claude view as the dispatcher calls it.
struct ClaudeView : ::testing::Test {
  App app;
  void SetUp() override {
    test::use_still_clock(app);
    app.claude.clocks.mono = [] { return test::kMono; };
  }
  std::vector<HitRegion> paint(RecordingCanvas& canvas) {
    const ViewSize size = island_view_size(canvas, app, test::view_of(IslandView::Kind::ClaudeExpanded), test::fixed_now());
    return paint_claude_expanded(canvas, app, size.width, size.height);
  }
};

TEST_F(ClaudeView, OverviewWithoutSession) {
  RecordingCanvas canvas;
  const auto regions = paint(canvas);
  EXPECT_NE(canvas.find_text("Claude"), nullptr);
  EXPECT_NE(canvas.find_text("Working…"), nullptr);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].action.kind, K::OpenSessionView);
  EXPECT_EQ(regions[1].action.kind, K::FocusSessionTerminal);

  app.claude.five_hour = {true, 79.5f, std::nullopt};
  canvas.reset();
  const auto with_meter = paint(canvas);
  EXPECT_NE(canvas.find_text("80%"), nullptr);
  ASSERT_EQ(with_meter.size(), 3u);
  EXPECT_EQ(with_meter[2].action, PanelAction::bytes(K::ShowMode, 0));
  EXPECT_EQ(island_view_size(canvas, app, test::view_of(IslandView::Kind::ClaudeExpanded), test::fixed_now()).height,
            114);
}

TEST_F(ClaudeView, OverviewRowsSelectTheSubagentDrawnInThem) {
  ClaudeSession s = busy_session("s1");
  s.todos = {todos(4, 1), std::nullopt, 1, 4};
  for (int i = 0; i < 5; ++i) {
    SubAgent a;
    a.id = "agent-" + std::to_string(i);
    a.kind = "Kind" + std::to_string(i);
    a.description = "Desc" + std::to_string(i);
    a.started_at = test::kMono - std::chrono::seconds(5 + i);
    s.agents.push_back(a);
  }
  s.pid = 4242;  // its terminal is known
  app.claude.sessions.push_back(busy_session("s0"));
  app.claude.sessions.push_back(s);
  app.selected_session = "s1";
  RecordingCanvas canvas;
  const auto regions = paint(canvas);
  EXPECT_NE(canvas.find_text("5 subagents running · Working…"), nullptr);
  EXPECT_NE(canvas.find_text("1/4"), nullptr);
  EXPECT_EQ(canvas.find_text("Kind3"), nullptr);
  size_t selects = 0;
  for (const HitRegion& r : regions) {
    if (r.action.kind != K::SelectSubagent) continue;
    ++selects;
    const std::string n = r.action.text.substr(6);
    const DrawOp* name = canvas.find_text("Kind" + n);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(r.rect.contains({100, name->text_box.y + 11})) << n;
    EXPECT_EQ(hit_test(regions, {100, name->text_box.y + 11})->action.text, "agent-" + n);
  }
  EXPECT_EQ(selects, 3u);
  // The band from 44 to 66 opens the session view before the header's target.
  EXPECT_EQ(hit_test(regions, {200, 50})->action.kind, K::OpenSessionView);
  EXPECT_EQ(hit_test(regions, {200, 20})->action.kind, K::FocusSessionTerminal);
}

TEST_F(ClaudeView, SubagentDetail) {
  ClaudeSession s = busy_session("s1");
  SubAgent a;
  a.id = "a1";
  a.kind = "Explore";
  a.model = "claude-claude-haiku-4";
  a.background = true;
  a.started_at = test::kMono - 20s;
  s.agents.push_back(a);
  app.claude.sessions.push_back(s);
  app.selected_subagent = "a1";
  RecordingCanvas canvas;
  auto regions = paint(canvas);
  const DrawOp* parts = canvas.find_text("Explore · haiku-4 · background");
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->text_box.x, 46);  // no current tool while the flag is off
  EXPECT_NE(canvas.find_text("No tool calls yet"), nullptr);
  EXPECT_NE(canvas.find_text("0:20"), nullptr);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].action.kind, K::ClearSubagent);

  app.claude.sessions[0].agents[0].ended_at = test::kMono - 5s;
  app.claude.sessions[0].agents[0].tool_count = 3;
  canvas.reset();
  paint(canvas);
  const DrawOp* done = canvas.find_text("done");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->brush.colour, (Rgba{0.188235f, 0.819608f, 0.345098f, 1.0f}));
  EXPECT_NE(canvas.find_text("3 tool calls · took 0:15"), nullptr);

  // One that failed says so where "done" stood, and in the overview's row.
  app.claude.sessions[0].agents[0].failed = true;
  canvas.reset();
  paint(canvas);
  const DrawOp* failed = canvas.find_text("failed");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->brush.colour, rgb8(255, 69, 58));
  EXPECT_EQ(canvas.find_text("done"), nullptr);
  const auto rows = build_subagent_rows(app);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].elapsed, "failed");
  EXPECT_EQ(rows[0].colour, rgb8(255, 69, 58));

  // After the turn, Home's row and the Claude tab say how many failed.
  app.claude.sessions[0].working = false;
  app.last_notice = TurnNotice{"velka", 90s, std::nullopt, 2};
  canvas.reset();
  paint_home_view(canvas, app, 380, test::fixed_now());
  EXPECT_NE(canvas.find_text("finished in 1m · 2 subagents failed"), nullptr);
}

TEST_F(ClaudeView, SessionViewIsThePanelAtItsHeight) {
  ClaudeSession s = busy_session("s1");
  s.prompt = "hello there";
  s.todos.todos = todos(3, 1);
  app.claude.sessions.push_back(s);
  app.session_view = true;
  RecordingCanvas canvas;
  const ViewSize size = island_view_size(canvas, app, test::view_of(IslandView::Kind::ClaudeExpanded), test::fixed_now());
  EXPECT_EQ(size.width, 400);
  EXPECT_EQ(size.height, claude_panel_height(canvas, s, 400));
  const auto regions = paint(canvas);
  EXPECT_NE(canvas.find_text("“hello there”"), nullptr);
  EXPECT_EQ(regions.front().action, PanelAction::with_text(K::PopOutSession, "s1"));
  EXPECT_EQ(regions.back().action.kind, K::CloseSessionView);
}

// The overview says that its session has a page (a chevron at the end of
// the activity line) and its obvious targets lead there: the to-do ring
// always, the header when no terminal is known to bring forward (a session
// heard only through the bridge), the activity band as before.
TEST_F(ClaudeView, TheOverviewLeadsToTheSessionsPage) {
  ClaudeSession s = busy_session("s1");
  s.todos = {todos(4, 1), std::nullopt, 1, 4};
  app.claude.sessions.push_back(s);
  RecordingCanvas canvas;
  auto regions = paint(canvas);
  const DrawOp* chevron = nullptr;
  for (const DrawOp& op : canvas.ops())
    if (op.kind == DrawOp::Kind::DrawText && op.text == "\uE76C") chevron = &op;
  ASSERT_NE(chevron, nullptr);
  const RectF band{0, 44, 380, 22};
  EXPECT_TRUE(band.contains({chevron->text_box.x + chevron->text_box.w / 2, chevron->text_box.y + chevron->text_box.h / 2}));
  const DrawOp* count = canvas.find_text("1/4");
  ASSERT_NE(count, nullptr);
  const Point name{100, 33}, ring{count->text_box.x - 11, 33}, on_count{count->text_box.x + 4, 33};
  for (Point p : {name, ring, on_count}) EXPECT_EQ(hit_test(regions, p)->action.kind, K::OpenSessionView) << p.x;
  EXPECT_EQ(hit_test(regions, {200, 55})->action.kind, K::OpenSessionView);

  app.claude.sessions[0].pid = 4242;
  canvas.reset();
  regions = paint(canvas);
  EXPECT_EQ(hit_test(regions, name)->action.kind, K::FocusSessionTerminal);
  EXPECT_EQ(hit_test(regions, ring)->action.kind, K::OpenSessionView);
  EXPECT_EQ(hit_test(regions, on_count)->action.kind, K::OpenSessionView);

  // With no session there is no page to open: no chevron.
  app.claude.sessions.clear();
  canvas.reset();
  paint(canvas);
  for (const DrawOp& op : canvas.ops()) EXPECT_NE(op.text, "\uE76C");
}

// The card and the page: rows past the third are counted, a subagent that
// failed says so in red, and "Weekly" stands beside "5-hour".
TEST(ClaudePanel, MoreSubagentsAFailureAndTheWeeklyMeter) {
  ClaudeSession s = busy_session("s1");
  for (int i = 0; i < 6; ++i) {
    SubAgent a;
    a.id = "agent-" + std::to_string(i);
    a.kind = "Kind" + std::to_string(i);
    a.started_at = test::kMono - 10s;
    s.agents.push_back(a);
  }
  s.agents[1].ended_at = test::kMono;
  s.agents[1].failed = true;
  s.agents[2].ended_at = test::kMono;
  ClaudePanelInputs in;
  in.now = test::kMono;
  in.five_hour = 63;
  in.weekly = 41;
  for (bool watch : {false, true}) {
    in.in_watch_window = watch;
    RecordingCanvas canvas;
    paint_claude_expanded(canvas, s, in);
    EXPECT_NE(canvas.find_text("4 running"), nullptr);
    const DrawOp* more = canvas.find_text("3 more");
    ASSERT_NE(more, nullptr) << watch;
    const DrawOp* third = canvas.find_text("Kind2");
    ASSERT_NE(third, nullptr);
    EXPECT_GE(more->text_box.y, third->text_box.bottom());
    EXPECT_LE(more->text_box.bottom() + 70, claude_panel_height(canvas, s, in.width));
    const DrawOp* failed = canvas.find_text("failed");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->brush.colour, rgb8(255, 69, 58));
    EXPECT_NE(canvas.find_text("done"), nullptr);
    const DrawOp* weekly = canvas.find_text("Weekly");
    const DrawOp* five = canvas.find_text("5-hour");
    ASSERT_TRUE(weekly && five);
    EXPECT_GT(weekly->text_box.x, five->text_box.x);
    const DrawOp* value = canvas.find_text("41%");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->brush.colour, rgb8(100, 210, 255));
    // The footer's meters end before the button begins.
    const DrawOp* button = canvas.find_text(watch ? "Close" : "Pop out");
    ASSERT_NE(button, nullptr);
    EXPECT_LT(canvas.find_text(s.context_percent ? "Context" : "41%")->text_box.right(), button->text_box.x - 30);
  }
  // Three or fewer: no line of more.
  s.agents.resize(3);
  RecordingCanvas canvas;
  paint_claude_expanded(canvas, s, in);
  for (const DrawOp& op : canvas.ops()) EXPECT_FALSE(op.text.ends_with(" more")) << op.text;
}

// Wherever a session's activity shows, a long path keeps its file's name in
// full, at the place's own size and inside its box.
TEST_F(ClaudeView, ALongPathKeepsItsFileNameWhereverTheActivityShows) {
  const std::string path = "C:\\work\\velka-site\\src\\parser\\tokenizer.rs";
  const std::string label = "Editing " + path;
  ClaudeSession s = busy_session("s1");
  s.activity = label;
  s.tool_kind = ToolKind::Edit;
  s.recent.push_back({label, test::kMono - 2s, ToolKind::Edit});
  for (const char* id : {"a1", "a2"}) {
    SubAgent a;
    a.id = id;
    a.kind = "Explore";
    a.started_at = test::kMono - 9s;
    a.recent.push_back({label, test::kMono - 1s, ToolKind::Edit});
    s.agents.push_back(a);
  }
  app.claude.sessions.push_back(s);
  app.claude.bridge_heard = true;

  // Each text that names the file: how many, and the sizes drawn at.
  const auto check = [&](RecordingCanvas& canvas, const char* where) {
    std::vector<float> sizes;
    for (const DrawOp& op : canvas.ops()) {
      if (op.kind != DrawOp::Kind::DrawText || op.text.find("tokenizer") == std::string::npos) continue;
      sizes.push_back(op.style.size());
      EXPECT_TRUE(op.shown_text.ends_with("\\tokenizer.rs")) << where << ": " << op.shown_text;
      // Whole where it fits, else shortened from its start.
      EXPECT_TRUE(op.shown_text == label || op.shown_text.find("Editing …\\") != std::string::npos)
          << where << ": " << op.shown_text;
      EXPECT_LE(canvas.measure_text(op.shown_text, op.style), op.text_box.w) << where;
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
  };

  RecordingCanvas overview;
  paint(overview);
  EXPECT_EQ(check(overview, "overview"), (std::vector<float>{12}));  // the line's own size, not smaller
  EXPECT_NE(overview.find_text("2 subagents running · Editing …\\tokenizer.rs"), nullptr);

  app.session_view = true;  // the page: its header and its recent row
  RecordingCanvas page;
  paint(page);
  EXPECT_EQ(check(page, "page"), (std::vector<float>{13, 13}));

  app.session_view = false;
  app.selected_subagent = "a1";  // a subagent's current tool and its recent row
  RecordingCanvas detail;
  paint(detail);
  EXPECT_EQ(check(detail, "detail"), (std::vector<float>{12, 13}));

  app.selected_subagent.reset();  // Home's row
  RecordingCanvas home;
  paint_home_view(home, app, 400, test::fixed_now());
  EXPECT_EQ(check(home, "home").size(), 1u);
}

}  // namespace
}  // namespace velka
