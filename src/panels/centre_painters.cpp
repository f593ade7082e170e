/*
 * Paints what stands in the middle of the ring, and the places that repeat it in small: the
 * preview, the dial bubbles and the rule rows of the settings. paint_centre_content does the
 * shared work, scaled by a radius and coloured by the source's number; the preview and the rule
 * rows call it with a reduced radius inside their own outline. State is read from App at each call
 * and none is kept here. The preset chips are measured and placed without being painted, and the
 * rows append their hit regions to a list the caller may leave out.
 */
#include "panels/centre_painters.h"

#include <algorithm>
#include <cmath>

#include "app/centre_snapshot.h"
#include "base/utf.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "panels/widgets.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr char32_t kNoteGlyph = 0xEC4F;

// Counts characters rather than bytes, so "é" is 1 although it takes two bytes. next_code_point
// moves pos on, which is what ends the loop.
size_t code_points(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) next_code_point(text, pos);
  return n;
}

// Artwork with a zero side counts as no cover, so callers fall back to the note glyph instead of
// drawing an empty image.
std::optional<ImageRef> cover_of(const App& app) {
  if (!app.artwork || app.artwork->width == 0 || app.artwork->height == 0) return std::nullopt;
  return ImageRef{app.artwork->pixels, app.artwork->width, app.artwork->height};
}

float remaining_share(const App& app) {
  return app.focus ? centre_focus_fraction(*app.focus, app.host->now()) : 0.0f;
}

// The first letter or digit of the name, upper-cased; "?" without one.
std::string session_initial(const App& app, uint8_t index) {
  // The index counts within the live sessions, not within all of them. A session may have ended
  // since the index was taken, hence the range check.
  const auto live = list_live_sessions(app.claude.sessions);
  if (index >= live.size()) return "?";
  const std::string& name = live[index]->name;
  // Leading marks are skipped: "-- fix tests" gives "F" and "#3 build" gives "3".
  for (size_t pos = 0; pos < name.size();) {
    const char32_t ch = next_code_point(name, pos);
    if (ucd::is_alphabetic(ch) || ucd::is_numeric(ch)) {
      std::string out;
      ucd::append_upper(out, ch);
      return out;
    }
  }
  return "?";
}

}  // namespace

Rgba centre_source_colour(const App& app, uint8_t source) {
  switch (source) {
    case 0: {
      const PlanLimit& limit = app.claude.five_hour;
      // The higher threshold has to come first, or 97 percent would stop at amber. 85 gives amber
      // and 79 the usual orange, as does a limit that isn't known.
      if (limit.known && limit.percent_used >= 95) return rgb8(255, 69, 58);
      if (limit.known && limit.percent_used >= 80) return rgb8(255, 159, 10);
      return palette::kClaudeOrange;
    }
    case 1: return rgb8(10, 132, 255);
    case 2: return rgb8(123, 131, 235);
    case 3: return palette::kFocusBlue;
    case 4: return palette::kClaudeOrange;
    case 5:
    case 6: return palette::kGreen;
    case 7: return app.accent;
    default: return palette::kSecondary;
  }
}

// The share of the session still left, from 1 at the start to 0 at the end. A clock that reads
// earlier than the start counts as no time spent. With 1500 seconds in all and 600 spent, the
// result is 900 / 1500 = 0.6. The divisor is at least one second, so a zero length gives 0 and not
// a division by zero.
float centre_focus_fraction(const FocusTimer& focus, Instant now) {
  const auto elapsed = std::max(now - focus.start, Instant::duration::zero());
  const double total = std::chrono::duration<double>(focus.length).count();
  const double spent = std::chrono::duration<double>(elapsed).count();
  const double remaining = spent > total ? 0.0 : total - spent;
  return static_cast<float>(std::clamp(remaining / std::max(total, 1.0), 0.0, 1.0));
}

void paint_centre_content(Canvas& c, const App& app, const Shown& shown, float cx, float cy, float r) {
  const uint8_t source = shown_source_byte(shown);
  const Rgba colour = centre_source_colour(app, source);
  using K = CentreContent::Kind;
  switch (shown.what.kind) {
    case K::Empty: return;
    case K::Number: {
      // A single character is drawn larger than longer text, which needs the room.
      const float size = code_points(shown.what.text) < 2 ? 1.25f * r : 1.1f * r;
      draw_text_box(c, shown.what.text, {cx - 1.5f * r, cy - 1.5f * r, 3 * r, 3 * r},
                    text_style(size, FontFamily::SegoeUi, 2), colour, TextAlign::Centre);
      return;
    }
    case K::Dot: c.fill_ellipse({cx, cy}, 0.34f * r, 0.34f * r, colour); return;
    case K::Icon:
      switch (source) {
        case 1: draw_glyph(c, 0xE8BD, {cx, cy + 0.08f * r}, 1.15f * r, colour); return;
        case 2: draw_glyph(c, 0xE716, {cx, cy}, 1.15f * r, colour); return;
        case 3:
          draw_progress_ring(c, {cx, cy}, 0.62f * r, 0.22f * r, remaining_share(app), palette::kFocusTrack, colour);
          return;
        case 4: draw_burst(c, {cx, cy}, 0.8f * r, colour); return;
        case 5: draw_glyph(c, 0xE73E, {cx, cy}, 1.05f * r, colour); return;
        // Sources without an icon of their own, 6 and 7 among them, get the note.
        default: draw_glyph(c, kNoteGlyph, {cx, cy}, 1.15f * r, colour); return;
      }
    case K::Cover:
      // A corner radius of half the side turns the square into a disc. The kind can be Cover while
      // no usable artwork is there, so the note takes its place.
      if (auto image = cover_of(app))
        draw_image_rounded(c, *image, {cx - r, cy - r, 2 * r, 2 * r}, r);
      else
        draw_glyph(c, kNoteGlyph, {cx, cy}, 1.15f * r, colour);
      return;
  }
}

void paint_centre_preview(Canvas& c, const App& app, const Shown& shown, float cx, float cy, float r,
                          std::span<const Rgba> colours) {
  const float w = std::max(0.14f * r, 1.5f);
  const size_t n = colours.size();
  if (n == 0) {
    c.draw_ellipse({cx, cy}, r, r, palette::kWhite.with_alpha(0.16f), w);
  } else {
    // Arc ends are fractions of a full turn, each pulled in by 0.03. Four colours give 0.03 to
    // 0.22, then 0.28 to 0.47, and so on. A single colour has no gap and closes the ring. An arc's
    // share is 1/n - 0.06, which stays positive up to 16 colours.
    const float gap = n == 1 ? 0.0f : 0.03f;
    for (size_t i = 0; i < n; ++i) {
      const float k = static_cast<float>(n);
      draw_arc(c, {cx, cy}, r, w, static_cast<float>(i) / k + gap, static_cast<float>(i + 1) / k - gap, colours[i]);
    }
  }
  paint_centre_content(c, app, shown, cx, cy, 0.64f * r);
}

// Coordinates are fixed for a bubble 37 wide and high, centred on 18.5; scaling is up to the
// caller's canvas. The index matters for kind 10 alone, where it picks the live session.
void paint_dial_bubble_glyph(Canvas& c, const App& app, uint8_t kind, uint8_t index) {
  const Point mid{18.5f, 18.5f};
  switch (kind) {
    case 1: draw_burst(c, mid, 9, palette::kClaudeOrange); return;
    case 2: draw_progress_ring(c, mid, 10, 3, remaining_share(app), palette::kFocusTrack, palette::kFocusBlue); return;
    case 3:
      if (auto image = cover_of(app))
        draw_image_rounded(c, *image, {5, 5, 27, 27}, 13.5f);
      else
        draw_glyph(c, kNoteGlyph, mid, 13, app.accent);
      return;
    case 4: {
      const PlanLimit& five = app.claude.five_hour;
      const PlanLimit& week = app.claude.seven_day;
      // The rings take a share from 0 to 1, so the percentages are divided by 100. The outer ring
      // is the five-hour limit, the inner one the seven-day limit, and an unknown limit leaves its
      // ring empty.
      draw_progress_ring(c, mid, 11, 3, five.known ? five.percent_used / 100 : 0, rgb8(58, 32, 24),
                         palette::kClaudeOrange);
      draw_progress_ring(c, mid, 6.5f, 3, week.known ? week.percent_used / 100 : 0, palette::kFocusTrack,
                         palette::kFocusBlue);
      return;
    }
    case 5: {
      const Rgba pink = rgb8(255, 55, 95);
      c.draw_ellipse(mid, 9, 9, pink, 1.75f);
      draw_glyph(c, 0xE73E, {18.5f, 19}, 9, pink);
      return;
    }
    case 6: draw_glyph(c, 0xE77F, mid, 14, palette::kPrimary); return;
    case 7: draw_glyph(c, 0xE8BD, {18.5f, 19.5f}, 14, palette::kPrimary); return;
    case 8: {
      const Playlist* ready = app.mood.ready_playlist();
      // There may be no ready playlist, or one without colours; both cases use the fixed purple.
      paint_disc_icon(c, 18.5f, 18.5f, 12.5f,
                      ready && !ready->palette.empty() ? ready->palette.front() : rgb8(191, 90, 242));
      return;
    }
    case 9: draw_glyph(c, 0xE713, mid, 14, palette::kPrimary); return;
    case 10:
      c.draw_ellipse(mid, 12, 12, palette::kClaudeOrange, 1.75f);
      draw_text_box(c, session_initial(app, index), {0, 0, 37, 37}, text_style(14, FontFamily::SegoeUi, 2),
                    palette::kClaudeOrange, TextAlign::Centre);
      return;
    default: draw_glyph(c, 0xE80F, mid, 14, palette::kPrimary); return;
  }
}

void paint_centre_rule_row(Canvas& c, const App& app, uint64_t i, float y, float R, uint8_t shown_source, bool lifted,
                           std::vector<HitRegion>* regions) {
  const auto& rules = app.config.ring_centre.rules;
  if (i >= rules.size()) return;
  const Rule& rule = rules[i];
  // A lifted row drops the highlight and the "Now" mark even when its source is the one shown, as
  // it has the drag outline instead.
  const bool showing = !lifted && static_cast<uint8_t>(rule.source) == shown_source;
  const RectF box{14, y + 1, R - 14, 32};
  if (lifted) {
    c.fill_rounded_rect(box, 10, 10, palette::kDarkFill);
    c.draw_rounded_rect(box, 10, 10, palette::kWhite.with_alpha(0.28f), 1);
  } else if (showing) {
    c.fill_rounded_rect(box, 10, 10, palette::kWhite.with_alpha(0.06f));
  }
  draw_glyph(c, 0xE700, {26, y + 17}, 11, palette::kWhite.with_alpha(lifted ? 0.7f : 0.28f));
  const RectF sw = paint_toggle_switch(c, 42, y + 17, rule.on);
  // Radius 12 with a stroke of 1.68 and content of 7.68 keeps the 0.14 and 0.64 proportions of
  // paint_centre_preview.
  c.draw_ellipse({94, y + 17}, 12, 12, palette::kWhite.with_alpha(0.16f), 1.68f);
  paint_centre_content(c, app, preview_centre_rule(rule.source, rule.option, build_centre_snapshot(app)), 94, y + 17,
                       7.68f);
  const TextStyle label_style = text_style(13, FontFamily::SegoeUi, 2);
  const std::string_view label = centre_source_label(rule.source);
  const float K = c.measure_text(label, label_style);
  draw_text_box(c, label, {118, y, K + 1, 34}, label_style, rule.on ? palette::kPrimary : palette::kSecondary);
  if (showing) draw_text_box(c, "Now", {R - 28 - 60, y, 60, 34}, text_style(12), palette::kGreen, TextAlign::Trailing);
  const auto options = centre_source_options(rule.source);
  // A stored option beyond the list shows the last one. The list must not be empty, since size() -
  // 1 would wrap round.
  const std::string_view option =
      rule.on ? options[std::min<size_t>(rule.option, options.size() - 1)] : std::string_view("Off");
  // The box ends at R - 60. A long label can use up the width: with R = 300 and K = 130 it would
  // be -16, so it is held at 0.
  draw_text_box(c, option, {126 + K, y, std::max(R - 186 - K, 0.0f), 34}, text_style(13), palette::kSecondary);
  draw_glyph(c, 0xE76C, {R - 14, y + 17}, 11, palette::kSecondary);
  if (!regions) return;
  // The switch's area is widened by 4 at the sides and 6 above and below. It overlaps the row's
  // box and is pushed before it; keep that order, since a search that takes the first match would
  // otherwise never reach the switch.
  const RectF toggle{sw.x - 4, sw.y - 6, std::max(sw.w + 8, 0.0f), std::max(sw.h + 12, 0.0f)};
  regions->push_back({toggle, PanelAction::rule_row(i, 0)});
  regions->push_back({box, PanelAction::rule_row(i, 1)});
}

std::string centre_chip_label(const App& app, const CentreChip& chip) {
  switch (chip.kind) {
    case 0: return std::string(centre_preset_name(chip.preset));
    // A set may have been deleted since the chip was laid out; its label is then empty.
    case 1: return chip.set < app.config.ring_sets.size() ? app.config.ring_sets[chip.set].name : std::string();
    case 2: return "Custom";
    default: return "+ Save";
  }
}

CentreChipLayout layout_centre_preset_chips(Typesetter& text, const App& app) {
  std::vector<CentreChip> items;
  for (uint8_t p = 0; p < kCentrePresetCount; ++p) items.push_back(CentreChip{0, 0, 0, 28, 0, p, 0});
  for (size_t s = 0; s < app.config.ring_sets.size(); ++s) items.push_back(CentreChip{0, 0, 0, 28, 1, 0, s});
  const Rules& live = app.config.ring_centre;
  // match_centre_preset returns the preset count when none matches. "Custom" and "+ Save"
  // therefore appear only while the live rules equal neither a preset nor a saved set.
  if (match_centre_preset(live) == kCentrePresetCount && !saved_set_with_rules(app.config.ring_sets, live)) {
    items.push_back(CentreChip{0, 0, 0, 28, 2, 0, 0});
    items.push_back(CentreChip{0, 0, 0, 28, 3, 0, 0});
  }
  const TextStyle style = text_style(13, FontFamily::SegoeUi, 1);
  float x = 0, y = 0;
  for (CentreChip& chip : items) {
    chip.w = text.measure_text(centre_chip_label(app, chip), style) + 26 + (chip.kind == 1 ? 16.0f : 0.0f);
    // A chip that would cross the right edge starts a new row, unless it is the first in its row:
    // one wider than the row stays there rather than leave an empty row above. If the row were 300
    // wide, chips of 120, 110 and 90 would start at 0, 128 and, as 246 + 90 is too far, at 0 on
    // the next row.
    if (x > 0 && x + chip.w > kChipRowWidth) {
      x = 0;
      y += 34;
    }
    chip.x = x;
    chip.y = y;
    x += chip.w + 8;
  }
  // The height runs from the top of the first row to 40 below the top of the last: 40 for one row,
  // 74 for two.
  return {std::move(items), y + 40};
}

}  // namespace velka
