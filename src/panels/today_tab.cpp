/*
 * Paints the Today tab and works out the texts its rows show. paint_today_tab takes one reading of
 * the clock, has build_today_rows decide which rows there are and where they start, and hands each
 * row that fits to the painter for its kind. A row's payload is an index into the list it came
 * from. The painters for tasks, blocks and tests pass it on in their PanelAction, so a press
 * reaches the same entry. Painters append their hit regions to one shared list, and the bottom bar
 * adds its own last.
 */
#include <algorithm>

#include "base/time.h"
#include "daytext/daytext.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "app/app_reads.h"
#include "panels/panel_text.h"
#include "panels/today_rows.h"
#include "panels/today_tab.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;
using namespace palette;

constexpr char32_t kCheckGlyph = 0xE73E;
constexpr char32_t kCrossGlyph = 0xE711;
constexpr char32_t kPlusGlyph = 0xE710;
constexpr char32_t kNoteGlyph = 0xE70B;
constexpr char32_t kSearchGlyph = 0xE721;
constexpr char32_t kChevronGlyph = 0xE76C;

// One row's frame: the body's left and right edges, its width, the row's
// top and centre line.
struct RowBox {
  // R is x + w and cy is Z + 15, the middle of a 30-high row. The report card is taller than that,
  // so paint_report places everything from Z and leaves cy alone.
  float x, R, w, Z, cy;
};

void line(Canvas& c, Point a, Point b, const Rgba& colour) { c.draw_line(a, b, colour, 1, &round_stroke()); }

// The line starts at x + 30, where the titles start, and is measured in the same size 13 style
// they are drawn in. The cap is the title's box width, so a title too long for its box is not
// struck past the box's edge.
void strike(Canvas& c, const RowBox& r, std::string_view text, float cap) {
  const float tw = std::min(c.measure_text(text, text_style(13)), cap);
  line(c, {r.x + 30, r.cy + 0.5f}, {r.x + 30 + tw, r.cy + 0.5f}, kSecondary);
}

// An open task gives up room on its right: 78 for the focus button, or 160 when "Carried over"
// stands before it in the 82 between. The title's box ends 4 short of that room. In a row 400
// wide, a carried task's title runs from 30 to 236 and the label starts at 240.
void paint_task(Canvas& c, const RowBox& r, const TodayTask& task, uint64_t n, std::vector<HitRegion>& out) {
  if (task.done)
    paint_check_circle(c, r.x + 11, r.cy);
  else
    c.draw_ellipse({r.x + 11, r.cy}, 8.25f, 8.25f, kDim, 1.5f);
  // Pushed for done tasks too, so a press on the circle can turn one back. It ends at x + 26,
  // before the title starts.
  out.push_back({{r.x, r.Z, 26, 30}, PanelAction::at(K::ToggleTodayTask, n)});
  float kept = 0;
  if (!task.done) {
    out.push_back({paint_focus_button(c, r.x, r.w, r.cy), PanelAction::at(K::FocusOnTask, n)});
    if (task.carried)
      draw_text_box(c, "Carried over", {r.R - 160, r.Z, 82, 30}, text_style(12), kDim, TextAlign::Trailing);
    kept = task.carried ? 160 : 78;
  }
  draw_text_box(c, task.text, {r.x + 30, r.Z, (r.w - 34) - kept, 30}, text_style(13),
                task.done ? kSecondary : kPrimary);
  if (task.done) strike(c, r, task.text, r.w - 34);
}

std::string block_time_text(const PlanBlock& b) {
  // A range needs both ends. A block with only a start or only an end shows its length in minutes
  // instead.
  if (b.start && b.end) return *b.start + "–" + *b.end;
  return std::to_string(b.minutes) + " min";
}

// A block is drawn in one of three ways: waiting to be marked done (with "Undo"), done (struck
// through), or open (subject chip, time, "Done" and the focus button). Each way sets kept, the
// width used up on the right. The title and the planner's hit region both stop short of it, so a
// press on a button does not also land on the planner region.
void paint_block(Canvas& c, const App& app, const RowBox& r, const PlanBlock& block, uint64_t n,
                 std::vector<HitRegion>& out) {
  // Matched by the block's key, not by its place in the plan, so the mark stays with the block if
  // the plan's order changes.
  const bool pending = app.pending_block_key && *app.pending_block_key == block.key;
  const TextStyle small = text_style(12);
  float kept = 0;
  // A pending block already gets the check circle, but it is struck through only once block.done
  // is set.
  if (pending || block.done) {
    paint_check_circle(c, r.x + 11, r.cy);
    if (pending) {
      const RectF undo{r.R - 70, r.cy - 12, 70, 24};
      c.fill_rounded_rect(undo, 12, 12, palette::kDarkFill);
      draw_text_box(c, "Undo", undo, small, kPrimary, TextAlign::Centre);
      out.push_back({undo, PanelAction::of(K::UndoBlockDone)});
      const float m = c.measure_text("Marking done", small);
      draw_text_box(c, "Marking done", {r.R - 78 - m, r.Z, m + 1, 30}, small, kGreen, TextAlign::Trailing);
      // The 86 is the button's 70, 8 between it and the label, and 8 more between the label and
      // the planner's region.
      kept = m + 86;
    }
  } else {
    const Rgba subject = subject_badge_colour(block.subject_name);
    const RectF chip{r.x - 2, r.cy - 9, 26, 18};
    c.fill_rounded_rect(chip, 6, 6, subject.with_alpha(0.22f));
    draw_text_box(c, block.subject_marker, chip, text_style(10.5f, FontFamily::SegoeUi, 2), subject,
                  TextAlign::Centre);
    const RectF focus = paint_focus_button(c, r.x, r.w, r.cy);
    out.push_back({focus, PanelAction::at(K::FocusOnPlanBlock, n)});
    // The buttons are laid out from right to left: d is the left edge of "Done", which is 68 wide
    // and ends 6 before the focus button.
    const float d = focus.x - 6 - 68;
    const RectF done{d, r.cy - 12, 68, 24};
    c.fill_rounded_rect(done, 12, 12, kGreen.with_alpha(0.18f));
    draw_glyph(c, kCheckGlyph, {d + 16, r.cy}, 9, kGreen);
    draw_text_box(c, "Done", {d + 26, r.cy - 12, 38, 24}, small, kGreen);
    out.push_back({done, PanelAction::at(K::MarkBlockDone, n)});
    const std::string time = block_time_text(block);
    const float m = c.measure_text(time, small);
    draw_text_box(c, time, {d - 8 - m, r.Z, m + 1, 30}, small, block.due_soon ? kAmber : kSecondary,
                  TextAlign::Trailing);
    // With d at R - 160 and a time text 60 wide, kept is 160 + 16 + 60 = 236. The time starts at R
    // - 228, which leaves 8 between it and the planner's region.
    kept = (r.R - d + 16) + m;
  }
  const bool open = !pending && !block.done;
  const float title_w = (r.w - 34) - kept;
  draw_text_box(c, block.title, {r.x + 30, r.Z, title_w, 30}, text_style(13), open ? kPrimary : kSecondary);
  if (block.done) strike(c, r, block.title, title_w);
  // For a done block kept is 0, so the whole row opens the planner.
  out.push_back({{r.x, r.Z, r.w - kept, 30}, PanelAction::of(K::OpenPlanner)});
}

// Laid out from the right edge inwards: the cross, the "Hand in" pill, "Not turned in", and then
// the title in what is left. Each position depends on the one before it, so a wider label on the
// right shortens the title.
void paint_warning(Canvas& c, const RowBox& r, const digest::AssignmentAlert& alert, std::vector<HitRegion>& out) {
  const TextStyle small = text_style(12);
  c.fill_rounded_rect({r.x - 6, r.Z + 1, (r.R + 6) - (r.x - 6), 28}, 9, 9, kAmber.with_alpha(0.1f));
  paint_subject_badge(c, subject_code(alert.subject), r.x - 2, r.cy);
  draw_glyph(c, kCrossGlyph, {r.R - 11, r.cy}, 9, kSecondary);
  // Carries the alert's source_id and not the row's payload, so hiding does not depend on where
  // the entry stands in the feed.
  out.push_back({{r.R - 22, r.Z, 22, 30}, PanelAction::with_text(K::HideWarning, alert.source_id)});
  const float m = c.measure_text("Hand in", small);
  // The pill has 10 of padding on each side of its text and ends 4 before the cross's hit region,
  // which is 22 wide.
  const float p = (r.R - 26) - (m + 20);
  const RectF hand_in{p, r.cy - 11, m + 20, 22};
  c.fill_rounded_rect(hand_in, 11, 11, kAmber.with_alpha(0.2f));
  draw_text_box(c, "Hand in", hand_in, small, kAmber, TextAlign::Centre);
  out.push_back({hand_in, PanelAction::of(K::OpenTeams)});
  const float k = c.measure_text("Not turned in", small);
  const float q = p - 8 - k;
  draw_text_box(c, "Not turned in", {q, r.Z, k + 1, 30}, small, kAmber);
  draw_text_box(c, clean_assignment_title(alert.title), {r.x + 30, r.Z, q - 10 - (r.x + 30), 30}, text_style(13),
                kPrimary);
}

// Yellow is the answer for "calm" and also for a tone not listed here, so a new tone still gets a
// colour.
Rgba tone_colour(std::string_view tone) {
  if (tone == "urgent") return kRed;
  if (tone == "warn" || tone == "busy") return kAmber;
  return palette::kYellow;
}

// When the report has a view, the tone, headline and subhead come from it. Without one, the
// report's own headline stands alone in the calm colour. The card is 52 high in the 60 that
// build_today_rows sets aside, which leaves 8 before the next row.
void paint_report(Canvas& c, const RowBox& r, const Report& report, std::vector<HitRegion>& out) {
  const Rgba tone = tone_colour(report.view ? std::string_view(report.view->tone) : "calm");
  const std::string& headline = report.view ? report.view->headline : report.headline;
  const std::optional<std::string> subhead = report.view ? report.view->subhead : std::nullopt;
  c.fill_rounded_rect({r.x - 6, r.Z, r.w + 12, 52}, 14, 14, kCardFill);
  c.fill_rounded_rect({r.x + 4, r.Z + 10, 32, 32}, 9, 9, tone.with_alpha(0.2f));
  draw_glyph(c, kNoteGlyph, {r.x + 20, r.Z + 26}, 14, tone);
  draw_glyph(c, kChevronGlyph, {r.R - 10, r.Z + 26}, 10, kDim);
  const TextStyle head = text_style(13, FontFamily::SegoeUi, 2);
  if (subhead) {
    draw_text_box(c, headline, {r.x + 46, r.Z + 7, r.w - 70, 20}, head, kPrimary);
    draw_text_box(c, *subhead, {r.x + 46, r.Z + 26, r.w - 70, 18}, text_style(12), kSecondary);
  } else {
    // With no second line, the headline gets the card's whole height as its box.
    draw_text_box(c, headline, {r.x + 46, r.Z, r.w - 70, 52}, head, kPrimary);
  }
  out.push_back({{r.x - 6, r.Z, r.w + 12, 52}, PanelAction::of(K::OpenReport)});
}

// The number n counts in the list school_items_due_from returns, not in the report itself, and
// RequestQuiz passes it on. Whoever handles that action has to count in the same list.
void paint_test(Canvas& c, const App& app, const RowBox& r, const TestPrep& item, const CivilTime& today, uint64_t n,
                std::vector<HitRegion>& out) {
  paint_subject_badge(c, subject_code(item.subject), r.x - 2, r.cy);
  draw_glyph(c, kChevronGlyph, {r.R - 8, r.cy}, 9, kDim);
  const bool running = materials_search_is_for(app, item.subject, item.topic);
  // A missing date and an unreadable one both end as no day, and the row then shows the kind
  // alone.
  const std::optional<std::string> day = item.test_date ? test_day_label(*item.test_date, today) : std::nullopt;
  const std::string kind = test_kind_label(item.kind, item.topic);
  std::string right;
  Rgba colour = kSecondary;
  if (running) {
    right = day ? "reading… · " + kind + " " + *day : "reading…";
    colour = palette::kTeamsIndigo;
  } else if (day) {
    right = kind + " " + *day;
    // Compares the finished label, so the wording here has to change together with
    // test_day_label's.
    if (*day == "Today" || *day == "Tomorrow") colour = kAmber;
  } else {
    right = kind;
  }
  // The right text is measured first and ends 20 before the edge, clear of the chevron. The topic
  // gets the rest, less a gap of 10.
  const float m = c.measure_text(right, text_style(12));
  draw_text_box(c, right, {r.R - 20 - m, r.Z, m + 1, 30}, text_style(12), colour);
  draw_text_box(c, item.topic, {r.x + 30, r.Z, (r.R - 20 - m) - 10 - (r.x + 30), 30}, text_style(13), kPrimary);
  out.push_back({{r.x - 6, r.Z, r.w + 12, 30}, PanelAction::at(K::RequestQuiz, n)});
}

void paint_review(Canvas& c, const App& app, const RowBox& r, const PanelNow& now, std::vector<HitRegion>& out) {
  draw_glyph(c, kSearchGlyph, {r.x + 11, r.cy}, 12, palette::kTeamsIndigo);
  const ReviewRowTexts t = review_row_texts(app, now);
  draw_glyph(c, kChevronGlyph, {r.R - 8, r.cy}, 9, kDim);
  // An empty right text counts as width 0, which gives the left text the full w - 60.
  const float m = t.right.empty() ? 0.0f : c.measure_text(t.right, text_style(12));
  if (!t.right.empty()) draw_text_box(c, t.right, {r.R - 20 - m, r.Z, m + 1, 30}, text_style(12), t.right_colour);
  draw_text_box(c, t.left, {r.x + 30, r.Z, (r.w - 60) - m, 30}, text_style(13), t.idle ? kSecondary : kPrimary);
  out.push_back({{r.x - 6, r.Z, r.w + 12, 30}, PanelAction::of(K::OpenMaterials)});
}

// The task field is w - 120 wide and the note's region takes the last 108, which leaves 12 between
// them. Both are 36 high and sit on the body's bottom edge.
void paint_bottom_bar(Canvas& c, const App& app, const RectF& body, Painted& painted) {
  std::vector<HitRegion>& out = painted.hits;
  const float x = body.x, w = body.w, R = body.x + body.w;
  const float b = body.y + body.h - 36;
  c.fill_rounded_rect({x, b, w - 120, 36}, 18, 18, kCardFill);
  draw_glyph(c, kPlusGlyph, {x + 18, b + 18}, 12, kSecondary);
  const RectF field{x + 34, b, w - 166, 36};
  // Only while a task is being typed is there a live field, and its caret goes back to the caller
  // through painted. Otherwise the same words stand there as plain text. The hit region is added
  // either way.
  if (app.input_mode == InputMode::TodayTask) {
    painted.caret = paint_text_field(c, app, field, "Add a task");
  } else {
    draw_text_box(c, "Add a task", field, text_style(13), kSecondary);
  }
  out.push_back({{x, b, w - 120, 36}, PanelAction::of(K::AddTodayTask)});
  draw_glyph(c, kNoteGlyph, {R - 94, b + 18}, 12, kSecondary);
  draw_text_box(c, "Daily note", {R - 80, b, 80, 36}, text_style(12), kSecondary);
  out.push_back({{R - 108, b, 108, 36}, PanelAction::of(K::OpenTodayNote)});
}

}  // namespace

std::optional<std::string> test_day_label(std::string_view test_date, const CivilTime& today) {
  // Only the first ten characters are parsed, so a time after the date does no harm:
  // "2024-12-21T08:00" is read as "2024-12-21".
  auto date = parse_note_date(test_date.substr(0, std::min<size_t>(test_date.size(), 10)));
  if (!date) return std::nullopt;
  const int64_t day = days_from_civil(date->year, static_cast<unsigned>(date->month), static_cast<unsigned>(date->day));
  const int64_t diff =
      day - days_from_civil(today.year, static_cast<unsigned>(today.month), static_cast<unsigned>(today.day));
  if (diff == 0) return std::string("Today");
  if (diff == 1) return std::string("Tomorrow");
  CivilTime t;
  t.year = date->year;
  t.month = date->month;
  t.day = date->day;
  // Sunday is 0, so day 0 gives 11 % 7 = 4, a Thursday. The 11 is that 4 plus a whole week, which
  // keeps the sum positive for days before 1970: day -1 gives 10 % 7 = 3, a Wednesday.
  t.weekday = static_cast<int>(((day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // The weekday stops at six days ahead because the seventh has the same name as today. Past days
  // have a negative diff and get the date.
  return format_time(diff >= 2 && diff <= 6 ? "%a" : "%-d %b", t);
}

// Only the last return, for a job in none of the three states above it, sets idle. While a search
// runs, the right text counts seconds on the monotonic clock, so it moves on only when the tab is
// painted again.
ReviewRowTexts review_row_texts(const App& app, const PanelNow& now) {
  const auto& job = app.materials.state;
  if (std::holds_alternative<MaterialsJob::Searching>(job))
    return {"Review: " + materials_search_subject(app),
            "reading… " + std::to_string(materials_search_seconds(app, now.mono)) + " s", palette::kTeamsIndigo, false};
  if (const auto* found = std::get_if<MaterialsJob::Found>(&job))
    return {"Review: " + materials_search_subject(app), count_text(found->search.materials.size(), "file", "files"),
            kSecondary, false};
  if (std::holds_alternative<MaterialsJob::Notice>(job)) return {"Find review materials", "failed", kAmber, false};
  return {"Find review materials", "", kSecondary, true};
}

bool materials_search_is_for(const App& app, std::string_view subject, std::string_view topic) {
  const auto* s = std::get_if<MaterialsJob::Searching>(&app.materials.state);
  // Both must match, since two tests in one subject can differ by topic alone. Any state other
  // than Searching gives a null pointer and so false.
  return s && s->subject == subject && s->topic == topic;
}

Painted paint_today_tab(Canvas& c, const App& app, const RectF& body) {
  Painted painted;
  // Without today's note nothing is painted, the bottom bar included, and the result has no hit
  // regions.
  if (!app.today) return painted;
  std::vector<HitRegion>& out = painted.hits;
  const PanelNow now = panel_now(app);
  std::vector<const TestPrep*> tests;
  // build_today_rows makes this same list from the same report and the same now. That is why a
  // test row's payload can be used as an index into it.
  if (app.report) tests = school_items_due_from(*app.report, now.local);
  const TodayRows rows = build_today_rows(app, now);
  bool divided = false;
  for (const PlacedTodayRow& placed : rows.rows) {
    const float Z = body.y + placed.top;
    // A 30-high row has to end at least 40 above the body's bottom: 36 for the bar and 4 of space.
    // The tops only increase, so once one row does not fit, the later ones cannot either. The bar
    // is still painted after the loop.
    if (Z + 30 > body.y + body.h - 40) break;  // the rows never reach into the bar
    const RowBox r{body.x, body.x + body.w, body.w, Z, Z + 15};
    const uint64_t n = placed.row.payload;
    // build_today_rows puts a gap of 10 above the first such row, so Z - 5 is the middle of that
    // gap. The flag keeps it to one line, however many rows follow.
    if (!divided && below_today_divider(placed.row.kind)) {
      line(c, {r.x + 30, Z - 5}, {r.R, Z - 5}, palette::kWhite.with_alpha(0.1f));
      divided = true;
    }
    switch (placed.row.kind) {
      case TodayRow::TaskRow:
        // The payload is checked against the list before it is used as an index. A row whose entry
        // is not there leaves its place blank.
        if (n < app.today->tasks.size()) paint_task(c, r, app.today->tasks[n], n, out);
        break;
      case TodayRow::BlockRow:
        if (app.plan && n < app.plan->size()) paint_block(c, app, r, (*app.plan)[n], n, out);
        break;
      case TodayRow::WarningRow:
        // An entry in digests need not hold an alert, so that is checked as well before it is
        // read.
        if (n < app.digests.size() && app.digests[n].alert) paint_warning(c, r, *app.digests[n].alert, out);
        break;
      case TodayRow::ReportRow:
        if (app.report) paint_report(c, r, *app.report, out);
        break;
      case TodayRow::EmptyRow:
        draw_text_box(c, "Nothing planned yet. Add the first thing.", {r.x + 4, Z, r.w, 30}, text_style(13),
                      kSecondary);
        break;
      case TodayRow::PlanNoticeRow:
        draw_sentence(c, plan_notice_text(app), {r.x + 4, Z, r.w, 30}, text_style(13), kAmber);
        break;
      case TodayRow::PressNoticeRow:
        // Under the row's title, as the row's own line.
        if (app.block_notice)
          draw_sentence(c, app.block_notice->sentence, {r.x + 30, Z, r.w - 30, 30}, text_style(13), kAmber);
        break;
      case TodayRow::TestRow:
        if (n < tests.size()) paint_test(c, app, r, *tests[n], now.local, n, out);
        break;
      case TodayRow::ReviewRow:
        paint_review(c, app, r, now, out);
        break;
    }
  }
  paint_bottom_bar(c, app, body, painted);
  return painted;
}

}  // namespace velka
