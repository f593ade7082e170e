// The daily report: a header with its tone and when it was written, the
// title and headline, up to four figures and the scrolling body of rows or
// Markdown, with a footer on when the sources were read.
#include <algorithm>

#include "digest/rules.h"
#include "gfx/brush.h"
#include "gfx/text.h"
#include "md/markdown_layout.h"
#include "md/markdown_paint.h"
#include "panels/school_rows.h"
#include "panels/school_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;
using digest::Tone;

// Calm and Other share the default, so the header's dot is yellow unless the report's tone is Warn
// or Urgent.
Rgba report_tone_colour(const Report& r) {
  switch (digest::report_tone(r)) {
    case Tone::Warn: return palette::kAmber;
    case Tone::Urgent: return palette::kRed;
    default: return palette::kYellow;
  }
}

// There is no default here: Other leaves the switch and takes the secondary colour after it.
Rgba stat_value_colour(std::string_view tone) {
  switch (digest::tone_of(tone)) {
    case Tone::Urgent: return palette::kRed;
    case Tone::Calm: return palette::kPrimary;
    case Tone::Warn: return palette::kAmber;
    case Tone::Other: break;
  }
  return palette::kSecondary;
}

// Returns the y at which the body may start, 50 below y0: 34 for the pill and 16 of gap. The list
// must not be empty, because its count divides the width; the caller checks that first.
float paint_stats(Canvas& c, const std::vector<digest::Stat>& stats, float W, float y0) {
  const size_t n = std::min<size_t>(4, stats.size());
  // At W 400 four figures get (400 - 44) / 4 = 89 each; a fifth is not painted.
  const float cell = (W - 44) / static_cast<float>(n);
  c.fill_rounded_rect({22, y0, W - 44, 34}, 17, 17, Rgba{1, 1, 1, 0.06f});
  const TextStyle value_style = text_style(15, FontFamily::SegoeUi, 2), label_style = text_style(12);
  for (size_t i = 0; i < n; ++i) {
    const digest::Stat& s = stats[i];
    const float x = 22 + static_cast<float>(i) * cell;
    if (i > 0) c.draw_line({x, y0 + 9}, {x, y0 + 25}, palette::kHairline, 1, &round_stroke());
    const std::string value = std::to_string(s.value);
    const float v = c.measure_text(value, value_style), l = c.measure_text(s.label, label_style);
    // Value, a gap of 5 and label are centred as one run: in a cell of 89, a value 20 wide and a
    // label of 40 leave a pad of 12. A run too wide for its cell still starts 8 in.
    const float pad = std::max((cell - v - 5 - l) / 2, 8.0f);
    // A zero is dimmed along with its label, whatever its tone.
    const bool zero = s.value == 0;
    draw_text_box(c, value, {x + pad, y0, v + 1, 34}, value_style, zero ? palette::kDim : stat_value_colour(s.tone));
    // The label's box ends 8 short of the cell's right edge (5 of gap and 8 of margin make the
    // 13). The floor of 0 keeps a very wide value from giving it a negative width.
    draw_text_box(c, s.label, {x + pad + v + 5, y0 + 1, std::max(0.0f, cell - pad - v - 13), 34}, label_style,
                  zero ? palette::kDim : palette::kSecondary);
  }
  return y0 + 50;
}

}  // namespace

// A date that cannot be formatted is shown as it was sent.
std::string report_title_text(const Report& r) {
  if (r.view) return r.view->title;
  return format_day(r.date, "%A %-d %B").value_or(r.date);
}

// The regions returned belong to this painting and its scroll offset, so they have to be replaced
// whenever the view is painted again.
std::vector<HitRegion> paint_report_view(Canvas& c, const App& app, float W, float H, const PanelNow& now) {
  if (!app.report) return {};
  const Report& r = *app.report;
  const TextStyle small = text_style(12);
  std::vector<HitRegion> hits;

  c.fill_ellipse({29, 30}, 3.5f, 3.5f, report_tone_colour(r));
  const float rw = c.measure_text("Report", small);
  draw_text_box(c, "Report", {38, 22, rw + 1, 16}, small, palette::kPrimary);
  const std::string written = parse_rfc3339(r.at) ? format_local_instant(r.at, " · written %H:%M") : std::string();
  draw_text_box(c, written, {38 + rw, 22, W - 44, 16}, small, palette::kSecondary);
  // What follows moves down for the line that says it is not current.
  const float s = report_unread_room(app);
  if (app.digest_unread)
    draw_sentence(c, digest_unread_text(*app.digest_unread, now.local), {26, 40, W - 44, 18}, small, palette::kAmber);
  draw_text_box(c, report_title_text(r), {26, 42 + s, W - 44, 24}, text_style(17, FontFamily::SegoeUi, 2),
                palette::kPrimary);
  draw_text_box(c, r.view ? r.view->headline : r.headline, {26, 68 + s, W - 44, 20},
                text_style(13, FontFamily::SegoeUi, 1), palette::kPrimary);
  // The body starts at 104, or at 124 under a subhead, and the figures push it down by 50 more.
  float y0 = 104 + s;
  if (r.view && r.view->subhead) {
    draw_text_box(c, *r.view->subhead, {26, 90 + s, W - 44, 18}, text_style(13), palette::kSecondary);
    y0 = 124 + s;
  }
  if (r.view && !r.view->stats.empty()) y0 = paint_stats(c, r.view->stats, W, y0);

  // Measured with the same width, open sections and time as the painting below; if they differed,
  // the scroll range would not fit what is drawn.
  const float total = report_view_height(c, r, W, app.open_sections, now);
  // With H 400 and y0 104 the body has 280 to itself, so a total of 500 overflows by 220.
  const float overflow = std::max(0.0f, total - (H - y0 - 22 + 6));
  // The rectangle takes a height, hence the subtraction: the clip runs from y0 - 2 to H - 8. Both
  // returns below have to pop it.
  c.push_clip({0, y0 - 2, W, H - 8 - (y0 - 2)});
  // The stored offset is clamped for this painting alone: 300 with an overflow of 220 paints at
  // 220 and stays 300 in the App.
  float y = y0 - std::min(overflow, std::max(0.0f, app.report_scroll));

  if (!report_is_structured(r)) {
    for (const LaidOutBlock& block : layout_markdown(c, r.markdown)) {
      // The clip cuts what is painted, not the hit regions, so a link is clickable only if its
      // rectangle fits between y0 - 4 and H - 2.
      for (LinkHit& link : paint_markdown_block(c, block, y, palette::kPrimary))
        if (link.rect.y >= y0 - 4 && link.rect.y + link.rect.h <= H - 2)
          hits.push_back({link.rect, PanelAction::with_text(K::OpenLink, std::move(link.url))});
      y += block.height + block.gap;
    }
    c.pop_clip();
    return hits;
  }

  const std::vector<DigestSection> sections = build_digest_rows(c, r, W, app.open_sections, now);
  // A view may bring its own words for an empty body. The 30 added to y is the amount
  // report_view_height counts for this case.
  if (sections.empty()) {
    const std::string empty =
        r.view && r.view->empty ? *r.view->empty : std::string("Nothing due today or tomorrow.");
    draw_text_box(c, empty, {26, y, W - 44, 20}, text_style(13), palette::kSecondary);
    y += 30;
  }
  y = static_cast<float>(paint_materials_list(c, sections, W - 44, y, y0, H - 8, hits));

  // A source whose time is missing or unreadable is left out. With both, the line reads
  // "Assignments read 07:30 · channels 07:32".
  std::vector<std::string> parts;
  if (auto t = report_written_label(r.sources.assignments_at)) parts.push_back("Assignments read " + *t);
  if (auto t = report_written_label(r.sources.channels_at)) parts.push_back("channels " + *t);
  std::string footer;
  for (size_t i = 0; i < parts.size(); ++i) footer += (i ? " · " : "") + parts[i];
  if (!footer.empty()) draw_text_box(c, footer, {26, y, W - 44, 16}, small, palette::kDim);
  c.pop_clip();
  return hits;
}

}  // namespace velka
