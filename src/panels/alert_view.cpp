// The short notice of one feed entry: an assignment marked done but not
// handed in, a quiet line, an important message or a standard one.
#include "daytext/daytext.h"
#include "gfx/text.h"
#include "panels/school_items.h"
#include "panels/school_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

constexpr char32_t kWeChatGlyph = 0xE8F2;
constexpr char32_t kTeamsGlyph = 0xE716;

// An entry that is_wechat_entry rejects is drawn as Teams, here and in source_glyph, so the two
// must keep the same test or an icon would appear on the other source's colour.
Rgba source_colour(const Digest& e) { return is_wechat_entry(e) ? palette::kWeChatGreen : palette::kTeamsIndigo; }
char32_t source_glyph(const Digest& e) { return is_wechat_entry(e) ? kWeChatGlyph : kTeamsGlyph; }

// Reads e.alert without a check, so it may be called only for entries that alert_layout_of has
// classed as Assignment. Returns the button's hit region for the caller to pass on.
std::vector<HitRegion> paint_assignment(Canvas& c, const Digest& e, float W, const PanelNow& now) {
  const digest::AssignmentAlert& a = *e.alert;
  const TextStyle small = text_style(12), strong = text_style(12, FontFamily::SegoeUi, 2);
  const std::string code = subject_code(a.subject);
  const Rgba badge = subject_badge_colour(code);
  c.fill_rounded_rect({22, 22, 34, 34}, 10, 10, badge.with_alpha(0.2f));
  draw_text_box(c, code, {22, 22, 34, 34}, strong, badge, TextAlign::Centre);

  // The measured width places the grey words straight after the amber ones, so both must use the
  // same size of text.
  const float w = c.measure_text("Not turned in", strong);
  draw_text_box(c, "Not turned in", {68, 21, w + 1, 16}, strong, palette::kAmber);
  draw_text_box(c, " · Teams", {68 + w, 21, 80, 16}, small, palette::kSecondary);
  draw_text_box(c, entry_age_text(e.at, now.unix_seconds), {68, 21, W - 90, 16}, small, palette::kSecondary,
                TextAlign::Trailing);
  draw_text_box(c, clean_assignment_title(a.title), {68, 40, W - 90, 22}, text_style(13, FontFamily::SegoeUi, 1),
                palette::kPrimary);

  const std::string due = alert_due_text(a.due_at, now.unix_seconds);
  // Both choices are members of the alert, so the reference copies nothing and lives as long as
  // the entry. With no subject the row shows the class name, while the badge code still comes from
  // the subject.
  const std::string& subject = a.subject.empty() ? a.class_name : a.subject;
  const float s = c.measure_text(subject, small);
  draw_text_box(c, subject, {68, 62, s + 1, 16}, small, badge);
  // Late is either the status Teams reported or a due text that opens with "was". The second test
  // depends on the wording of alert_due_text: change that and the red colour goes with it.
  const bool late = a.teams_status == "overdue" || due.starts_with("was");
  draw_text_box(c, "· " + due, {68 + s + 5, 62, W - 90 - s - 5, 16}, small, late ? palette::kRed : palette::kSecondary);
  draw_text_box(c, "Marked done, not handed in", {68, 86, W - 200, 28}, small, palette::kSecondary);

  const TextStyle button = text_style(13, FontFamily::SegoeUi, 1);
  // The label gets 13 of padding on either side and the button's right edge stays at W - 22. With
  // W = 380 and a label 74 wide, b is 100 and x is 258. The sentence to its left ends at W - 132,
  // so a button up to 110 wide stays clear of it.
  const float b = c.measure_text("Open Teams", button) + 26;
  const float x = W - 22 - b;
  c.fill_rounded_rect({x, 86, b, 28}, 14, 14, palette::kAmber.with_alpha(0.2f));
  draw_text_box(c, "Open Teams", {x, 86, b, 28}, button, palette::kAmber, TextAlign::Centre);
  // The same rectangle as the painted button; move one and the other must follow.
  return {{{x, 86, b, 28}, PanelAction::of(K::OpenTeams)}};
}

void paint_quiet(Canvas& c, const Digest& e, float W) {
  c.fill_ellipse({14, 14}, 3, 3, source_colour(e));
  draw_text_box(c, e.summary, {24, 0, W - 38, 28}, text_style(12), palette::kSecondary);
}

void paint_important(Canvas& c, const Digest& e, float W, const PanelNow& now) {
  c.fill_rounded_rect({22, 22, 34, 34}, 10, 10, source_colour(e));
  draw_glyph(c, source_glyph(e), {39, 39}, 16, palette::kPrimary);
  paint_alert_row(c, e, 68, 21, W - 22, now.unix_seconds);
  // Wraps at a fixed 290, whatever W is, with a height limit too large to matter. If no layout can
  // be made, the notice appears without its summary.
  if (auto layout = c.make_text_layout(e.summary, text_style(13, FontFamily::SegoeUi, 1), TextAlign::Leading, 290,
                                       100000, true))
    c.draw_text_layout({68, 40}, **layout, palette::kPrimary);
}

void paint_standard(Canvas& c, const Digest& e, float W, const PanelNow& now) {
  c.fill_ellipse({28, 28}, 14, 14, source_colour(e));
  draw_glyph(c, source_glyph(e), {28, 28}, 13, palette::kPrimary);
  paint_alert_row(c, e, 52, 9.5f, W - 22, now.unix_seconds);
  draw_text_box(c, e.summary, {52, 27.5f, W - 74, 19}, text_style(13), palette::kPrimary);
}

}  // namespace

// The alert is tested before the importance, so an assignment marked "background" still gets the
// full notice with its button. An importance that is neither "background" nor "important" falls to
// Standard.
AlertLayout alert_layout_of(const Digest& entry) {
  if (entry.alert && entry.alert->kind == "not-turned-in") return AlertLayout::Assignment;
  if (entry.importance == "background") return AlertLayout::Quiet;
  if (entry.importance == "important") return AlertLayout::Important;
  return AlertLayout::Standard;
}

std::vector<HitRegion> paint_alert_view(Canvas& c, const App& app, float W, float H, const PanelNow& now) {
  (void)H;
  // Also covers an empty list, where index 0 is already past the end. Nothing is painted then and
  // nothing can be clicked.
  if (app.shown_digest_index >= app.digests.size()) return {};
  const Digest& e = app.digests[app.shown_digest_index];
  switch (alert_layout_of(e)) {
    case AlertLayout::Assignment: return paint_assignment(c, e, W, now);
    case AlertLayout::Quiet: paint_quiet(c, e, W); break;
    case AlertLayout::Important: paint_important(c, e, W, now); break;
    case AlertLayout::Standard: paint_standard(c, e, W, now); break;
  }
  return {};
}

}  // namespace velka
