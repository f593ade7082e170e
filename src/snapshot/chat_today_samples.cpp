/*
 * Paints the chat, model picker, notice, focus, media and Today panels from made-up app states.
 * Each painter starts from sample_app, whose clock stands still at kSampleNow, fills in the fields
 * its state needs and draws through the panels' own code. Most of them end in paint_view, which
 * measures the view and paints it on a pill; the picker works out its own height instead. Times
 * and dates in the samples are offsets from the sample clock, so pictures don't change with the
 * real time.
 */
#include "snapshot/chat_today_samples.h"

#include <chrono>

#include "app/app.h"
#include "app/quick_chat.h"
#include "base/time.h"
#include "panels/chat_panel.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"

namespace velka {

namespace {

constexpr int64_t kSampleNow = 1'781'013'600;  // 2026-06-09T14:00:00Z
// Far enough past Instant's zero that a start set some minutes earlier is still a positive time.
const Instant kSampleMono = Instant{} + std::chrono::hours(1000);

constexpr Rgba kGround{0.16f, 0.20f, 0.26f, 1};
constexpr Rgba kPill{0.04f, 0.04f, 0.05f, 0.97f};

// Gives each painter a fresh App, so nothing carries over from one sample to the next. The chosen
// chat model is also in the picker's sample list, where its row can be found.
App sample_app() {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  app.work_width = 1440;
  app.work_height = 860;
  app.config.chat_model = "deepseek-v4.1-flash";
  return app;
}

IslandView view_of(IslandView::Kind kind, ShelfTab tab = ShelfTab::Claude) {
  IslandView v;
  v.kind = kind;
  v.tab = tab;
  return v;
}

// Measures and paints with the same PanelNow, so the pill fits the content drawn in it. The panel
// paints from its own origin, and the shift by 10 leaves a margin of ground round the pill. The
// caret comes back in panel coordinates, so it has to be drawn before the transform is restored.
void paint_view(Canvas& c, App& app, const IslandView& view) {
  const PanelNow now = panel_now(app);
  const ViewSize size = island_view_size(c, app, view, now);
  c.clear(kGround);
  SavedTransform saved(c);
  c.set_transform(Matrix::translation(10, 10));
  c.fill_rounded_rect({0, 0, size.width, size.height}, size.radius, size.radius, kPill);
  const TextCaret caret = paint_island_panel(c, app, view, size.width, size.height, now).caret;
  // The caret as the frame draws it.
  if (caret.shown) c.fill_rect({caret.x, caret.y, caret.w, caret.h}, Rgba{1, 1, 1, 0.9f});
}

constexpr std::string_view kAnswer =
    "The **quadratic formula** solves $ax^2 + bx + c = 0$:\n\n"
    "$$x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}$$\n\n"
    "- The *discriminant* $b^2 - 4ac$ tells how many real roots there are.\n"
    "- When it is negative, the roots are complex.\n\n"
    "See [the derivation](https://example.org/quadratic) for the steps.";

// The returned view points into out, so it holds only until out changes or goes away; a caller
// that keeps the text must copy it.
std::string_view ago_text(int64_t s, std::string& out) {
  out = format_rfc3339_utc(kSampleNow - s);
  return out;
}

}  // namespace

// The canvas size is ignored, since the view's own measured size decides the pill. A state other
// than "empty" or "typing" shows two finished exchanges, which "streaming" and "error" then alter.
void paint_chat_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  app.mode = IslandMode::Chat;
  app.input_mode = InputMode::QuickChat;
  if (state == "empty") {
    // the input alone
  } else if (state == "typing") {
    app.input_text = {"Can you explain how the quadratic formula is derived, step by step, starting from completing "
                      "the square, and say when the roots are real, equal or complex?",
                      0, true};
    // The caret is a byte offset, set to the text's full length here because the long question
    // makes a literal number easy to get wrong.
    app.input_text.caret = app.input_text.text.size();
  } else {
    app.chat_history = {{"What's the capital of Norway?", "Oslo."}, {"How do I solve a quadratic?", std::string(kAnswer)}};
    if (state == "streaming") {
      // The last question stays without an answer, as while a reply is awaited, and the search
      // text stands beside it.
      app.chat_history.back().answer.clear();
      app.chat_search_text = "quadratic formula derivation";
      app.chat_streaming = true;
    } else if (state == "error") {
      app.chat_error = "OpenCode Go turned the key away (401).";
    }
  }
  paint_view(canvas, app, view_of(IslandView::Kind::Chat));
}

void paint_picker_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  app.mode = IslandMode::Chat;
  app.input_mode = InputMode::QuickChat;
  // The second value is the caret, placed at the end of each text: 6, 9 and 12 are the lengths of
  // the three inputs. These must change together.
  app.input_text = {"/model", 6, false};
  if (state == "filter") app.input_text = {"/model qw", 9, false};
  if (state == "none") app.input_text = {"/model zebra", 12, false};
  // "loading" leaves app.models unset, which differs from a list that is there but has no match,
  // as in "none".
  if (state != "loading")
    app.models = std::vector<std::string>{"deepseek-v4.1-flash", "deepseek-v4.1-pro", "kimi-k2", "glm-4.6",
                                          "qwen3-coder",         "qwen3-max",         "minimax-m2-free",
                                          "claude-haiku-5-5",    "gpt-5"};
  // The order counts here: the row is looked up once the models and input are set, "filter" then
  // moves it to the top, and the scroll is clamped to the final row before the visible rows are
  // counted.
  app.picker_row = find_chat_model_row(app);
  if (state == "filter") app.picker_row = 0;
  clamp_model_picker_scroll(app);
  const size_t n = build_model_picker_list(app).size();
  const size_t v = model_picker_visible_rows(app);
  // Rows are 32 high with 42 for the rest, so two rows give 2 × 32 + 42 = 106. An empty list gets
  // a fixed 74. Rows beyond the visible count add no height.
  const float h = n == 0 ? 74.0f : static_cast<float>(std::min(n, v)) * 32 + 42;
  canvas.clear(kGround);
  SavedTransform saved(canvas);
  canvas.set_transform(Matrix::translation(10, 10));
  canvas.fill_rounded_rect({0, 0, 300, h}, 20, 20, kPill);
  paint_model_picker(canvas, app, 300);
}

// Shows the finished-chat notice unless "report" or "materials" switches the kind. "chat-error"
// keeps that kind and only adds the error text.
void paint_notice_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  IslandView::Kind kind = IslandView::Kind::ChatReady;
  app.chat_history = {{"How do I solve a quadratic?", std::string(kAnswer)}};
  if (state == "chat-error") app.chat_error = "Couldn't reach OpenCode Go.";
  if (state == "report") {
    kind = IslandView::Kind::ReportReady;
    app.report.emplace().headline = "Two things due tomorrow, one test on Friday";
  }
  if (state == "materials") {
    kind = IslandView::Kind::MaterialsReady;
    MaterialsJob::Found found;
    found.search.request.subject = "Physics";
    // Five default-made entries are enough to give the notice a count; their fields stay blank.
    found.search.materials.resize(5);
    app.materials.state = found;
  }
  paint_view(canvas, app, view_of(kind));
}

void paint_focus_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  // Against the 25-minute timer, 9 minutes in leaves 16 to go, and 30 minutes in is 5 over.
  const auto into = state == "over" ? std::chrono::minutes(30) : std::chrono::minutes(9);
  app.focus = FocusTimer{"Persuasive essay outline", kSampleMono - into, std::chrono::minutes(25)};
  paint_view(canvas, app, view_of(IslandView::Kind::FocusExpanded));
}

void paint_media_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  app.config.beat = false;  // the cover stays in its square (no beat field here)
  // A position of 83 s stamped 4 s before the sample clock comes to 87 s at rate 1, just past the
  // lyric line at 86.9. Changing one of these numbers can move the current line.
  MediaTimeline timeline{83, 234, static_cast<double>(kSampleNow) - 4, 1};
  app.media = {true, "Clair de lune", "Claude Debussy", "Spotify.exe", state != "paused", timeline};
  // "bare" leaves both artwork and lyrics unset, so the view is drawn with the track's text and
  // timeline alone.
  if (state != "bare") {
    CoverImage cover{std::vector<uint8_t>(128 * 128 * 4), 128, 128};
    for (uint32_t y = 0; y < 128; ++y)
      for (uint32_t x = 0; x < 128; ++x) {
        uint8_t* p = &cover.pixels[(y * 128 + x) * 4];
        // The gradients stay within a byte over 128 pixels: blue ends at 247, green at 103 and red
        // at 137.
        p[0] = static_cast<uint8_t>(120 + y);      // blue
        p[1] = static_cast<uint8_t>(40 + x / 2);   // green
        p[2] = static_cast<uint8_t>(200 - y / 2);  // red
        p[3] = 255;
      }
    app.artwork = std::move(cover);
    app.lyrics = std::vector<LyricLine>{{80, "The moon is still"},
                                         {86.9, "and the night is long"},
                                         {94, "under silver light"}};
  }
  paint_view(canvas, app, view_of(IslandView::Kind::MediaExpanded));
}

void paint_today_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  // The note is set in every state, so "empty" shows a day whose note exists but has no tasks,
  // report or plan.
  app.today = TodayNote{"C:\\Users\\me\\Documents\\Velka\\Today\\2026-06-09.md", {}, {}, {}};
  if (state != "empty") {
    std::string t;
    app.report.emplace();
    app.report->date = format_time("%Y-%m-%d", local_time(kSampleNow));
    app.report->headline = "Two things due tomorrow";
    app.report->view.emplace();
    app.report->view->tone = "warn";
    app.report->view->headline = "Two things due tomorrow, one test on Friday";
    app.report->view->subhead = "Start with the essay outline";
    for (auto [subject, topic, days, kind] :
         {std::tuple{"Chemistry", "Acids and bases", 1, "quiz"}, {"History", "The Industrial Revolution", 3, "test"},
          {"Mathematics", "Quadratic equations", 9, "test"}}) {
      digest::TestPrep prep;
      prep.subject = subject;
      prep.topic = topic;
      // Test dates are counted from the sample clock, so they stay 1, 3 and 9 days ahead of the
      // day shown.
      prep.test_date = format_time("%Y-%m-%d", local_time(kSampleNow + days * 86400));
      prep.kind = std::string(kind);
      app.report->sections.test_prep.push_back(prep);
    }
    Digest warning;
    warning.id = "d-1";
    // The view points into t, so the text is copied into the digest, which outlives this block.
    warning.at = std::string(ago_text(5 * 3600, t));
    warning.alert.emplace();
    warning.alert->kind = "not-turned-in";
    warning.alert->source_id = "essay-4";
    warning.alert->title = "MS Forms – Persuasive essay draft (24-25)";
    warning.alert->subject = "English";
    app.digests = {warning};
    PlanBlock essay;
    essay.key = "essay-1";
    essay.title = "Persuasive essay outline";
    essay.subject_marker = "EN";
    essay.subject_name = "English";
    essay.start = "16:00";
    essay.end = "16:45";
    essay.minutes = 45;
    essay.due_soon = true;
    PlanBlock maths;
    maths.key = "maths-7";
    maths.title = "Problem set 7";
    maths.subject_marker = "MA";
    maths.subject_name = "Mathematics";
    maths.minutes = 30;
    // Copied from maths, so it also has 30 minutes and no start or end. The plan thus holds a
    // timed block due soon, an untimed one and a done one.
    PlanBlock reading = maths;
    reading.key = "reading";
    reading.title = "Read chapter 4";
    reading.subject_marker = "HI";
    reading.subject_name = "History";
    reading.done = true;
    app.plan = std::vector<PlanBlock>{essay, maths, reading};
    // Must equal the key of a block in the plan, here the untimed maths one.
    app.pending_block_key = "maths-7";
    app.today->tasks = {{"Email Ms Hale about the trip", 2, false, true},
                        {"Pack the gym kit", 3, false, false},
                        {"Return library books", 4, true, false}};
    if (state == "notice") {
      // The failure notice names the same block, so its pending mark is cleared first: the attempt
      // is over once it has failed.
      app.pending_block_key.reset();
      app.block_notice = App::TodayNotice{block_done_failure_text({BlockDoneFailure::Status, 401}), "maths-7"};
    }
    if (state == "adding") {
      app.input_mode = InputMode::TodayTask;
      app.input_text = {"Buy graph paper", 15, false};
    }
  }
  paint_view(canvas, app, view_of(IslandView::Kind::Shelf, ShelfTab::Today));
}

}  // namespace velka
