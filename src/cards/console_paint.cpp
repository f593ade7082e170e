// The console card's painter: faceplate, desk body and its brushed metal,
// the display panel with its texts and the ON AIR lamp, the VU meters, six
// channel strips, the master section and the footer, with the small
// controls they repeat.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "cards/console.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace velka {

namespace {

// Angles in this painter are in turns; this factor converts them to radians for sin and cos.
constexpr float kTau = 2 * std::numbers::pi_v<float>;
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kGreen{0.231f, 0.890f, 0.420f, 1};
constexpr Rgba kAmber{1, 0.690f, 0.125f, 1};
constexpr Rgba kRed{1, 0.231f, 0.188f, 1};
constexpr Rgba kPhosphor{0.486f, 0.969f, 0.871f, 1};
constexpr Rgba kDarkInk{0.165f, 0.141f, 0.094f, 1};
constexpr Rgba kRedInk{0.753f, 0.141f, 0.106f, 1};
Rgba phosphor(float a) { return kPhosphor.with_alpha(a); }
// c + (1 - c) t on red, green and blue, opaque.
Rgba lit_of(const Rgba& c) { return {c.r + (1 - c.r) * 0.2f, c.g + (1 - c.g) * 0.2f, c.b + (1 - c.b) * 0.2f, 1}; }
// The unlit look of a meter segment: a third of the colour's strength, so the green, amber and red
// zones can be told apart while dark.
Rgba dim_of(const Rgba& c) { return {0.32f * c.r, 0.32f * c.g, 0.32f * c.b, 1}; }

// Insets the rect by d on each side. The size stops at zero, so a rect 4 wide shrunk by 3 gets
// width 0 instead of -2.
RectF shrunk(const RectF& r, float d) {
  return {r.x + d, r.y + d, std::max(r.w - 2 * d, 0.0f), std::max(r.h - 2 * d, 0.0f)};
}

Point on_dial(Point c, float r, float turns) {
  return {c.x + r * std::sin(kTau * turns), c.y - r * std::cos(kTau * turns)};
}

// The offset is up and to the left in proportion to r, so knobs, caps and screws of different
// sizes share one light direction. For r 4.6 it is (-1.61, -2.07).
Brush radial_at(const std::vector<GradientStop>& stops, Point centre, float r) {
  return Brush::radial(centre, 1.2f * r, 1.2f * r, stops, {-0.35f * r, -0.45f * r});
}

Rgba tinted(const Rgba& base, const Rgba& desk) { return mix(base, desk, 0.16f); }

// Paints one desk. It holds references to the arguments and what they refer to, so it must not
// outlive the call that made it. Its methods draw straight to the canvas and keep no state between
// them; what links them is the drawing order in draw().
struct Desk {
  Canvas& c;
  const ConsoleCardArgs& a;
  const RectF& r;
  const ConsoleLayout& L;
  const CardData& d;
  float e;
  bool playing;
  // True for any playing index, even one past the end of the songs, so master() checks the range
  // itself before reading a song.
  bool chosen;

  explicit Desk(const ConsoleCardArgs& args)
      : c(args.canvas), a(args), r(args.rect), L(args.layout), d(args.data), e(args.energy),
        playing(args.data.is_playing), chosen(args.data.playing_index.has_value()) {}

  // The index is not checked; it must be 0 to 8, in the order console_brushes fills.
  const std::vector<GradientStop>& brush(size_t i) const { return a.brushes.stops[i]; }

  void faceplate_and_body() const {
    const Rgba desk = mix(d.palette[0], kBlack, 0.72f);
    const Rgba top = tinted({0.180f, 0.188f, 0.208f, 1}, desk);
    Rgba bottom = tinted({0.067f, 0.071f, 0.078f, 1}, desk);
    // Both ends of the plate, and the body's stops below, take one alpha, so the desk has the same
    // opacity from top to bottom.
    bottom.a = top.a;
    // With the alternate fill rule the panel and slot shapes inside the plate are holes: what was
    // drawn behind the desk shows through them. Filling the three shapes one by one would cover
    // those openings.
    const Geometry plate = Geometry::group(
        FillMode::Alternate, {Geometry::rounded_rect(r, 18, 18), Geometry::rounded_rect(L.panel, 7, 7),
                              Geometry::rounded_rect(L.slot, 1.6f, 1.6f)});
    c.fill_geometry(plate, Brush::linear({0, r.y}, {0, r.bottom()}, {{0, top}, {1, bottom}}));
    auto body = [&](Rgba v) {
      v = tinted(v, desk);
      v.a = top.a;
      return v;
    };
    const GradientStop stops[] = {{0, body({0.231f, 0.243f, 0.267f, 1})},
                                  {0.1f, body({0.184f, 0.192f, 0.212f, 1})},
                                  {1, body({0.118f, 0.125f, 0.137f, 1})}};
    fill_rect_gradient(c, L.body, {0, L.body.y}, {0, L.body.bottom()}, stops);
  }

  void hairlines() const {
    for (uint32_t i = 0; i < 90; ++i) {
      // Position and strength come from the seed and the line's number, so the same card gets the
      // same brushed pattern on each repaint.
      const float y = r.y + card_hash_mix(d.seed ^ 0xb1u, i) * r.h;
      const float al = 0.025f + 0.04f * card_hash_mix(d.seed ^ 0xb2u, i);
      // Light and dark lines take turns. A hash of 0.5 gives alpha 0.045 for a white line and
      // 0.072 for a black one.
      const Rgba col = i % 2 == 0 ? white(al) : black(1.6f * al);
      // Across the height of the panel and slot the line is drawn in two pieces, left and right of
      // the panel, so that no scratch runs over the openings.
      if (L.panel.y - 1 < y && y < L.slot.bottom() + 1) {
        round_line(c, {r.x, y}, {L.panel.x - 2, y}, col, 0.6f);
        round_line(c, {L.panel.right() + 2, y}, {r.right(), y}, col, 0.6f);
      } else {
        round_line(c, {r.x, y}, {r.right(), y}, col, 0.6f);
      }
    }
  }

  void slot_and_edges() const {
    const RectF& S = L.slot;
    const GradientStop v[] = {{0, black(0.05f)}, {1, black(0.45f)}};
    fill_rect_gradient(c, S, {0, S.y}, {0, S.bottom()}, v);
    const GradientStop h[] = {{0, white(0)}, {0.5f, white(0.12f)}, {1, white(0)}};
    fill_rect_gradient(c, S, {S.x, 0}, {S.right(), 0}, h);
    c.draw_rounded_rect(S.inflated(0.4f), 2, 2, black(0.6f), 0.8f);
    round_line(c, {S.x + 2, S.y + 0.5f}, {S.right() - 2, S.y + 0.5f}, white(0.3f), 0.5f);
    round_line(c, {S.x + 2, S.bottom() + 0.9f}, {S.right() - 2, S.bottom() + 0.9f}, white(0.1f), 0.5f);
    const RectF& B = L.body;
    round_line(c, {B.x, B.y - 0.5f}, {B.right(), B.y - 0.5f}, black(0.7f), 1);
    round_line(c, {B.x, B.y + 0.6f}, {B.right(), B.y + 0.6f}, white(0.16f), 0.8f);
    // Five grooves part the six strips. The step of a sixth of the bay must stay the same as the
    // strip width in strip(), or the grooves would cut through controls.
    for (int k = 1; k <= 5; ++k)
      draw_groove_lines(c, L.bay.x + static_cast<float>(k) * L.bay.w / 6, L.bay.y + 1, L.bay.bottom() - 1);
    // This groove runs in the gap between bay and master section. It stops 14 short at both ends,
    // which leaves room for the two screws that screws() puts on the same x.
    draw_groove_lines(c, L.bay.right() + 4, L.bay.y + 14, L.bay.bottom() - 14);
  }

  void screws() const {
    const Point at[] = {{L.panel.right() + 4, L.panel.y + 6}, {L.panel.right() + 4, L.panel.bottom() - 6},
                        {L.bay.right() + 4, L.bay.y + 6},     {L.bay.right() + 4, L.bay.bottom() - 4},
                        {r.x + 6, L.bay.y + 8},               {r.right() - 6, L.bay.y + 8}};
    for (const Point& p : at) {
      const float sum = p.x + p.y;
      // The screw's position is the hash key, so neighbours are turned differently. Converting a
      // float outside the uint32_t range is undefined, so zero, negative and NaN sums become 0 and
      // huge ones the largest value.
      const uint32_t n = sum > 0 ? (sum >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(sum)) : 0;
      draw_console_screw(c, &brush(1), p, 2.5f, card_hash_mix(d.seed, n));
    }
  }

  void panel() const {
    const RectF& P = L.panel;
    // The layer clips the shading, glow and glare to the panel's rounded shape. It must be popped
    // before the borders are drawn, as the outer one lies 2.2 outside the panel.
    c.push_layer({P, Geometry::rounded_rect(P, 7, 7), 1});
    fill_radial_glow(c, {P.x + 60, P.y + 22}, 110, black(0.42f));
    const GradientStop g[] = {{0, black(0.18f)}, {0.15f, black(0)}, {0.75f, black(0)}, {1, black(0.18f)}};
    fill_rect_gradient(c, P, {0, P.y}, {0, P.bottom()}, g);
    // Two slanted bands of reflected light; their lower ends sit 24 further left than their upper
    // ends, so both lean the same way.
    const float xg = P.x + 0.62f * P.w;
    const Point glare1[] = {{xg, P.y}, {xg + 30, P.y}, {xg + 6, P.bottom()}, {xg - 24, P.bottom()}};
    fill_polygon(c, glare1, white(0.06f));
    const Point glare2[] = {{xg + 38, P.y}, {xg + 46, P.y}, {xg + 22, P.bottom()}, {xg + 14, P.bottom()}};
    fill_polygon(c, glare2, white(0.05f));
    c.pop_layer();
    c.draw_rounded_rect(P, 7, 7, Rgba{0.024f, 0.024f, 0.027f, 1}, 3);
    c.draw_rounded_rect(P.inflated(2.2f), 9, 9, white(0.09f), 0.8f);
    c.draw_rounded_rect(shrunk(P, 1.8f), 5.5f, 5.5f, white(0.08f), 0.6f);

    const std::string date = format_time("%a %H:%M", card_local_time(d.made_at));
    // Stays empty when the title fits on one line at neither 21 nor 18, which selects the wrapped
    // title in the else branch.
    std::optional<float> size;
    for (float s : {21.0f, 18.0f})
      if (c.measure_text(d.title, segoe(s, 2)) <= P.w - 24) {
        size = s;
        break;
      }
    if (size) {
      const float s = *size;
      // The shadow copy goes first, 0.8 right and 1 down, so the white text lies on top of it.
      draw_text_box(c, d.title, {P.x + 12.8f, P.y + 5, P.w - 24, 1.35f * s}, segoe(s, 2), black(0.6f));
      draw_text_box(c, d.title, {P.x + 12, P.y + 4, P.w - 24, 1.35f * s}, segoe(s, 2), kWhite);
      const std::string counts = std::to_string(d.songs.size()) + " songs · " +
                                 std::to_string(distinct_artists(d.songs).size()) + " singers";
      const std::string with_date = counts + " · " + date;
      // The date is left off when the line would be too long. The text begins at 12 and is P.w -
      // 72 wide, so it ends 60 from the right edge, 8 short of the lamp.
      const std::string& sub = c.measure_text(with_date, segoe(10.5f, 1)) <= P.w - 72 ? with_date : counts;
      draw_text_box(c, sub, {P.x + 12, P.bottom() - 18, P.w - 72, 13}, segoe(10.5f, 1), white(0.82f));
    } else {
      // A long title wraps to two lines at 15.5. The counts are then left out, and the date moves
      // to the top right corner, beside the narrower title.
      if (TextLayoutPtr l = fit_console_label(c, d.title, segoe(15.5f, 2), P.w - 70)) {
        c.draw_text_layout({P.x + 12.8f, P.y + 5}, *l, black(0.6f));
        c.draw_text_layout({P.x + 12, P.y + 4}, *l, kWhite);
      }
      const RectF box{P.right() - 60, P.y + 5, 50, 13};
      draw_text_box(c, date, {box.x + 0.6f, box.y + 0.8f, box.w, box.h}, bahn(10.5f, 2), black(0.7f),
                    TextAlign::Trailing);
      draw_text_box(c, date, box, bahn(10.5f, 2), white(0.78f), TextAlign::Trailing);
    }

    const RectF lamp{P.right() - 52, P.bottom() - 18, 42, 12};
    c.fill_rounded_rect(lamp.inflated(1.2f), 3.2f, 3.2f, Rgba{0.039f, 0.039f, 0.043f, 1});
    if (playing) {
      // The glow is centred on the 42 by 12 lamp and drawn before its face, so it shows around the
      // lamp without washing out the gradient.
      fill_radial_glow(c, {lamp.x + 21, lamp.y + 6}, 37.8f, Rgba{1, 0.231f, 0.188f, 0.45f});
      fill_console_gradient(c, lamp, 2.4f, {1, 0.416f, 0.333f, 1}, {0.784f, 0.118f, 0.086f, 1});
      draw_text_box(c, "ON AIR", lamp, bahn(9.5f, 3), kWhite, TextAlign::Centre);
    } else {
      fill_console_gradient(c, lamp, 2.4f, {0.243f, 0.102f, 0.086f, 1}, {0.165f, 0.063f, 0.051f, 1});
      draw_text_box(c, "ON AIR", lamp, bahn(9.5f, 3), Rgba{0.722f, 0.4f, 0.361f, 1}, TextAlign::Centre);
    }
  }

  void vu_meter(int i, const RectF& M) const {
    const float theta = console_needle_angle(d.seed, i, e, playing);
    // Both meters light the peak lamp together: 0.75 is energy 4, so energies 4 and 5 reach it,
    // and an idle desk does not.
    const bool peak = playing && e >= 0.75f;
    c.fill_rounded_rect({M.x, M.y + 1, M.w, M.h}, 4.5f, 4.5f, black(0.5f));
    fill_console_gradient(c, M, 4.5f, {0.204f, 0.212f, 0.231f, 1}, {0.055f, 0.059f, 0.067f, 1});
    c.draw_rounded_rect(shrunk(M, 0.5f), 4, 4, white(0.1f), 0.8f);
    const RectF F = shrunk(M, 3.5f);
    const Rgba cream = mix({0.957f, 0.894f, 0.706f, 1}, d.palette[0], 0.1f);
    c.fill_rounded_rect(F, 2.5f, 2.5f, mix(cream, {0.541f, 0.416f, 0.188f, 1}, 0.35f));
    // The pivot, the glows and the foot cover reach past the face, so they are drawn inside a
    // layer clipped to it.
    c.push_layer({F, Geometry::rounded_rect(F, 2.5f, 2.5f), 1});
    // The needle's pivot lies 6 below the visible face. On a meter 50 high the face is 43 high and
    // the arc radius 28, so the arc peaks 22 above the face's lower edge.
    const Point C{F.x + F.w / 2, F.bottom() + 6};
    const float R = F.h - 15;
    fill_radial_glow(c, {C.x, F.bottom() - 6}, 0.95f * F.w, cream.with_alpha(1));
    fill_radial_glow(c, {C.x, F.bottom() - 10}, F.w / 2, Rgba{1, 0.953f, 0.816f, 0.7f});
    draw_arc(c, C, R, 0.7f, -0.1f, 0.056f, kDarkInk);
    // The red part begins where the scale's "0" sits: 0.2 * 0.78 - 0.1 is 0.056 turns.
    draw_arc(c, C, R + 1.2f, 1.6f, 0.056f, 0.1f, Rgba{0.816f, 0.157f, 0.118f, 1});
    // Tick positions along the scale from 0 to 1, left to right. kMajor runs in parallel and marks
    // the longer, thicker ones; the two arrays must keep the same length and order.
    static constexpr float kTicks[] = {0, 0.27f, 0.4f, 0.5f, 0.62f, 0.67f, 0.725f, 0.78f, 0.84f, 0.89f, 0.945f, 1};
    static constexpr bool kMajor[] = {true, true, false, true, false, false, false, true, false, false, false, true};
    for (size_t t = 0; t < 12; ++t) {
      // The same mapping as in console_needle_angle; changing one without the other would make the
      // needle point at the wrong tick.
      const float ang = 0.2f * kTicks[t] - 0.1f;
      round_line(c, on_dial(C, R - 0.5f, ang), on_dial(C, R + (kMajor[t] ? 3.4f : 2.2f), ang),
                 kTicks[t] > 0.77f ? kRedInk : kDarkInk, kMajor[t] ? 0.9f : 0.6f);
    }
    draw_arc(c, C, R - 5, 0.5f, -0.1f, 0.1f, kDarkInk.with_alpha(0.5f));
    for (float ang : {-0.1f, 0.0f, 0.056f, 0.1f})
      round_line(c, on_dial(C, R - 7, ang), on_dial(C, R - 5, ang), kDarkInk.with_alpha(0.5f), 0.5f);
    struct Label {
      std::string_view text;
      float position;
      Rgba ink;
    };
    // The positions repeat five of the major ticks in kTicks, so a label stands over its own tick.
    const Label labels[] = {{"20", 0, kDarkInk}, {"10", 0.27f, kDarkInk}, {"5", 0.5f, kDarkInk},
                            {"0", 0.78f, kRedInk}, {"3", 1, kRedInk}};
    for (const Label& lb : labels) {
      const Point p = on_dial(C, R + 8.8f, 0.2f * lb.position - 0.1f);
      draw_text_box(c, lb.text, {p.x - 8, p.y - 6, 16, 12}, bahn(9, 2), lb.ink, TextAlign::Centre);
    }
    draw_text_box(c, "VU", {C.x - 12, C.y - 24, 24, 13}, bahn(11.5f, 3), kDarkInk, TextAlign::Centre);
    draw_text_box(c, i == 0 ? "L" : "R", {F.x + 2, F.bottom() - 12, 10, 11}, bahn(9, 3), kDarkInk.with_alpha(0.8f),
                  TextAlign::Centre);
    // The needle starts 8 from the pivot, just above the face's lower edge, and ends 2.5 beyond
    // the arc. Its shadow is drawn first, shifted right and down.
    const Point n0 = on_dial(C, 8, theta), n1 = on_dial(C, R + 2.5f, theta);
    round_line(c, {n0.x + 1.2f, n0.y + 1}, {n1.x + 1.2f, n1.y + 1}, black(0.16f), 1);
    round_line(c, n0, n1, Rgba{0.082f, 0.075f, 0.059f, 1}, 0.9f);
    // Drawn after the needle so that it hides the needle's lower end.
    c.fill_rounded_rect({C.x - 10, F.bottom() - 5, 20, 8}, 2, 2, Rgba{0.078f, 0.078f, 0.078f, 1});
    round_line(c, {C.x - 8, F.bottom() - 4.4f}, {C.x + 8, F.bottom() - 4.4f}, white(0.14f), 0.5f);
    // The glass shading and the shine go over the dial and needle, as they lie on the glass in
    // front of them.
    const GradientStop glass[] = {{0, black(0.3f)}, {1, black(0)}};
    fill_rect_gradient(c, F, {0, F.y}, {0, F.y + 6}, glass);
    const Point shine[] = {{F.x, F.y}, {C.x, F.y}, {F.x + 0.18f * F.w, F.bottom()}, {F.x, F.bottom()}};
    fill_polygon(c, shine, white(0.1f));
    c.pop_layer();
    c.draw_rounded_rect(F.inflated(0.5f), 3, 3, white(0.18f), 0.6f);
    const Point led{F.right() - 5, F.bottom() - 5.5f};
    Rgba led_colour{0.353f, 0.102f, 0.082f, 1};
    if (peak) {
      fill_radial_glow(c, led, 7, Rgba{1, 0.231f, 0.188f, 0.7f});
      led_colour = {1, 0.416f, 0.361f, 1};
    }
    c.fill_ellipse(led, 1.9f, 1.9f, led_colour);
    c.draw_ellipse(led, 1.9f, 1.9f, black(0.5f), 0.5f);
    for (float sx : {M.x + 4, M.right() - 4}) {
      // The hash starts from a fixed number here, not the card's seed, so these screws depend on
      // their x alone and stay the same from card to card in the same place.
      const uint32_t n = sx > 0 ? static_cast<uint32_t>(std::min(sx, 4294967295.0f)) : 0;
      draw_console_screw(c, &brush(1), {sx, M.y + 4}, 1.6f, card_hash_mix(1474, n));
    }
  }

  // Draws one knob from the back forwards: scale dots, shadow, body, cap, pointer. The cap number
  // 0 to 2 picks gradient 2 to 4.
  void knob(Point ctr, float value, size_t cap) const {
    const float rr = 4.6f, rc = 0.68f * rr;
    // Five dots on a circle of radius 6.4, at -0.375, -0.1875, 0, 0.1875 and 0.375 turns. They are
    // written out for this knob size, so a different rr needs new ones.
    static constexpr Point kDots[] = {{-4.525f, 4.525f}, {-5.913f, -2.449f}, {0, -6.4f}, {5.913f, -2.449f},
                                      {4.525f, 4.525f}};
    for (const Point& o : kDots) c.fill_ellipse({ctr.x + o.x, ctr.y + o.y}, 0.55f, 0.55f, white(0.55f));
    c.fill_ellipse({ctr.x + 0.5f, ctr.y + 1.3f}, rr + 0.3f, rr + 0.3f, black(0.55f));
    c.fill_ellipse(ctr, rr, rr, radial_at(brush(0), ctr, rr));
    c.fill_ellipse(ctr, rc, rc, radial_at(brush(2 + cap), ctr, rc));
    c.draw_ellipse(ctr, rc, rc, black(0.4f), 0.5f);
    // Values 0 to 1 sweep three quarters of a turn, from the first dot to the last; 0.5 points
    // straight up and 0.35 gives -0.1125 turns.
    const float ang = 0.75f * value - 0.375f;
    round_line(c, on_dial(ctr, 0.2f * rr, ang), on_dial(ctr, 0.95f * rr, ang), kWhite, 1.1f);
  }

  void strip(size_t i) const {
    const ConsoleStrip& s = a.strips[i];
    // A strip takes a sixth of the scaled bay, but most offsets below are plain design units from
    // its left and top edges.
    const float cw = L.bay.w / 6, x = L.bay.x + static_cast<float>(i) * cw, y = L.bay.y, h = L.bay.h;
    c.fill_rounded_rect({x + 1.5f, y, std::max(cw - 3, 0.0f), std::max(h, 0.0f)}, 2, 2, white(0.025f));
    round_line(c, {x + 1.75f, y + 2}, {x + 1.75f, y + h - 2}, black(0.5f), 0.5f);
    // The strip's number is mixed into the seed so that the six tapes differ in tilt, width and
    // torn ends.
    draw_console_scribble_strip(c, {x + 1, y, cw - 2, 15}, s.name, d.seed ^ static_cast<uint32_t>(i), 12,
                                ScribbleMode::Name);
    const float kx[] = {x + 0.21f * cw, x + 0.5f * cw, x + 0.79f * cw};
    const float kv[] = {s.knob_a, s.knob_b, s.knob_c};
    for (size_t k = 0; k < 3; ++k) knob({kx[k], y + 25}, kv[k], k);
    // The first strip carries the knob legends; the other strips have two small keys in that
    // place, the second of them lit on purpose whatever the data says.
    if (i == 0) {
      const std::string_view legends[] = {"GAIN", "EQ", "PAN"};
      for (size_t k = 0; k < 3; ++k)
        draw_text_box(c, legends[k], {kx[k] - 11, y + 32.5f, 22, 10}, bahn(9, 2), Rgba{0.86f, 0.87f, 0.9f, 0.72f},
                      TextAlign::Centre);
    } else {
      draw_console_key(c, &brush(5), {x + 0.5f * cw - 14.5f, y + 34, 13.5f, 8}, "1-2", s.lit);
      draw_console_key(c, &brush(5), {x + 0.5f * cw + 1, y + 34, 13.5f, 8}, "ST", true);
    }
    draw_text_box(c, std::to_string(i + 1), {x, y + 44, 10, 11}, bahn(10.5f, 3), white(0.85f), TextAlign::Centre);
    draw_console_push_button(c, &brush(5), {x + 10, y + 45, 12, 9}, "M", s.click ? 1.0f : 0.0f, kRed);
    // Solo is fully lit on air and at 0.45 for the cued strip, which draw_console_push_button
    // shows as a half-lit button.
    draw_console_push_button(c, &brush(5), {x + 23.5f, y + 45, 12, 9}, "S",
                             s.on_air ? 1.0f : s.cued ? 0.45f : 0.0f, {1, 0.839f, 0.039f, 1});
    const bool dim = s.click || !playing;
    const Point led{x + cw - 4.5f, y + 49.5f};
    fill_radial_glow(c, led, 3.5f, kGreen.with_alpha(dim ? 0.3f : 0.6f));
    const float f = dim ? 0.6f : 1;
    c.fill_ellipse(led, 1.3f, 1.3f, Rgba{kGreen.r * f, kGreen.g * f, kGreen.b * f, 1});

    // yb is the cap's lowest position and T its travel. On a strip 101 high T is 34, so a fader at
    // 0.84 lifts the cap by 28.56.
    const float yb = y + h - 4, T = h - 67;
    for (int j = 0; j <= 8; ++j) {
      const float ty = yb - static_cast<float>(j) * T / 8;
      // Nine marks divide the travel into eighths. The sixth, at three quarters of the travel, is
      // the bright reference mark; among the others the even ones are longer.
      if (j == 6)
        round_line(c, {x + 4, ty}, {x + 10.5f, ty}, white(0.7f), 0.9f);
      else
        round_line(c, {x + (j % 2 == 0 ? 6.5f : 8.5f), ty}, {x + 10.5f, ty}, white(0.32f), 0.6f);
    }
    c.fill_rounded_rect({x + 14.3f, y + 59, 3.4f, h - 59}, 1.7f, 1.7f, Rgba{0.020f, 0.020f, 0.024f, 1});
    round_line(c, {x + 18.2f, y + 60}, {x + 18.2f, y + h - 1}, white(0.09f), 0.6f);
    const float cap = yb - T * s.fader;
    c.fill_rounded_rect({x + 7.5f, cap - 2.5f, 17, 9}, 2, 2, black(0.5f));
    c.fill_rounded_rect({x + 8, cap - 4.5f, 16, 9}, 1.8f, 1.8f,
                        Brush::linear({x + 8, cap - 4.5f}, {x + 8, cap + 4.5f}, brush(s.filler ? 8 : 7)));
    round_line(c, {x + 9, cap - 2.4f}, {x + 23, cap - 2.4f}, black(0.18f), 0.5f);
    round_line(c, {x + 9, cap + 2.4f}, {x + 23, cap + 2.4f}, black(0.18f), 0.5f);
    if (s.on_air) {
      // The on-air cap's line takes the card's first palette colour, with a glow beneath it,
      // instead of the dark line of the other strips.
      fill_radial_glow(c, {x + 16, cap}, 6, d.palette[0].with_alpha(0.7f));
      round_line(c, {x + 9.5f, cap}, {x + 22.5f, cap}, d.palette[0], 1.4f);
    } else {
      round_line(c, {x + 9.5f, cap}, {x + 22.5f, cap}, Rgba{0.102f, 0.106f, 0.118f, 1}, 1.3f);
    }

    const float q = (h - 59) / 9;
    // Rounding up lights one segment for any level above zero; 0.5 gives 4.5 and so 5 of the nine.
    const int lit = static_cast<int>(std::ceil(9 * s.meter));
    // The one segment kept faintly bright while the desk is idle, taken from the fader: 0.84 gives
    // 5. It stays within the nine segments.
    const int rest = std::min(static_cast<int>(6 * s.fader), 8);
    for (int j = 0; j < 9; ++j) {
      // Counted from the bottom: 0 to 4 green, 5 and 6 amber, 7 and 8 red.
      const Rgba base = j <= 4 ? kGreen : j <= 6 ? kAmber : kRed;
      const float top = y + h - static_cast<float>(j + 1) * q + 0.8f;
      const RectF seg{x + 30, top, 8, q - 1.6f};
      if (j < lit) {
        // The topmost lit segment alone gets a glow, drawn before the segment so that it stays
        // behind it.
        if (j == lit - 1) fill_radial_glow(c, {x + 34, top + (q - 1.6f) / 2}, 9, base.with_alpha(0.55f));
        c.fill_rounded_rect(seg, 1, 1, lit_of(base));
      } else {
        const Rgba fill = (!playing && j == rest) ? mix(dim_of(base), lit_of(base), 0.35f) : dim_of(base);
        c.fill_rounded_rect(seg, 1, 1, fill);
        round_line(c, {x + 31.2f, top + 0.5f}, {x + 36.8f, top + 0.5f}, white(0.08f), 0.5f);
      }
    }
  }

  // Draws the master section from the top down: the LCD, the position bar under it, the transport
  // keys, the two meter bars, the status text and the vibe on a strip of tape. Positions below the
  // LCD follow from its lower edge, and the tape hangs on the section's bottom.
  void master() const {
    const RectF& L7 = L.master_display;
    const RectF& L6 = L.master;
    const Rgba s = d.status_colour;
    fill_console_gradient(c, L7, 4, {0.024f, 0.024f, 0.027f, 1}, {0.122f, 0.129f, 0.145f, 1});
    c.draw_rounded_rect(shrunk(L7, 0.4f), 4, 4, white(0.08f), 0.8f);
    const RectF Sc = shrunk(L7, 3);
    c.fill_rounded_rect(Sc, 2, 2, Rgba{0.012f, 0.063f, 0.055f, 1});
    // Scan lines, glow and texts are clipped to the screen's rounded shape; the position bar lies
    // below the screen and comes after the pop.
    c.push_layer({Sc, Geometry::rounded_rect(Sc, 2, 2), 1});
    fill_radial_glow(c, {Sc.x + 0.4f * Sc.w, Sc.y + 0.45f * Sc.h}, 0.75f * Sc.w, phosphor(0.13f));
    float y = Sc.y + 0.5f;
    // The loop is bounded by a count as well as by y, because adding 1.5 to a very large float can
    // leave it unchanged and y would then never reach the bottom.
    for (uint32_t i = 0, most = card_step_bound(y, Sc.bottom(), 1.5f); i < most && y < Sc.bottom(); ++i, y += 1.5f)
      round_line(c, {Sc.x, y}, {Sc.right(), y}, black(0.5f), 0.55f);
    for (float f : {0.36f, 0.68f}) {
      const float yk = Sc.y + f * Sc.h;
      round_line(c, {Sc.x, yk}, {Sc.right(), yk + 0.6f}, phosphor(0.07f), 0.4f);
    }
    const RectF K{Sc.x + 5, Sc.y + 1, Sc.w - 10, 14};
    const std::string counter = console_counter_text(d);
    // Four faint copies, 0.6 away on each side, make a soft halo; the sharp counter must follow
    // them.
    for (const Point o : {Point{-0.6f, 0}, Point{0.6f, 0}, Point{0, -0.6f}, Point{0, 0.6f}})
      draw_text_box(c, counter, {K.x + o.x, K.y + o.y, K.w, K.h}, mono(12, 3), phosphor(0.18f));
    draw_text_box(c, counter, K, mono(12, 3), phosphor(1));
    draw_text_box(c, playing ? "PLAY" : "STBY", K, mono(10, 0), phosphor(playing ? 1 : 0.7f), TextAlign::Trailing);
    std::string second;
    if (chosen) {
      const size_t i = static_cast<size_t>(*d.playing_index);
      // An index past the end of the songs gives empty texts instead of reading outside the list.
      const std::string_view title = i < d.songs.size() ? std::string_view(d.songs[i].name) : std::string_view();
      const std::string_view artist = i < d.songs.size() ? std::string_view(d.songs[i].singer) : std::string_view();
      second = std::string(title) + " · " + std::string(artist);
      // When title and singer together are wider than the screen, the singer is dropped.
      if (c.measure_text(second, mono(10, 0)) > Sc.w - 10) second = std::string(title);
    } else {
      second = "READY · " + std::to_string(distinct_artists(d.songs).size()) + " SINGERS";
    }
    draw_text_box(c, second, {Sc.x + 5, Sc.y + 14.5f, Sc.w - 10, 11}, mono(10, 0), phosphor(0.92f));
    const GradientStop sheen[] = {{0, white(0.07f)}, {1, white(0)}};
    fill_rect_gradient(c, Sc, {0, Sc.y}, {0, Sc.y + 0.5f * Sc.h}, sheen);
    c.pop_layer();

    const ConsolePositionBar bar = console_position_bar(d);
    // Half the gap goes on either side of a segment. A screen 118 wide with 30 segments gives a
    // step of about 3.93, and with the 0.7 gap a segment about 3.23 wide.
    const float q = Sc.w / static_cast<float>(bar.segments);
    for (size_t j = 0; j < bar.segments; ++j) {
      const RectF seg{Sc.x + static_cast<float>(j) * q + bar.gap / 2, L7.bottom() - 2.2f, q - bar.gap, 1.4f};
      // Later segments stay at 0.14, played ones get 0.45 and the current one 1. With no song
      // chosen the whole bar stays faint.
      float alpha = 0.14f;
      if (bar.current) {
        if (j == *bar.current) {
          fill_radial_glow(c, {seg.x + seg.w / 2, L7.bottom() - 1.5f}, 4, phosphor(0.8f));
          alpha = 1;
        } else if (j < *bar.current) {
          alpha = 0.45f;
        }
      }
      c.fill_rounded_rect(seg, 0.5f, 0.5f, phosphor(alpha));
    }

    // Five keys and four gaps of 3 leave 11 at the right for the meter bars. With a section 124
    // wide a key is 20.2 wide, and the row ends at 113.
    const float ky = L7.bottom() + 3, kw = (L6.w - 23) / 5;
    // The lit key: 3 (play) while playing, 2 (stop) with a song chosen but not playing, and -1,
    // which matches no key, otherwise.
    const int active = playing ? 3 : chosen ? 2 : -1;
    for (int k = 0; k < 5; ++k) {
      const RectF box{L6.x + static_cast<float>(k) * (kw + 3), ky, kw, 14};
      const float cx = box.x + kw / 2, cy = ky + 7;
      c.fill_rounded_rect({box.x, box.y + 1.2f, box.w, box.h}, 2.5f, 2.5f, black(0.6f));
      if (k == active) {
        fill_radial_glow(c, {cx, cy}, kw, s.with_alpha(0.45f));
        fill_console_gradient(c, box, 2.5f, mix(s, kWhite, 0.3f), mix(s, kBlack, 0.2f));
      } else {
        c.fill_rounded_rect(box, 2.5f, 2.5f, Brush::linear({box.x, ky}, {box.x, ky + 14}, brush(6)));
      }
      round_line(c, {box.x + 2, ky + 0.6f}, {box.right() - 2, ky + 0.6f}, white(0.22f), 0.5f);
      // The lit key is filled with the status colour, so its symbol is a darkened shade of it; the
      // others are light on dark.
      const Rgba g = k == active ? mix(s, kBlack, 0.75f) : Rgba{0.847f, 0.855f, 0.875f, 1};
      switch (k) {
        case 0: {
          const Point a1[] = {{cx - 0.2f, cy - 3.2f}, {cx - 4.4f, cy}, {cx - 0.2f, cy + 3.2f}};
          const Point a2[] = {{cx + 4, cy - 3.2f}, {cx - 0.2f, cy}, {cx + 4, cy + 3.2f}};
          fill_polygon(c, a1, g);
          fill_polygon(c, a2, g);
          break;
        }
        case 1: {
          const Point a1[] = {{cx + 0.2f, cy - 3.2f}, {cx + 4.4f, cy}, {cx + 0.2f, cy + 3.2f}};
          const Point a2[] = {{cx - 4, cy - 3.2f}, {cx + 0.2f, cy}, {cx - 4, cy + 3.2f}};
          fill_polygon(c, a1, g);
          fill_polygon(c, a2, g);
          break;
        }
        case 2: c.fill_rounded_rect({cx - 3, cy - 3, 6, 6}, 0.6f, 0.6f, g); break;
        case 3: {
          const Point tri[] = {{cx - 2.6f, cy - 3.6f}, {cx + 3.6f, cy}, {cx - 2.6f, cy + 3.6f}};
          fill_polygon(c, tri, g);
          break;
        }
        // The record dot keeps its own red and ignores g.
        default: c.fill_ellipse({cx, cy}, 3, 3, Rgba{0.878f, 0.271f, 0.227f, 1}); break;
      }
    }

    // The bars run from the top of the transport keys to 15 above the section's bottom, which
    // leaves 2 free over the tape of height 13.
    const float H = (L6.bottom() - 15) - ky;
    c.fill_rounded_rect({L6.right() - 9, ky - 1, 10, std::max(H + 2, 0.0f)}, 1.8f, 1.8f,
                        Rgba{0.024f, 0.024f, 0.027f, 1});
    for (int b = 0; b < 2; ++b) {
      const float bx = L6.right() - (b == 0 ? 7.2f : 3.6f);
      // The bar's number goes into the hash, so the two bars can differ slightly at the same
      // energy.
      const int lit = console_master_lit(d.seed, b, e, playing);
      const float h = H / 10;
      for (int j = 0; j < 10; ++j) {
        // Counted from the bottom: six green, two amber, two red segments.
        const Rgba base = j >= 8 ? kRed : j >= 6 ? kAmber : kGreen;
        c.fill_rounded_rect({bx, ky + H - static_cast<float>(j + 1) * h + 0.6f, 2.8f, h - 1.2f}, 0.6f, 0.6f,
                            j < lit ? lit_of(base) : dim_of(base));
      }
    }

    std::string text(console_status_text(d.status));
    // The text starts 11 in from the left, so it ends 11 from the right edge, clear of the meter
    // housing, which begins at 9.
    const float W = L6.w - 22;
    if (c.measure_text(text, segoe(10, 1)) > W) {
      // A status too wide for one line is broken at the first " · " where both halves fit, and the
      // line break replaces the separator. If there is no such place, the text stays as it is and
      // wraps by width.
      for (size_t at = text.find(" · "); at != std::string::npos; at = text.find(" · ", at + 1)) {
        const std::string before = text.substr(0, at), after = text.substr(at + std::string_view(" · ").size());
        if (c.measure_text(before, segoe(10, 1)) <= W && c.measure_text(after, segoe(10, 1)) <= W) {
          text = before + "\n" + after;
          break;
        }
      }
    }
    // Two lines at most: a status that needs more is set smaller, down to
    // the cards' floor, before any of it is cut.
    float size = 10;
    for (; size > kCardSentenceFloor; size -= 0.5f) {
      auto whole = c.make_text_layout(text, segoe(size, 1), TextAlign::Leading, W, 400, true);
      if (!whole) break;
      if (const auto m = (*whole)->metrics(); m && m->line_count < 3) break;
    }
    // At the size found above a text that fits comes back whole; the "…" cut is for one that still
    // needs three lines at the smallest size.
    TextLayoutPtr layout = fit_console_label(c, text, segoe(size, 1), W);
    float dy = 8.5f;
    if (layout) {
      // Line height and baseline shrink with the text: at size 9 they are 10.35 and 8.1.
      layout->set_uniform_line_spacing(11.5f * size / 10, 9 * size / 10);
      // Two lines start 5.5 higher than one, about half a line, so the block stays centred on
      // nearly the same height. The status dot follows, as it is placed from ty.
      if (const auto m = layout->metrics(); m && m->line_count >= 2) dy = 3;
    }
    const float ty = ky + 14 + dy;
    const Point dot{L6.x + 4, ty + 5.5f};
    fill_radial_glow(c, dot, 8, s.with_alpha(0.6f));
    c.fill_ellipse(dot, 2.3f, 2.3f, mix(s, kWhite, 0.25f));
    c.draw_ellipse(dot, 2.3f, 2.3f, black(0.5f), 0.5f);
    if (layout) c.draw_text_layout({L6.x + 11, ty}, *layout, s);
    draw_console_scribble_strip(c, {L6.x, L6.bottom() - 13, L6.w, 13}, d.vibe, d.seed ^ 0xa5cu, 11.5f,
                                ScribbleMode::Caption);
  }

  void footer() const {
    const RectF& F = L.footer;
    const float cx = F.x + F.w / 2;
    round_line(c, {F.x, F.y - 0.6f}, {F.right(), F.y - 0.6f}, black(0.8f), 1.2f);
    const GradientStop wood[] = {
        {0, {0.290f, 0.251f, 0.220f, 1}}, {0.35f, {0.141f, 0.118f, 0.102f, 1}}, {1, {0.039f, 0.035f, 0.031f, 1}}};
    fill_rect_gradient(c, F, {0, F.y}, {0, F.bottom()}, wood);
    round_line(c, {F.x, F.y + 0.5f}, {F.right(), F.y + 0.5f}, white(0.2f), 0.7f);
    const Rgba stitch{0.878f, 0.816f, 0.690f, 0.42f};
    // The stitching stops 38 from the middle on both sides, 4 short of the name plate, which is 68
    // wide.
    draw_dashed_line(c, {F.x + 20, F.y + 3.6f}, {cx - 38, F.y + 3.6f}, 2.2f, 1.6f, stitch, 0.6f);
    draw_dashed_line(c, {cx + 38, F.y + 3.6f}, {F.right() - 20, F.y + 3.6f}, 2.2f, 1.6f, stitch, 0.6f);
    const RectF Q{cx - 34, F.y + 0.6f, 68, 8.2f};
    c.fill_rounded_rect({Q.x, Q.y + 0.8f, Q.w, Q.h}, 1.6f, 1.6f, black(0.6f));
    fill_console_gradient(c, Q, 1.6f, {0.788f, 0.804f, 0.827f, 1}, {0.424f, 0.439f, 0.471f, 1});
    c.draw_rounded_rect({Q.x + 0.3f, Q.y + 0.3f, 67.4f, 7.6f}, 1.4f, 1.4f, white(0.35f), 0.5f);
    // The light copy sits 0.6 lower and is drawn first, which makes the dark lettering look
    // pressed into the plate.
    draw_text_box(c, "VELKA · MIX 6", {cx - 34, F.y - 0.4f, 68, 10.2f}, bahn(9, 3), white(0.45f), TextAlign::Centre);
    draw_text_box(c, "VELKA · MIX 6", {cx - 34, F.y - 1, 68, 10.2f}, bahn(9, 3), Rgba{0.149f, 0.157f, 0.173f, 1},
                  TextAlign::Centre);
    c.fill_ellipse({cx - 31, F.y + 4.7f}, 1, 1, Rgba{0.227f, 0.239f, 0.259f, 1});
    c.fill_ellipse({cx + 31, F.y + 4.7f}, 1, 1, Rgba{0.227f, 0.239f, 0.259f, 1});
  }

  // The order matters, as later parts cover earlier ones: the plate first, then its scratches,
  // then the edges and grooves over them, and after that the parts that sit on the desk.
  void draw() const {
    faceplate_and_body();
    hairlines();
    slot_and_edges();
    screws();
    panel();
    vu_meter(0, L.left_vu);
    vu_meter(1, L.right_vu);
    for (size_t i = 0; i < 6; ++i) strip(i);
    master();
    footer();
  }
};

}  // namespace

void fill_console_gradient(Canvas& c, const RectF& box, float radius, const Rgba& top, const Rgba& bottom) {
  c.fill_rounded_rect(box, radius, radius, Brush::linear({box.x, box.y}, {box.x, box.bottom()}, {{0, top}, {1, bottom}}));
}

void draw_console_key(Canvas& c, const std::vector<GradientStop>* brush, const RectF& box, std::string_view label,
                      bool lit) {
  // The shadow is the key's own shape moved down by 0.8. An unlit key without a brush keeps just
  // this shadow and its label.
  c.fill_rounded_rect({box.x, box.y + 0.8f, box.w, box.h}, 1.4f, 1.4f, black(0.55f));
  Rgba ink = white(0.7f);
  if (lit) {
    fill_console_gradient(c, box, 1.4f, {0.949f, 0.933f, 0.875f, 1}, {0.741f, 0.714f, 0.627f, 1});
    ink = {0.165f, 0.149f, 0.125f, 1};
  } else if (brush) {
    c.fill_rounded_rect(box, 1.4f, 1.4f, Brush::linear({box.x, box.y}, {box.x, box.bottom()}, *brush));
  }
  draw_text_box(c, label, {box.x - 2, box.y - 1, box.w + 4, box.h + 2}, bahn(9, 2), ink, TextAlign::Centre);
}

void draw_console_screw(Canvas& c, const std::vector<GradientStop>* brush, Point ctr, float r, float turns) {
  c.fill_ellipse({ctr.x, ctr.y + 0.5f}, r + 0.7f, r + 0.7f, black(0.55f));
  if (brush) c.fill_ellipse(ctr, r, r, radial_at(*brush, ctr, r));
  // The quarter factor is enough because a cross looks the same after a quarter turn. Shadow and
  // head are drawn before the turn, so their light stays fixed and the slots alone rotate.
  Turned turned(c, turns * 0.25f, ctr);
  const Rgba ink{0.094f, 0.098f, 0.110f, 1};
  // The slots get thinner with small screws, up to 0.8: radius 2.5 reaches that limit, radius 1.6
  // gives 0.512.
  const float w = std::min(0.32f * r, 0.8f);
  round_line(c, {ctr.x - 0.62f * r, ctr.y}, {ctr.x + 0.62f * r, ctr.y}, ink, w);
  round_line(c, {ctr.x, ctr.y - 0.62f * r}, {ctr.x, ctr.y + 0.62f * r}, ink, w);
}

void draw_console_push_button(Canvas& c, const std::vector<GradientStop>* brush, const RectF& box,
                              std::string_view label, float level, const Rgba& col) {
  c.fill_rounded_rect({box.x, box.y + 1, box.w, box.h}, 1.8f, 1.8f, black(0.55f));
  if (level > 0) fill_radial_glow(c, {box.x + box.w / 2, box.y + box.h / 2}, 1.2f * box.w, col.with_alpha(0.5f * level));
  Rgba ink = white(0.75f);
  // Three looks: from level 1 the button is a solid gradient of its colour, between 0 and 1 the
  // colour is laid over the dark button with the level as alpha, and at 0 it is plain.
  if (level >= 1) {
    fill_console_gradient(c, box, 1.8f, lighten(col, 0.4f), col);
    ink = mix(col, kBlack, 0.72f);
  } else {
    if (brush) c.fill_rounded_rect(box, 1.8f, 1.8f, Brush::linear({box.x, box.y}, {box.x, box.bottom()}, *brush));
    if (level > 0) {
      c.fill_rounded_rect(box, 1.8f, 1.8f, col.with_alpha(level));
      ink = mix(col, kBlack, 0.75f);
    }
  }
  draw_text_box(c, label, box, bahn(9, 3), ink, TextAlign::Centre);
  round_line(c, {box.x + 1.5f, box.y + 0.6f}, {box.right() - 1.5f, box.y + 0.6f}, white(level > 0 ? 0.5f : 0.18f),
             0.5f);
}

void draw_groove_lines(Canvas& c, float x, float y0, float y1) {
  // A dark line with a faint light one just to its right reads as a cut in the metal.
  round_line(c, {x - 0.4f, y0}, {x - 0.4f, y1}, black(0.55f), 0.8f);
  round_line(c, {x + 0.6f, y0}, {x + 0.6f, y1}, white(0.07f), 0.6f);
}

void draw_console_scribble_strip(Canvas& c, const RectF& box, std::string_view text, uint32_t key, float a,
                                 ScribbleMode mode) {
  // The tilt and the squeeze set below must not outlast this call, since strip() goes on drawing
  // in the untilted desk afterwards.
  SavedTransform saved(c);
  const uint32_t Y = key ^ 0x7a9eu;
  // Y drives tilt, width and shift of the tape; the torn ends and creases use key with other
  // constants, so the patterns are not tied together.
  const float dw = (card_hash_mix(Y, 1) - 0.5f) * 4;
  // Half the extra width is taken off the left, so the tape stays centred on its box: a hash of
  // 0.75 makes it 1 wider and starts it 0.5 earlier.
  const float x0 = box.x - dw / 2, w = box.w + dw, y0 = box.y + (card_hash_mix(Y, 2) - 0.5f) * 1.6f, h = box.h;
  const Point centre{x0 + w / 2, y0 + h / 2};
  // The tilt is applied before the transform already on the canvas, so it turns about the tape's
  // own centre wherever the card is drawn.
  const Matrix tape = Matrix::rotation_turns((card_hash_mix(Y, 0) - 0.5f) * 0.012f, centre) * saved.saved();
  c.set_transform(tape);
  std::vector<Point> pts;
  // Points 0 to 5 run down the right end and 6 to 11 back up the left, each pulled in by up to
  // about 2.2 for the torn look. Going round in this order keeps the outline from crossing itself.
  for (uint32_t j = 0; j <= 5; ++j)
    pts.push_back({x0 + w - 2.2f * card_hash_mix(key ^ 0x7ea4u, j), y0 + static_cast<float>(j) * h / 5});
  for (int j = 5; j >= 0; --j)
    pts.push_back({x0 + 2.2f * card_hash_mix(key ^ 0x7ea4u, static_cast<uint32_t>(j) + 6),
                   y0 + static_cast<float>(j) * h / 5});
  // The outline's corner points: bottom right, top right, bottom left and top left.
  static constexpr size_t kCorner[] = {5, 0, 6, 11};
  // The min keeps the index at 3 should the hash reach 1, where 4 would be outside the array.
  const size_t lifted = kCorner[std::min(static_cast<size_t>(4 * card_hash_mix(Y, 3)), size_t{3})];
  std::vector<Point> shadow = pts;
  for (size_t i = 0; i < shadow.size(); ++i) {
    // One corner throws its shadow further, so the tape looks as if it were peeling there.
    const Point o = i == lifted ? Point{1.4f, 2.6f} : Point{0.3f, 0.9f};
    shadow[i] = {shadow[i].x + o.x, shadow[i].y + o.y};
  }
  fill_polygon(c, shadow, black(0.38f));
  fill_polygon(c, pts, Rgba{0.933f, 0.890f, 0.776f, 0.94f});
  round_line(c, {x0 + 1.5f, y0 + 0.5f}, {x0 + w - 1.5f, y0 + 0.5f}, white(0.5f), 0.6f);
  round_line(c, {x0 + 1.5f, y0 + h - 0.5f}, {x0 + w - 1.5f, y0 + h - 0.5f}, Rgba{0.541f, 0.478f, 0.333f, 0.35f}, 0.6f);
  for (uint32_t k = 0; k < 3; ++k) {
    const float yk = y0 + 3 + card_hash_mix(key ^ 0xf1bu, k) * (h - 6);
    round_line(c, {x0 + 2.5f, yk}, {x0 + w - 2.5f, yk}, Rgba{0.604f, 0.541f, 0.376f, 0.09f}, 0.5f);
  }

  const float t = w - (mode == ScribbleMode::Caption ? 10 : 7);
  const std::vector<std::string> candidates = console_label_candidates(text, mode);
  std::string chosen;
  float size = 0;
  for (const std::string& cand : candidates) {
    const float cw = c.measure_text(cand, ink_free(a));
    // The width is measured once, at size a, and scaled for the others. A name may also be
    // squeezed to 0.74: with t at 33, a text 50 wide at size 12 needs 37, then 33.9 at 11, and
    // fits with 30.8 at 10.
    for (float s : {a, a - 1, 10.0f})
      if (t >= 0.74f * cw * s / a) {
        size = s;
        break;
      }
    // The first candidate that fits at any size wins, so a fuller name in small writing is
    // preferred to a shorter one in large writing.
    if (size > 0) {
      chosen = cand;
      break;
    }
  }
  // Nothing fitted. A caption is kept whole at size 10; a name is cut to the longest start of the
  // last candidate that fits with a "." after it.
  if (size == 0) {
    size = 10;
    if (mode == ScribbleMode::Caption) {
      chosen = std::string(text);
    } else {
      // back() is valid because the candidate list begins with the text itself, even when that is
      // empty.
      const std::string& last = candidates.back();
      const size_t n = char_count(last);
      const auto fits = [&](size_t k) {
        return c.measure_text(std::string(first_chars(last, k)) + ".", ink_free(10)) <= t / 0.74f;
      };
      // Binary search over 1 to n - 1 characters. k is at least 1, so hi - 1 cannot wrap below
      // zero. best starts at 1, which is used when no length fits.
      size_t best = 1, lo = 1, hi = n > 1 ? n - 1 : 0;
      while (lo <= hi) {
        const size_t k = lo + (hi - lo) / 2;
        if (fits(k)) {
          best = k;
          lo = k + 1;
        } else {
          hi = k - 1;
        }
      }
      chosen = std::string(first_chars(last, best)) + ".";
    }
  }
  const float ws = c.measure_text(chosen, ink_free(size));
  // The squeeze, held between 0.74 and 1 so that short texts are not stretched: t 33 and a text 40
  // wide give 0.825. A width of zero is kept out of the division.
  const float f = std::min(1.0f, std::max(0.74f, ws > 0 ? t / ws : 1.0f));
  // The squeeze comes first, about the tape's centre line, and the tilt after it, so the letters
  // are narrowed along the tape and not along the card.
  c.set_transform(Matrix::scale(f, 1, {centre.x, 0}) * tape);
  // The box is widened by 1 / f to undo the squeeze on its own width: 33 / 0.825 is 40 before
  // scaling and 33 on the tape.
  draw_text_box(c, chosen, {centre.x - t / (2 * f), y0, t / f, h}, ink_free(size), Rgba{0.106f, 0.125f, 0.204f, 1},
                TextAlign::Centre);
}

void draw_console_card(const ConsoleCardArgs& args) { Desk(args).draw(); }

// The arguments struct holds references, so the layout, brushes, energy and strips are kept as
// locals here until the drawing returns. Energy comes before the strips, whose faders and meters
// depend on it.
void draw_console_prelude(Canvas& canvas, const RectF& rect, const CardData& data) {
  const ConsoleLayout layout = console_layout(rect);
  const ConsoleBrushes brushes = console_brushes(data);
  const float energy = console_energy(data.energy);
  const std::array<ConsoleStrip, 6> strips = console_strips(data, energy);
  // Set before the desk is drawn, as the body and footer are plain rectangles that would otherwise
  // show square corners.
  CardClip clip(canvas, rect);
  draw_console_card({canvas, brushes, rect, layout, data, energy, strips});
}

}  // namespace velka
