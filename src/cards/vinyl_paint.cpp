// The vinyl card's painter: plinth, sleeve, platter and record, speed knob,
// tonearm, track list and status line, in that order.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/utf.h"
#include "cards/card_helpers.h"
#include "cards/vinyl.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace velka {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTau = 2 * kPi;

constexpr Rgba kCream = rgb8(244, 238, 226);
constexpr Rgba kPaper = rgb8(243, 235, 218);
constexpr Rgba kSteel = rgb8(164, 167, 174);
constexpr Rgba kBrightSteel = rgb8(242, 243, 245);
constexpr Rgba kDarkSteel = rgb8(93, 96, 102);
constexpr Rgba kKnobGrey = rgb8(35, 36, 40);
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kClear{0, 0, 0, 0};

// Lightened p0 raised to a luminance of at least 0.45: the card's accent.
Rgba accent_colour(const Rgba& p0) {
  Rgba v = lighten(p0, 0.25f);
  const float lum = luminance(v);
  // The share t solves lum + t(1 - lum) = 0.45. A luminance of 0.2 gives 0.25 / 0.8 = 0.3125.
  if (lum < 0.45f) v = lighten(v, (0.45f - lum) / (1 - lum));
  return v;
}

// The methods take finished canvas units and do not apply k, so callers scale their own sizes.
// Widths passed without k, such as hairlines, stay the same on a card of any size.
struct Painter {
  Canvas& c;
  float k;

  void line(Point a, Point b, float width, const Rgba& colour) const {
    c.draw_line(a, b, colour, width, &round_stroke());
  }
  void circle(Point centre, float r, const Rgba& colour) const { c.fill_ellipse(centre, r, r, colour); }
  void outline(Point centre, float r, float width, const Rgba& colour) const {
    c.draw_ellipse(centre, r, r, colour, width);
  }
  // The annulus from radius a out to b, as one outline.
  void ring_band(Point centre, float a, float b, const Rgba& colour) const {
    // One stroke as wide as the band, centred on its middle radius: from 40 to 60 it is a circle
    // of radius 50 drawn 20 wide. The inner radius must come first or the width turns negative.
    outline(centre, (a + b) / 2, b - a, colour);
  }
  void rounded(const RectF& r, float radius, const Brush& brush) const { c.fill_rounded_rect(r, radius, radius, brush); }
  void rounded_outline(const RectF& r, float radius, float width, const Rgba& colour) const {
    c.draw_rounded_rect(r, radius, radius, colour, width);
  }
  void radial_disc(Point centre, float r, const GradientStop (&stops)[3]) const {
    auto list = make_gradient_stops(stops);
    // Without gradient stops there is no brush, so the disc is left out and the rest of the card
    // still draws.
    if (!list) return;
    c.fill_ellipse(centre, r, r, Brush::radial(centre, r, r, std::move(*list)));
  }
  void gradient(const RectF& area, Point from, Point to, std::span<const GradientStop> stops) const {
    fill_rect_gradient(c, area, from, to, stops);
  }
  // Turned takes whole turns, hence the division. It stays in scope while draw runs, so callers
  // lay parts out as if they pointed along +x from the given point.
  void with_rotation(Point about, float radians, auto&& draw) const {
    Turned turned(c, radians / kTau, about);
    draw();
  }
};

RectF corners(float l, float t, float r, float b) { return {l, t, r - l, b - t}; }

// Each character turned to follow the circle: over the top clockwise, or
// (mirrored) under the bottom, both read from left to right.
void draw_text_on_arc(Canvas& canvas, std::string_view text, std::span<const float> widths, Point centre, float r,
                      TextStyle style, const Rgba& colour, float spacing, bool mirror) {
  // The widths must have been measured from this same text, one per character; the loop stops at
  // whichever runs out first.
  const size_t n = widths.size();
  if (n == 0 || !(r > 0)) return;
  float total = static_cast<float>(n - 1) * spacing;
  for (float w : widths) total += w;
  // Positions run along the arc from -total / 2 to total / 2, which centres the text on the top,
  // or on the bottom when mirrored.
  float g = -total / 2;
  const float size = style.size();
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) {
    const size_t start = pos;
    next_code_point(text, pos);
    const float wi = widths[i];
    // The angle is that of the character's middle, so wide and narrow letters both sit square to
    // the circle.
    const float a = (g + wi / 2) / r;
    // Under the bottom, pi - a puts the first letters, whose a is negative, past pi and so on the
    // left. The turn below is negated as well, to keep the letters upright.
    const float shown = mirror ? kPi - a : a;
    const Point q{centre.x + r * std::sin(shown), centre.y - r * std::cos(shown)};
    {
      Turned turned(canvas, (mirror ? -a : a) / kTau, q);
      // The box is twice the character's width and height around the point, so centring sets the
      // glyph there with room to spare.
      draw_text_box(canvas, text.substr(start, pos - start), {q.x - wi, q.y - size, 2 * wi, 2 * size}, style, colour,
                    TextAlign::Centre);
    }
    g += wi + spacing;
  }
}

// Holds references into the arguments and settles the play state once, so that each drawing method
// reads the same answer. An instance must not outlive the call that supplied them.
struct Card {
  const VinylCardArgs& in;
  Painter p;
  const VinylLayout& l;
  const CardData& d;
  float k;
  RectF S;  // the sleeve
  Rgba accent;
  bool on_side;
  // Members are initialised in the order they are declared, and spinning is computed from on_side,
  // so on_side has to stay above it.
  bool spinning;
  bool failed;

  explicit Card(const VinylCardArgs& args)
      : in(args),
        p{args.canvas, args.layout.k},
        l(args.layout),
        d(args.data),
        k(args.layout.k),
        S(args.layout.sleeve),
        accent(accent_colour(args.data.palette[0])),
        on_side(args.playing_row.has_value() && args.needle.has_value()),
        spinning(on_side && args.data.is_playing),
        failed(args.data.failed) {}

  Canvas& c() const { return in.canvas; }
  const Rgba& p0() const { return d.palette[0]; }
  const Rgba& p1() const { return d.palette[1]; }
  const Rgba& p2() const { return d.palette[2]; }

  void plinth() const {
    const RectF& r = in.rect;
    const GradientStop stops[] = {{0, mix(rgb8(28, 28, 32), p0(), 0.07f)}, {1, mix(rgb8(11, 11, 13), p1(), 0.05f)}};
    // The four bands surround the sleeve and leave its square unfilled. sleeve() does not fill it
    // either, but draws its shading and print over what the canvas already holds there.
    const RectF bands[] = {{r.x, r.y, r.w, S.y - r.y},
                           {r.x, S.bottom(), r.w, r.bottom() - S.bottom()},
                           {r.x, S.y, S.x - r.x, S.h},
                           {S.right(), S.y, r.right() - S.right(), S.h}};
    // Each band uses the card's full height as its gradient line, so the colours meet without a
    // step where bands touch.
    for (const RectF& b : bands) p.gradient(b, {0, r.y}, {0, r.bottom()}, stops);

    const float R = l.disc_radius;
    // The glows reach well past the card's edges, so they are cut to its rect.
    c().push_clip(r);
    fill_radial_glow(c(), {l.centre.x - 0.4f * R, l.centre.y - 0.3f * R}, 2.2f * R, p1().with_alpha(0.11f));
    fill_radial_glow(c(), {r.x, r.bottom()}, 1.6f * R, p2().with_alpha(0.07f));
    c().pop_clip();

    const GradientStop sheen[] = {{0, white(0.05f)}, {1, white(0)}};
    p.gradient(bands[0], {0, r.y}, {0, r.y + 34 * k}, sheen);
    // The left band starts 16k down and is lit for 18k more, reaching the 34k at which the sheen
    // has faded to nothing. Both parts share one gradient line, so they join smoothly.
    p.gradient({r.x, S.y, S.x - r.x, 18 * k}, {0, r.y}, {0, r.y + 34 * k}, sheen);

    const GradientStop below[] = {{0, black(0.55f)}, {1, black(0)}};
    // The sleeve's shadow is painted just outside its bottom and right edges, shifted three units
    // to look cast from the upper left.
    p.gradient({S.x + 3, S.bottom(), S.w, 7 * k}, {0, S.bottom()}, {0, S.bottom() + 7 * k}, below);
    const GradientStop beside[] = {{0, black(0.5f)}, {1, black(0)}};
    p.gradient({S.right(), S.y + 3, 6 * k, S.h}, {S.right(), 0}, {S.right() + 6 * k, 0}, beside);

    for (float hx : {r.x + 46 * k, S.x - 30 * k}) hinge(hx);

    // The inset keeps the whole stroke inside the card, and the max calls keep a tiny rect from
    // giving a negative size.
    p.rounded_outline({r.x + 0.6f, r.y + 0.6f, std::max(r.w - 1.2f, 0.0f), std::max(r.h - 1.2f, 0.0f)}, 17.4f, 1,
                      white(0.09f));
  }

  // The plate starts 3k above the card's top edge. The clip set by the prelude cuts that part
  // away, so the hinge seems to wrap over the edge.
  void hinge(float hx) const {
    const float y = in.rect.y;
    p.rounded(corners(hx - 10 * k + 0.6f, y - 3 * k + 1.4f, hx + 10 * k + 0.6f, y + 5 * k + 1.4f), 1.5f,
              black(0.55f));
    const GradientStop plate[] = {{0, rgb8(46, 47, 52)}, {1, rgb8(26, 27, 30)}};
    const RectF plate_rect{hx - 10 * k, y - 3 * k, 20 * k, 8 * k};
    p.rounded(plate_rect, 1.5f, Brush::linear({0, y - 3 * k}, {0, y + 5 * k}, {plate[0], plate[1]}));
    p.rounded_outline(plate_rect, 1.5f, 0.6f, white(0.12f));
    p.line({hx - 10 * k + 1, y + 5 * k - 0.5f}, {hx + 10 * k - 1, y + 5 * k - 0.5f}, 0.5f, white(0.2f));
    for (float sx : {hx - 6 * k, hx + 6 * k}) {
      const Point screw{sx, y + 1.8f * k};
      p.circle(screw, 1.1f * k, kDarkSteel);
      p.line({screw.x - 0.7f * k, screw.y}, {screw.x + 0.7f * k, screw.y}, 0.4f, black(0.6f));
    }
  }

  void sleeve() const {
    const uint32_t seed = d.seed;
    const Point c0{S.x + 0.5f * S.w, S.y + 0.52f * S.h};
    const float wear = 0.43f * S.w;
    const float u1 = card_hash_mix(seed ^ 0x77u, 3), u2 = card_hash_mix(seed ^ 0x77u, 4);
    const int arcs = u2 > 0.5f ? 4 : 3;
    float s = u1;
    // The wear ring is three or four arcs inside a span of 0.68 that starts at u1. With four arcs
    // and every mix at 0.5, each arc is 0.17 long with a gap of 0.04, so they start at 0, 0.21,
    // 0.42 and 0.63 past u1, and the last is cut at 0.68.
    for (int j = 0; j < arcs; ++j) {
      const auto uj = static_cast<uint32_t>(j);
      const float e = std::min(u1 + 0.68f, s + (0.75f + 0.5f * card_hash_mix(seed ^ 0x78u, uj)) * 0.68f /
                                                   static_cast<float>(arcs));
      // Long arcs and gaps can push the start past the limit; e is then no greater than s and
      // nothing is drawn.
      if (e > s) {
        // A broad pale band with a dark line on its inner side and a light one on its outer side
        // reads as a pressed ridge.
        draw_arc(c(), c0, wear, 5 * k, s, e, white(0.075f));
        draw_arc(c(), c0, wear - 2.5f * k, 0.6f, s, e, black(0.18f));
        draw_arc(c(), c0, wear + 2.5f * k, 0.5f, s, e, white(0.1f));
      }
      s = e + 0.025f + 0.03f * card_hash_mix(seed ^ 0x79u, uj);
    }
    p.outline(c0, 0.34f * wear, 2 * k, white(0.05f));

    const float F = in.fit.sleeve_size;
    // The width is 152k - 26k = 126k, the same that fit_sleeve_title() counted lines against. If
    // they differ, the title may wrap to more lines than were planned for.
    auto title = c().make_text_layout(in.fit.sleeve_title, text_style(F, FontFamily::Georgia, 3), TextAlign::Leading,
                                      S.w - 26 * k, 3 * F, true);
    // The title's height places the scrim, the accent rule and the artists line. Without a layout
    // or its metrics, one font size stands in for it.
    float th = F;
    if (title)
      if (auto m = (*title)->metrics()) th = m->height;
    const float ty = S.y + 26.5f * k;

    // The artists line ends 20k below the title, so 22k keeps all the lettering over the scrim.
    // The scrim has to be painted before any text.
    const float scrim_end = ty + th + 22 * k;
    const GradientStop scrim[] = {{0, black(0.48f)}, {0.55f, black(0.32f)}, {1, black(0)}};
    p.gradient({S.x, S.y, S.w, scrim_end - S.y}, {0, S.y}, {0, scrim_end}, scrim);

    const GradientStop right_edge[] = {{0, black(0.6f)}, {1, black(0)}};
    p.gradient({S.right() - 5 * k, S.y, 5 * k, S.h}, {S.right(), 0}, {S.right() - 5 * k, 0}, right_edge);
    p.line({S.right() - 5 * k, S.y + 1}, {S.right() - 5 * k, S.bottom() - 1}, 0.6f, white(0.16f));
    const GradientStop left_edge[] = {{0, black(0)}, {1, black(0.45f)}};
    p.gradient({S.x, S.y, 4 * k, S.h}, {S.x + 4 * k, 0}, {S.x, 0}, left_edge);
    p.line({S.x + 0.5f, S.y + 1}, {S.x + 0.5f, S.bottom() - 1}, 0.8f, white(0.3f));

    p.rounded_outline(corners(S.x + 7 * k, S.y + 7 * k, S.right() - 7 * k, S.bottom() - 7 * k), 1, 1.1f,
                      kCream.with_alpha(0.82f));
    p.rounded_outline(corners(S.x + 9.5f * k, S.y + 9.5f * k, S.right() - 9.5f * k, S.bottom() - 9.5f * k), 0.5f,
                      0.5f, kCream.with_alpha(0.32f));

    const float stereo_w = c().measure_text("STEREO", bahn(9, 2));
    // The 5.4 is the letter spacing, six letters at 0.9 each, which plain measuring does not
    // include; 6k is padding.
    const float badge_w = stereo_w + 5.4f + 6 * k;
    const float badge_left = S.right() - 13 * k - badge_w;
    p.rounded_outline({badge_left, S.y + 11.5f * k, badge_w, 12 * k}, 1.5f, 0.8f, kCream.with_alpha(0.85f));
    // The badge's middle is 17.5k down, and half the 9-unit type size is taken off to centre the
    // lettering on it.
    const float text_y = S.y + 17.5f * k - 4.5f;
    draw_spaced_text(c(), "STEREO", badge_left + 3.4f * k, text_y, bahn(9, 2), kCream, 0.9f);
    const float brand_w = draw_spaced_text(c(), "VELKA", S.x + 13 * k, text_y, bahn(9, 3), kCream, 1.6f);
    p.circle({S.x + 17 * k + brand_w, S.y + 17.5f * k}, 1.2f * k, accent);
    // The number gets what remains between the accent dot and the badge, stopping 4k short of the
    // badge. That is why both neighbours are measured first.
    draw_text_box(c(), vinyl_catalogue_number(d),
                  {S.x + 21 * k + brand_w, S.y + 10.5f * k, badge_left - S.x - 25 * k - brand_w, 14 * k}, bahn(9, 0),
                  kCream.with_alpha(0.8f));

    if (title) {
      const Point at{S.x + 13 * k, ty};
      // Two offset dark copies go down before the cream one, to lift the title off the picture.
      c().draw_text_layout({at.x, at.y + 1.2f}, **title, black(0.3f));
      c().draw_text_layout({at.x + 0.6f, at.y + 0.8f}, **title, black(0.45f));
      c().draw_text_layout(at, **title, kCream);
    }
    p.line({S.x + 13 * k, ty + th + 4 * k}, {S.x + 31 * k, ty + th + 4 * k}, 1.2f, accent);
    draw_text_box(c(), vinyl_artists_line(c(), d.songs, S.w - 26 * k), {S.x + 13 * k, ty + th + 7 * k, S.w - 26 * k, 13 * k},
                  bahn(10, 2), kCream.with_alpha(0.9f));

    const Point glare[] = {{S.x + 0.52f * S.w, S.y},
                           {S.x + 0.70f * S.w, S.y},
                           {S.x + 0.18f * S.w, S.bottom()},
                           {S.x, S.bottom()},
                           {S.x, S.y + 0.95f * S.h}};
    // Painted after the lettering, so the reflection crosses the print as well as the picture.
    fill_polygon(c(), glare, white(0.045f));
    p.line({S.x + 0.78f * S.w, S.y + 2}, {S.x + 0.62f * S.w, S.y + 0.24f * S.h}, 0.6f, white(0.12f));

    // Each glow is centred on a corner, and the clip keeps just the quarter that falls on the
    // sleeve.
    c().push_clip(S);
    for (Point corner : {Point{S.x, S.y}, Point{S.right(), S.y}, Point{S.x, S.bottom()}, Point{S.right(), S.bottom()}})
      fill_radial_glow(c(), corner, 3.5f * k, white(0.12f));
    c().pop_clip();
    p.rounded_outline(S, 1.5f, 1, black(0.55f));

    sticker();
  }

  void sticker() const {
    const float x0 = S.x + 9 * k, y0 = S.bottom() - 27 * k, sw = S.w - 18 * k, sh = 18 * k;
    p.rounded({x0 + 0.6f, y0 + 1.2f, sw, sh}, 3, black(0.4f));
    p.rounded({x0, y0, sw, sh}, 3, kPaper);
    p.rounded({x0, y0, 16 * k, sh}, 3, p0());
    // The colour tab is rounded on all four corners. This strip, as wide as the corner radius,
    // squares off its right side where it meets the paper.
    c().fill_rect(corners(x0 + 16 * k - 3, y0, x0 + 16 * k, y0 + sh), p0());
    const Rgba ink = rgb8(43, 38, 32);
    // The glyph switches between dark ink and paper colour by the tab's luminance, so it stays
    // readable on light and dark palettes.
    draw_glyph(c(), 0xEC4F, {x0 + 8 * k, y0 + 9 * k}, 8.5f, luminance(p0()) > 0.55f ? ink : kPaper);
    draw_dashed_line(c(), {x0 + 16 * k + 1.5f, y0 + 2}, {x0 + 16 * k + 1.5f, y0 + sh - 2}, 1.5f, 1.5f,
                     ink.with_alpha(0.35f), 0.5f);
  }

  void record() const {
    const Point C = l.centre;
    const float R = l.disc_radius, RP = R + 4.5f * k;
    const float outer = l.outer_groove, inner = l.inner_groove, label = l.label_radius;
    const float sx = S.x;
    const std::vector<float>& radii = in.radii;
    const uint32_t seed = d.seed;

    // The clip ends at the sleeve's left edge, so the record looks tucked inside. The centre is
    // 50k left of that edge and the radius is 70k, which hides the last 20k.
    c().push_clip(corners(C.x - R - 20 * k, C.y - R - 20 * k, sx, C.y + R + 20 * k));
    p.radial_disc({C.x + 2.5f * k, C.y + 3.5f * k}, R + 9.5f * k, {{0, black(0.7f)}, {0.9f, black(0.5f)}, {1, black(0)}});
    c().fill_ellipse(C, RP, RP,
                     Brush::linear({C.x - RP, C.y - RP}, {C.x + RP, C.y + RP},
                                   {{0, rgb8(107, 110, 117)},
                                    {0.45f, rgb8(58, 60, 66)},
                                    {0.7f, rgb8(85, 88, 95)},
                                    {1, rgb8(58, 60, 66)}}));
    const Rgba dot = rgb8(18, 19, 22, 0.85f);
    const float rows[] = {1.2f, 2.13f, 3.06f, 3.99f};
    for (int q = 0; q < 4; ++q) {
      // Odd rows are turned by half a step, 2.5 degrees, so the dots interlock. Dots centred
      // beyond the sleeve's edge are skipped.
      const float rho = R + rows[q] * k, o = q % 2 == 0 ? 0 : 0.5f;
      for (int i = 0; i < 72; ++i) {
        const float theta = kTau * (static_cast<float>(i) + o) / 72;
        const Point at{C.x + rho * std::sin(theta), C.y - rho * std::cos(theta)};
        if (at.x < sx) p.circle(at, 0.42f * k, dot);
      }
    }
    p.outline(C, RP - 0.3f, 0.6f, white(0.28f));
    p.outline(C, RP + 0.2f, 0.6f, black(0.6f));
    p.outline(C, R + 0.8f * k, 1.6f * k, rgb8(24, 24, 26));
    p.circle(C, R, rgb8(13, 13, 15));

    const std::optional<size_t> m = in.playing_row;
    // The faint band runs from the outer groove in to the needle and marks the part of the side
    // already played.
    if (on_side) p.ring_band(C, *in.needle, outer, white(0.035f));
    // Radii run from the outside in, so the song's inner edge is entry m + 1.
    if (m) p.ring_band(C, radii[*m + 1], radii[*m], lighten(p0(), 0.15f).with_alpha(0.3f));

    grooves();

    // draw_vinyl_card() returns early on empty radii, so this cannot wrap below zero.
    const size_t songs = radii.size() - 1;
    // The gap is 38% of an average band, but at most 2.2k. At k = 1 the bands span 26 units: four
    // songs would give 2.47 and are held at 2.2, ten give 0.99. grooves() repeats the formula to
    // leave this space free, so change both together.
    const float gap = std::min(0.38f * (outer - inner) / static_cast<float>(std::max<size_t>(songs, 1)), 2.2f * k);
    if (songs >= 2)
      for (size_t b = 1; b < songs; ++b) {
        p.outline(C, radii[b], gap, rgb8(5, 5, 6));
        p.outline(C, radii[b] + gap / 2 + 0.2f * k, 0.5f, white(0.24f));
      }

    sheen();

    if (m) {
      // The playing song's edges are drawn after the sheen so that it does not wash them out, and
      // take the status colour when playback failed.
      const Rgba edge = failed ? d.status_colour.with_alpha(0.6f) : accent.with_alpha(0.65f);
      p.outline(C, radii[*m], 0.7f, edge);
      p.outline(C, radii[*m + 1], 0.7f, edge);
    }
    for (uint32_t i = 0; i < 9; ++i) {
      // The angle, distance and size of each speck come from the seed, so the dust stays put from
      // one paint to the next.
      const float a = kTau * card_hash_mix(seed ^ 0xD5u, i);
      const float rho = inner + (outer - inner) * card_hash_mix(seed ^ 0xD6u, i);
      p.circle({C.x + rho * std::sin(a), C.y - rho * std::cos(a)}, (0.35f + 0.4f * card_hash_mix(seed ^ 0xD7u, i)) * k,
               white(0.3f));
    }
    const float t0 = 0.55f + 0.3f * card_hash_mix(seed, 2);
    draw_arc(c(), {C.x - 6 * k, C.y + 4 * k}, outer - 8 * k, 0.5f, t0, t0 + 0.05f, white(0.16f));
    p.outline(C, outer + 1.2f * k, 2 * k, black(0.9f));
    p.outline(C, R - 0.6f, 0.8f, white(0.22f));
    p.outline(C, R - 1.6f * k, 0.5f, white(0.06f));
    // Fills the grooveless strip between the label and the inner groove, less a quarter unit at
    // either side.
    p.outline(C, (label + inner) / 2, inner - label - 0.5f, rgb8(24, 24, 27));
    p.outline(C, inner - 2 * k, 0.5f, white(0.14f));

    paper_label();

    p.circle(C, 2.8f * k, kBlack);
    p.circle(C, 2 * k, kSteel);
    p.circle({C.x - 0.6f * k, C.y - 0.6f * k}, 0.8f * k, kBrightSteel);

    // The sleeve's shadow falls across the platter's right edge.
    const float shade_r = R + 5 * k;
    // The layer is masked to a circle just beyond the platter, so the straight shadow strip
    // follows the platter's round edge and does not darken the plinth.
    c().push_layer({corners(C.x - shade_r, C.y - shade_r, C.x + shade_r, C.y + shade_r),
                    Geometry::ellipse(C, shade_r, shade_r), 1});
    const GradientStop shade[] = {{0, black(0.65f)}, {1, black(0)}};
    p.gradient({sx - 12 * k, C.y - R - 5 * k, 12 * k, 2 * R + 10 * k}, {sx, 0}, {sx - 12 * k, 0}, shade);
    // The layer was pushed inside the clip, so it must be popped first.
    c().pop_layer();
    c().pop_clip();
  }

  void grooves() const {
    const Point C = l.centre;
    const std::vector<float>& radii = in.radii;
    const float outer = l.outer_groove, inner = l.inner_groove;
    const size_t songs = radii.size() - 1;
    const float gap = std::min(0.38f * (outer - inner) / static_cast<float>(std::max<size_t>(songs, 1)), 2.2f * k);
    // A groove this close to a boundary would run into the dark gap that record() draws there.
    const float tol = 0.15f * k + gap / 2;
    // Circles of equal brightness share one path, so the whole groove field takes at most three
    // draws.
    Path buckets[3];
    // The loop ends only when rho reaches the outer groove, so the step has to be positive.
    if (!(0.85f * k > 0)) return;
    // Grooves are 0.85k apart, so at k = 1 the index runs from 0 to 30. It advances for skipped
    // grooves too, so the others keep their brightness when boundaries move.
    for (uint32_t j = 0;; ++j) {
      const float rho = inner + 0.85f * k * static_cast<float>(j);
      if (!(rho < outer)) break;
      bool near_boundary = false;
      for (size_t b = 1; b + 1 < radii.size() && !near_boundary; ++b) near_boundary = std::fabs(rho - radii[b]) <= tol;
      if (near_boundary) continue;
      // A mix of exactly 1 would give 3, one past the last bucket, hence the cap at 2.
      const int bucket = std::min(static_cast<int>(std::floor(3 * card_hash_mix(d.seed ^ 0x6Au, j))), 2);
      Path& path = buckets[bucket];
      path.begin({C.x, C.y - rho}, false);
      // An arc whose ends coincide has no defined circle, so each groove is two half circles.
      path.arc_to({C.x, C.y + rho}, rho, rho, true);
      path.arc_to({C.x, C.y - rho}, rho, rho, true);
      path.end(true);
    }
    const float alphas[] = {0.03f, 0.045f, 0.065f};
    for (int b = 0; b < 3; ++b)
      if (!buckets[b].figures.empty())
        c().draw_geometry(Geometry::from_path(std::move(buckets[b])), white(alphas[b]), 0.45f);
  }

  void sheen() const {
    const Point C = l.centre;
    const float R = l.disc_radius, mask_r = R - 0.8f;
    c().push_layer({corners(C.x - mask_r, C.y - mask_r, C.x + mask_r, C.y + mask_r),
                    Geometry::ellipse(C, mask_r, mask_r), 1});
    const float playing = d.playing_index ? static_cast<float>(*d.playing_index) : 0;
    // The sheen turns by 0.07 of a turn, about 25 degrees, for each step of the playing index, so
    // a change of song looks like a moved record.
    const float a0 = 0.12f + 0.1f * card_hash_mix(d.seed, 1) + 0.07f * playing;
    auto wedge = [&](float theta, float hw, const Rgba& colour) {
      // The wedge is a plain triangle, and its far side must clear the disc. At the widest half
      // angle, 36 degrees, that side is still 1.3R × 0.81 = 1.05R from the centre. The round mask
      // trims the rest.
      const float reach = 1.3f * R;
      const Point tri[] = {C,
                           {C.x + reach * std::sin(theta - hw), C.y - reach * std::cos(theta - hw)},
                           {C.x + reach * std::sin(theta + hw), C.y - reach * std::cos(theta + hw)}};
      fill_polygon(c(), tri, colour);
    };
    const float widths[][2] = {{0.6283185f, 0.05f}, {0.3769911f, 0.08f}, {0.1884956f, 0.12f}, {0.0753982f, 0.18f}};
    // Four nested wedges add up to a bright core with soft flanks. The opposite side repeats them
    // at 60% strength.
    for (auto [offset, strength] : {std::pair{0.0f, 1.0f}, std::pair{0.5f, 0.6f}}) {
      const float theta = kTau * (a0 + offset);
      for (const auto& w : widths) wedge(theta, w[0], white(w[1] * strength));
    }
    wedge(kTau * (a0 + 0.09f), 0.13f, p2().with_alpha(0.07f));
    wedge(kTau * (a0 + 0.41f), 0.11f, p1().with_alpha(0.06f));
    c().pop_layer();
  }

  void paper_label() const {
    const Point C = l.centre;
    const float L = l.label_radius;
    p.outline(C, L + 1.8f * k, 0.5f, white(0.08f));
    const Rgba lc = mix(p0(), kCream, 0.18f);
    p.circle(C, L, lc);
    fill_radial_glow(c(), {C.x - 0.4f * L, C.y - 0.45f * L}, 1.1f * L, white(0.16f));
    p.radial_disc(C, L, {{0, kClear}, {0.8f, kClear}, {1, black(0.18f)}});
    // The ink is the label's own colour pushed far toward black or white, whichever contrasts, so
    // the print keeps a tint of the palette.
    const Rgba ink = luminance(lc) > 0.5f ? mix(lc, kBlack, 0.78f) : mix(lc, kWhite, 0.85f);
    p.outline(C, L - 2.2f * k, 0.6f, ink.with_alpha(0.5f));
    const Rgba print = mix(p1(), ink, 0.4f);
    // A second ring in another tint, slightly off centre, imitates a misaligned print pass.
    p.outline({C.x + 0.4f * k, C.y - 0.3f * k}, L - 2.2f * k, 0.5f, print.with_alpha(0.35f));

    const float arc_r = L - 6.2f * k;
    // The radius and the 0.3 spacing must match those in fit_label_text(), which judged whether
    // the title fits this arc.
    draw_text_on_arc(c(), in.fit.label_text, in.fit.label_advances, C, arc_r,
                     text_style(in.fit.label_size, FontFamily::Georgia, 3), ink, 0.3f, false);
    // The text and style repeat kImprint and kImprintStyle in vinyl.cpp, where the advances were
    // measured; if only one side changes, the letters are spaced wrongly.
    draw_text_on_arc(c(), "VELKA RECORDS", in.fit.imprint_advances, C, arc_r, bahn(9, 2), ink, 0.9f, true);
    std::string side = "SIDE ";
    append_utf8(side, in.side.letter);
    draw_text_box(c(), side, {C.x - 0.65f * L, C.y - 15.5f * k, 1.3f * L, 11 * k}, bahn(9, 2), ink, TextAlign::Centre);
    draw_text_box(c(), vinyl_catalogue_number(d), {C.x - 0.65f * L, C.y + 4.5f * k, 1.3f * L, 11 * k}, bahn(9, 0), ink,
                  TextAlign::Centre);
    // The two words end and start 4k either side of the centre, which leaves room for the spindle
    // hole, 2.8k in radius.
    draw_text_box(c(), "33⅓", {C.x - L, C.y - 5.5f * k, L - 4 * k, 11 * k}, bahn(9, 2), ink, TextAlign::Trailing);
    draw_text_box(c(), "RPM", {C.x + 4 * k, C.y - 5.5f * k, L - 4 * k, 11 * k}, bahn(9, 2), ink, TextAlign::Leading);
  }

  void speed_knob() const {
    const Point K = l.knob;
    // A unit vector about 40 degrees from straight up. The side factor of -1 or 1 mirrors it,
    // giving both speed marks the same tilt.
    const Point e{0.6374241f, 0.7705132f};
    auto speed = [&](std::string_view text, float side, const Rgba& colour) {
      const Point centre{K.x + side * 16 * k * e.x, K.y - 16 * k * e.y};
      draw_text_box(c(), text, {centre.x - 8 * k, centre.y - 6 * k, 16 * k, 12 * k}, bahn(9, 2), colour,
                    TextAlign::Centre);
      p.line({K.x + side * 8.6f * k * e.x, K.y - 8.6f * k * e.y}, {K.x + side * 10.4f * k * e.x, K.y - 10.4f * k * e.y},
             0.8f, colour);
    };
    // The lit mark and the pointer drawn last both face upper left; to select the other speed,
    // change both.
    speed("33", -1, accent);
    speed("45", 1, white(0.5f));
    const float r = 7.5f * k;
    p.circle({K.x + 1.0f, K.y + 1.6f}, r, black(0.55f));
    p.circle(K, r, kKnobGrey);
    for (int i = 0; i < 28; ++i) {
      const float phi = kTau * static_cast<float>(i) / 28;
      const Point dir{std::sin(phi), -std::cos(phi)};
      p.line({K.x + 5.9f * k * dir.x, K.y + 5.9f * k * dir.y}, {K.x + (r - 0.3f) * dir.x, K.y + (r - 0.3f) * dir.y},
             0.5f, white(0.07f + 0.12f * (0.5f - 0.5f * std::cos(phi + 0.8f))));
    }
    p.outline(K, r, 0.6f, white(0.16f));
    p.radial_disc({K.x - 1.2f * k, K.y - 1.2f * k}, 5.2f * k, {{0, kBrightSteel}, {0.6f, kSteel}, {1, kDarkSteel}});
    p.outline(K, 4.4f * k, 0.4f, black(0.25f));
    p.line({K.x - 1.2f * k * e.x, K.y - 1.2f * k * e.y}, {K.x - 5.6f * k * e.x, K.y - 5.6f * k * e.y}, 1.2f * k,
           accent);
  }

  void tonearm() const {
    const Point P = l.pivot;
    const float Lr = l.arm_length;
    // The same resting direction as in vinyl_stylus_point(). They must agree, or the parked arm
    // misses its post.
    const Point v{-0.1045285f, 0.9945219f};
    const Point S_ = vinyl_stylus_point(l, on_side ? in.needle : std::nullopt);
    // Dividing by the arm length gives a unit vector, because the stylus lies exactly that far
    // from the pivot both on the rest and where the two circles meet.
    const Point dvec{(S_.x - P.x) / Lr, (S_.y - P.y) / Lr};
    // The head is bent 0.38 radians, about 22 degrees, from the arm's line.
    const float arm_angle = std::atan2(dvec.y, dvec.x), head_angle = arm_angle - 0.38f;
    // Stretches the lever's shadow: the raised lever throws it 2.4 times as far as the lowered
    // one.
    const float f = spinning ? 1 : 2.4f;
    // Hovering means that the song is on this side but not playing. An arm on its rest is not
    // lifted and keeps the near, darker shadow.
    const bool lifted = on_side && !spinning;
    // The joint between arm and head, 15k behind the stylus along the head's axis. The headshell
    // below is drawn with the same length and angle, so the two meet here.
    const Point H{S_.x - 15 * k * std::cos(head_angle), S_.y - 15 * k * std::sin(head_angle)};

    // The rest post.
    const Point rest{P.x + 0.8f * Lr * v.x, P.y + 0.8f * Lr * v.y};
    p.circle({rest.x + 0.8f, rest.y + 4.4f * k}, 3.6f * k, black(0.5f));
    p.circle({rest.x, rest.y + 3.6f * k}, 3.6f * k, kKnobGrey);
    p.outline({rest.x, rest.y + 3.6f * k}, 3.6f * k, 0.5f, white(0.14f));
    const RectF cradle{rest.x - 2 * k, rest.y - 3.5f * k, 4 * k, 7 * k};
    p.rounded({cradle.x + 0.8f, cradle.y + 1.4f, cradle.w, cradle.h}, 1.2f, black(0.55f));
    const GradientStop steel_across[] = {{0, kBrightSteel}, {0.5f, kSteel}, {1, kDarkSteel}};
    p.gradient(cradle, {rest.x - 2 * k, 0}, {rest.x + 2 * k, 0}, steel_across);
    p.rounded(corners(rest.x - 0.9f * k, rest.y - 2.9f * k, rest.x + 0.9f * k, rest.y + 1.3f * k), 0.9f,
              rgb8(20, 20, 23));
    p.rounded_outline(cradle, 1, 0.5f, black(0.4f));

    // The lift lever: raised unless the record spins.
    p.rounded({P.x + 12 * k + 0.8f, P.y - 5.5f * k + 1.2f, 6 * k, 5 * k}, 1.2f, black(0.5f));
    p.rounded({P.x + 12 * k, P.y - 5.5f * k, 6 * k, 5 * k}, 1.2f, kKnobGrey);
    p.line({P.x + 15 * k + 0.8f * k * f, P.y - 3 * k}, {P.x + 15 * k + k * f, P.y - 13 * k + 1.4f * k * f}, 2.5f * k,
           black(0.45f));
    p.line({P.x + 15 * k, P.y - 3 * k}, {P.x + 15 * k, P.y - 13 * k}, 2.5f * k, kSteel);
    p.line({P.x + 14.4f * k, P.y - 3 * k}, {P.x + 14.4f * k, P.y - 13 * k}, 0.6f, kBrightSteel.with_alpha(0.8f));
    p.circle({P.x + 15 * k + 0.9f * k * f, P.y - 13 * k + 1.3f * k * f}, 2.7f * k, black(0.45f));
    if (spinning)
      p.radial_disc({P.x + 14.2f * k, P.y - 13.8f * k}, 3.4f * k,
                    {{0, kSteel}, {0.6f, rgb8(124, 127, 134)}, {1, kDarkSteel}});
    else
      p.radial_disc({P.x + 14.2f * k, P.y - 13.8f * k}, 3.4f * k, {{0, kWhite}, {0.55f, kBrightSteel}, {1, kSteel}});
    p.outline({P.x + 15 * k, P.y - 13 * k}, 2.6f * k, 0.5f, black(0.35f));

    // The arm's shadow falls farther and fainter while it hovers.
    const float cs = lifted ? 2.2f : 1, shadow_a = lifted ? 0.32f : 0.5f;
    const Point o{2.2f * k * cs, 3.2f * k * cs};
    // The shadow bends at the joint as the arm does, narrow along the tube and wide under the
    // head.
    p.line({P.x + o.x, P.y + o.y}, {H.x + o.x, H.y + o.y}, 4 * k, black(shadow_a));
    p.line({H.x + o.x, H.y + o.y}, {S_.x + o.x, S_.y + o.y}, 7 * k, black(shadow_a));

    p.circle({P.x + 1, P.y + 1.5f}, 11.5f * k, black(0.55f));
    p.circle(P, 11.5f * k, rgb8(29, 30, 34));
    p.outline(P, 11.5f * k, 0.7f, white(0.14f));
    p.radial_disc({P.x - 1.5f * k, P.y - 1.5f * k}, 8 * k, {{0, kBrightSteel}, {0.7f, kSteel}, {1, kDarkSteel}});
    for (float r : {3.5f, 5.0f, 6.5f}) p.outline(P, r * k, 0.4f, black(0.18f));

    // In the turned frame +x runs along the arm, so negative offsets put the counterweight behind
    // the pivot.
    p.with_rotation(P, arm_angle, [&] {
      p.rounded(corners(P.x - 10 * k, P.y - 1.2f * k, P.x - 2 * k, P.y + 1.2f * k), 0.8f, kSteel);
      const RectF weight{P.x - 18 * k, P.y - 5.5f * k, 9 * k, 11 * k};
      p.rounded({weight.x + 1, weight.y + 1.5f, weight.w, weight.h}, 2, black(0.5f));
      const GradientStop metal[] = {
          {0, rgb8(107, 110, 117)}, {0.35f, kBrightSteel}, {0.6f, kSteel}, {1, rgb8(74, 76, 82)}};
      p.gradient(weight, {0, P.y - 5.5f * k}, {0, P.y + 5.5f * k}, metal);
      for (int j = 1; j <= 4; ++j) {
        // Four lines split the 9k weight into five equal parts, 1.8k apart.
        const float gx = P.x - 18 * k + static_cast<float>(j) * 9 * k / 5;
        p.line({gx, P.y - 5.5f * k + 0.6f}, {gx, P.y + 5.5f * k - 0.6f}, 0.5f, black(0.28f));
      }
      p.line({P.x - 10.8f * k, P.y - 5.5f * k}, {P.x - 10.8f * k, P.y + 5.5f * k}, 0.9f, accent.with_alpha(0.9f));
    });

    const Point t0{P.x + 4 * k * dvec.x, P.y + 4 * k * dvec.y};
    p.line(t0, H, 3.4f * k, rgb8(110, 113, 120));
    // A step of 0.7 units at right angles to the arm. For an arm pointing straight down it goes to
    // the right, so the highlight stays on one side of the tube.
    const Point shift{0.7f * dvec.y, -0.7f * dvec.x};
    p.line({t0.x + shift.x, t0.y + shift.y}, {H.x + shift.x, H.y + shift.y}, 1, kBrightSteel.with_alpha(0.9f));
    p.circle(P, 3.6f * k, kBrightSteel);
    p.outline(P, 3.6f * k, 0.5f, black(0.35f));
    p.circle(P, 1.3f * k, rgb8(58, 60, 66));

    // The headshell never covers the track list or the sleeve.
    c().push_clip(corners(l.list.right() + 4 * k, S.y - 40 * k, S.x, S.bottom() + 40 * k));
    p.with_rotation(S_, head_angle, [&] {
      // Turned about the stylus, the body reaches from the joint at -15k to 2k past the tip.
      const RectF body = corners(S_.x - 15 * k, S_.y - 4 * k, S_.x + 2 * k, S_.y + 4 * k);
      p.rounded(body, 1.6f, rgb8(42, 43, 48));
      p.rounded_outline(body, 1.6f, 0.6f, kBrightSteel.with_alpha(0.45f));
      p.rounded(corners(S_.x - 9.5f * k, S_.y - 3 * k, S_.x + k, S_.y + 3 * k), 1, p1());
      p.rounded(corners(S_.x - 9.5f * k, S_.y - 3 * k, S_.x + k, S_.y - 1.4f * k), 0.6f, white(0.3f));
      p.line({S_.x - 8 * k, S_.y + 4 * k}, {S_.x - 9.5f * k, S_.y + 9 * k}, 1.2f * k, kSteel);
    });
    c().pop_clip();

    // A glowing tip means playing and a hollow ring means hovering; on the rest the tip gets no
    // mark.
    if (spinning) {
      fill_radial_glow(c(), S_, 6 * k, accent.with_alpha(0.55f));
      p.circle(S_, 1.1f * k, kWhite);
    } else if (on_side) {
      p.outline(S_, 1.2f * k, 0.7f, white(0.85f));
    }
  }

  void track_list() const {
    const float x0 = l.list.x, y0 = l.list.y, wl = l.list.w, xr = x0 + wl;
    const size_t n = d.songs.size();
    const Rgba faint = accent.with_alpha(0.75f);
    std::string side = "SIDE ";
    append_utf8(side, in.side.letter);
    draw_spaced_text(c(), side, x0, y0 + 6 * k - 4.5f, bahn(9, 3), accent, 1.2f);
    draw_text_box(c(), std::to_string(n) + " SONGS", {x0, y0, wl, 12 * k}, bahn(9, 0), white(0.6f), TextAlign::Trailing);
    p.line({x0, y0 + 14 * k}, {xr, y0 + 14 * k}, 0.6f, white(0.16f));

    // The playing track, kNoTrack for none (a plain number: GCC's optimiser
    // takes an empty optional's unset value for a read one here).
    constexpr size_t kNoTrack = SIZE_MAX;
    // The row counts from the start of the side, while the window's entries are indices into the
    // whole list, so the start is added before they are compared.
    const size_t playing = in.playing_row ? in.side.start + *in.playing_row : kNoTrack;
    // Rows start 17k down and take at most six slots of 12.5k, the playing row counting as two.
    // They end by 92k, just above the rule at 94k.
    float y = y0 + 17 * k;
    for (const std::optional<size_t>& entry : vinyl_track_window(n, in.side, in.playing_row)) {
      if (!entry) {
        const Rgba marker = accent.with_alpha(0.6f);
        const float w1 = draw_text_box(c(), "SIDE B ▸", {x0 + 1.5f * k, y, wl, 12.5f * k}, bahn(9, 2), marker);
        // Counts all the songs on side B, including those listed below the marker.
        const float w2 = draw_text_box(c(), std::to_string(n - in.side.end) + " MORE", {x0, y, wl, 12.5f * k},
                                       bahn(9, 2), marker, TextAlign::Trailing);
        // The text calls return the drawn widths, so the rule fills just the space between them,
        // with 4k free at each end.
        p.line({x0 + 1.5f * k + w1 + 4 * k, y + 6.25f * k}, {xr - w2 - 4 * k, y + 6.25f * k}, 0.5f,
               accent.with_alpha(0.3f));
        y += 12.5f * k;
        continue;
      }
      const size_t j = *entry;
      // Numbering restarts on side B: with half = 4, index 3 is "A4" and index 4 is "B1".
      const std::string label = (j < in.side.half ? "A" + std::to_string(j + 1) : "B" + std::to_string(j - in.side.half + 1));
      const std::string_view name = j < n ? std::string_view(d.songs[j].name) : std::string_view();
      const std::string_view singer = j < n ? std::string_view(d.songs[j].singer) : std::string_view();
      if (j == playing) {
        p.rounded(corners(x0 - 3 * k, y + 0.5f, xr, y + 25 * k - 0.5f), 2.5f, p0().with_alpha(0.2f));
        p.rounded(corners(x0 - 3 * k, y + 0.5f, x0 - k, y + 25 * k - 0.5f), 1, accent);
        draw_text_box(c(), label, {x0 + 1.5f * k, y + 0.5f * k, 17 * k, 13 * k}, bahn(10.5f, 3), accent);
        draw_text_box(c(), name, {x0 + 18.5f * k, y + 0.5f * k, xr - (x0 + 18.5f * k) - k, 13 * k}, bahn(10.5f, 2),
                      kWhite);
        draw_text_box(c(), singer, {x0 + 18.5f * k, y + 12.5f * k, xr - (x0 + 18.5f * k) - 11 * k, 11 * k}, bahn(9, 0),
                      white(0.7f));
        const Point icon{xr - 5 * k, y + 18 * k};
        // Failure is tested first, so it shows even while the data still says playing; then pause,
        // then the playing bars.
        if (failed) {
          draw_glyph(c(), 0xE7BA, icon, 9, d.status_colour);
        } else if (!d.is_playing) {
          draw_glyph(c(), 0xF8AE, icon, 9, white(0.75f));
        } else {
          const float xs[] = {xr - 8.5f * k, xr - 5.9f * k, xr - 3.3f * k}, hs[] = {4 * k, 7 * k, 5 * k};
          for (int b = 0; b < 3; ++b)
            p.rounded({xs[b], y + 21.5f * k - hs[b], 1.8f * k, hs[b]}, 0.6f, accent);
        }
        y += 25 * k;
      } else {
        draw_text_box(c(), label, {x0 + 1.5f * k, y, 17 * k, 12.5f * k}, bahn(10, 3), faint);
        const float wt = xr - (x0 + 18.5f * k) - k;
        std::string text = std::string(name) + " · " + std::string(singer);
        // When name and singer do not fit together the singer is dropped whole, which leaves the
        // name as much room as possible.
        if (c().measure_text(text, bahn(10, 0)) > wt) text = std::string(name);
        draw_text_box(c(), text, {x0 + 18.5f * k, y, wt, 12.5f * k}, bahn(10, 0), white(0.66f));
        y += 12.5f * k;
      }
    }
    p.line({x0, y0 + 94 * k}, {xr, y0 + 94 * k}, 0.6f, white(0.16f));

    const auto [quote, size] = vinyl_caption_quote(c(), d.request_label, wl);
    if (auto layout = c().make_text_layout(quote, text_style(size, FontFamily::InkFree), TextAlign::Leading, wl, 28 * k,
                                           true)) {
      float height = 28 * k;
      if (auto m = (*layout)->metrics()) height = m->height;
      // Centres the quote in its 28k space. A taller quote starts at the top instead of moving up
      // over the rule, and without metrics the offset is 0.
      c().draw_text_layout({x0, y0 + 95 * k + std::max(0.0f, (28 * k - height) / 2)}, **layout, lighten(accent, 0.2f));
    }

    const RectF date_box{x0, y0 + 125 * k, wl, 12 * k};
    // What ends the date's line (the energy bars or the artist count) keeps
    // its place; the date is cut short of it rather than run into it.
    float end = 0;
    if (d.energy) {
      const float hs[] = {4, 5.5f, 7, 8.5f, 10};
      for (int j = 0; j < 5; ++j) {
        // Five bars at steps of 6.5k, each 4.5k wide, take 26k + 4.5k = 30.5k, so the last one
        // ends exactly at the right edge.
        const float bx = xr - 30.5f * k + 6.5f * k * static_cast<float>(j), bh = hs[j] * k;
        // An energy of 3 lights the first three bars; one of 0 leaves them all dim.
        p.rounded({bx, y0 + 135 * k - bh, 4.5f * k, bh}, 1, *d.energy >= j + 1 ? accent : white(0.16f));
      }
      end = 30.5f * k;
    } else {
      const size_t artists = distinct_artists(d.songs).size();
      end = draw_text_box(c(), std::to_string(artists) + (artists == 1 ? " ARTIST" : " ARTISTS"), date_box,
                          bahn(9, 0), white(0.62f), TextAlign::Trailing);
    }
    // Keeps 2k free before whatever ends the line. A very narrow column gives the date no width,
    // not a negative one.
    const float date_w = end > 0 ? std::max(0.0f, wl - end - 2 * k) : wl;
    draw_text_box(c(), vinyl_date_text(d.made_at), {x0, date_box.y, date_w, date_box.h}, bahn(9, 0), white(0.62f));
  }

  void status_line() const {
    const RectF& f = l.footer;
    const float ym = f.y + f.h / 2;
    const Rgba& sc = d.status_colour;
    fill_radial_glow(c(), {f.x + 3 * k, ym}, 7 * k, sc.with_alpha(0.45f));
    p.circle({f.x + 3 * k, ym}, 2.4f * k, sc);
    p.circle({f.x + 2.4f * k, ym - 0.7f * k}, 0.8f * k, white(0.7f));
    // The text starts 10k in, clear of the dot, whose right edge is at 5.4k.
    draw_sentence(c(), d.status, {f.x + 10 * k, f.y, f.w - 10 * k, f.h}, text_style(10.5f, FontFamily::SegoeUi, 1), sc,
                  TextAlign::Leading, kCardSentenceFloor);
  }
};

}  // namespace

void draw_vinyl_card(const VinylCardArgs& args) {
  // The radii always hold at least the outer groove when the prelude fills them. An empty list
  // would wrap the song counts in record() and grooves(), so nothing is drawn.
  if (args.radii.empty()) return;
  const Card card(args);
  // Later parts cover earlier ones: the sleeve's shading lies over the plinth's glows, and the
  // tonearm must follow the record to lie on top of it.
  card.plinth();
  card.sleeve();
  card.record();
  card.speed_knob();
  card.tonearm();
  card.track_list();
  card.status_line();
}

}  // namespace velka
