// The cassette card's painter: shell and tape path, label, window and
// reels, screws, status ribbon and the J-card, in that order, each later
// part over the earlier ones.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "cards/cassette.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace velka {

namespace {

// Angles in this painter are in turns, so 0.25 is a quarter circle; this factor turns them into
// radians for cos and sin.
constexpr float kTau = 2 * std::numbers::pi_v<float>;

constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kInk{0.133f, 0.224f, 0.541f, 1};
constexpr Rgba kBrown{0.161f, 0.141f, 0.122f, 1};
constexpr Rgba kGreyBrown{0.353f, 0.333f, 0.310f, 1};
constexpr Rgba kRollerWhite{0.925f, 0.918f, 0.890f, 1};

// Only the colour channels are multiplied by f. The source alpha is dropped and replaced by a.
Rgba scaled_rgb(const Rgba& c, float f, float a) { return {c.r * f, c.g * f, c.b * f, a}; }
// t = 0 keeps the colour and t = 1 gives white: a channel of 0.4 with t = 0.3 becomes 0.4 + 0.6 *
// 0.3 = 0.58. The source alpha is replaced by a.
Rgba toward_white_rgb(const Rgba& c, float t, float a) {
  return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, a};
}

// B cut out of A.
Geometry make_rounded_cutout(const RectF& a, float ra, const RectF& b, float rb) {
  // Alternate filling leaves a point open when both outlines contain it. This gives a hole only
  // while b lies inside a; a part of b sticking out would be filled instead.
  return Geometry::group(FillMode::Alternate, {Geometry::rounded_rect(a, ra, ra), Geometry::rounded_rect(b, rb, rb)});
}

// The gradient runs from the top to the bottom of r, not of the geometry, so a shape with a hole
// or a shifted copy keeps the colours of the full box.
void fill_geometry_vertical_gradient(Canvas& c, const Geometry& g, const RectF& r, const Rgba& top,
                                     const Rgba& bottom) {
  const GradientStop stops[] = {{0, top}, {1, bottom}};
  auto list = make_gradient_stops(stops);
  // Without gradient stops there is no brush, so the shape is left out and the rest of the card
  // still gets painted.
  if (!list) return;
  c.fill_geometry(g, Brush::linear({r.x, r.y}, {r.x, r.bottom()}, std::move(*list)));
}

// Paints one card from borrowed arguments, so it must not outlive the draw call. Its methods
// change no members and pass nothing to each other except through the canvas. Two kinds of
// coordinates meet here: design units, which at(), box() and corners() convert, and canvas units,
// in which stroke widths, radii and font sizes are given, hence the many factors of k.
struct Cassette {
  const CassetteCardArgs& a;
  Canvas& c;
  const CassettePlacement& P;
  const CardData& d;
  float k;

  Point at(float x, float y) const { return P.at(x, y); }
  RectF box(float x, float y, float w, float h) const { return P.box(x, y, w, h); }
  // Takes two opposite corners, whereas box() takes a corner and a size; mixing them up still
  // compiles.
  RectF corners(float x0, float y0, float x1, float y1) const { return box(x0, y0, x1 - x0, y1 - y0); }
  // Takes end points already in canvas units. The overload with four floats takes design units and
  // converts them, but the width is in canvas units in both.
  void line(Point p, Point q, const Rgba& colour, float width) const {
    c.draw_line(p, q, colour, width, &round_stroke());
  }
  void line(float x0, float y0, float x1, float y1, const Rgba& colour, float width) const {
    line(at(x0, y0), at(x1, y1), colour, width);
  }
  void rect(const RectF& r, const Rgba& colour) const { c.fill_rounded_rect(r, 0, 0, colour); }
  // One radius serves both axes and is not scaled by sx or sy, so circles stay round when the card
  // is stretched unevenly.
  void disc(Point centre, float r, const Rgba& colour) const { c.fill_ellipse(centre, r, r, colour); }
  void ring(Point centre, float r, const Rgba& colour, float width) const {
    c.draw_ellipse(centre, r, r, colour, width);
  }
  void polygon(std::initializer_list<Point> design_points, const Rgba& colour) const {
    std::vector<Point> pts;
    for (Point p : design_points) pts.push_back(at(p.x, p.y));
    fill_polygon(c, pts, colour);
  }
  // A letter-spaced word centred on design x.
  void spaced_centred(std::string_view text, float cx, float y, TextStyle style, const Rgba& colour,
                      float spacing) const {
    // The width counts one gap per character, the last one included, so the visible letters sit
    // half a gap left of cx.
    const float w = c.measure_text(text, style) + static_cast<float>(char_count(text)) * spacing;
    draw_spaced_text(c, text, at(cx, 0).x - w / 2, at(0, y).y, style, colour, spacing);
  }

  const Rgba& p1() const { return d.palette[0]; }
  const Rgba& p2() const { return d.palette[1]; }
  const Rgba& p3() const { return d.palette[2]; }
  Rgba smoke() const { return {0.45f * p1().r, 0.45f * p1().g, 0.45f * p1().b, 1}; }

  // ---- shell, tape path, screws ----

  void tape_strand(float x1, float y1, float x2, float y2) const {
    const Point p = at(x1, y1), q = at(x2, y2);
    line(p, q, {0.478f, 0.333f, 0.212f, 1}, 2.4f * k);
    const float dx = q.x - p.x, dy = q.y - p.y;
    // The floor keeps the divisions below finite when both ends of a strand fall on the same
    // point.
    const float len = std::max(std::hypot(dx, dy), 0.01f);
    // The highlight is shifted at right angles to the strand, and the sign of dx picks the normal
    // that points up, since y grows downwards. A level strand drawn to the right has dy = 0 and
    // gets the offset (0, -0.95k); drawn to the left it gets the same one.
    const Point o = dx >= 0 ? Point{0.95f * k * dy / len, 0.95f * k * -dx / len}
                            : Point{0.95f * k * -dy / len, 0.95f * k * dx / len};
    line({p.x + o.x, p.y + o.y}, {q.x + o.x, q.y + o.y}, {0.788f, 0.635f, 0.494f, 0.35f}, 0.5f * k);
  }

  void shell() const {
    const RectF S = box(5, 5, 272, 174);
    // The same box is used in window() and label(). The three must stay equal, or the hole, the
    // reels' clip and the label's cut-out no longer line up.
    const RectF window = box(69, 63, 144, 47);
    const Geometry g = make_rounded_cutout(S, 10 * k, window, 9 * k);
    {
      SavedTransform saved(c);
      // The shadow is the same cut-out shape moved right and down. The inner scope limits the
      // shift to it, so the body below is painted at its true place.
      c.set_transform(Matrix::translation(1 * k, 2.5f * k) * saved.saved());
      fill_geometry_vertical_gradient(c, g, S, black(0.3f), black(0.45f));
    }
    const Rgba D = smoke();
    fill_geometry_vertical_gradient(c, g, S, D.with_alpha(0.42f), D.with_alpha(0.62f));
    polygon({{72, 5}, {118, 5}, {62, 179}, {16, 179}}, white(0.035f));
    polygon({{150, 5}, {175, 5}, {120, 179}, {95, 179}}, white(0.03f));
    c.draw_rounded_rect(S, 10 * k, 10 * k, black(0.7f), 1 * k);
    for (auto [inset, colour, width] : {std::tuple{1.3f, white(0.16f), 0.8f}, std::tuple{3.5f, black(0.45f), 0.6f},
                                        std::tuple{4.1f, white(0.1f), 0.5f}}) {
      // Size and corner radius shrink by the same inset, which keeps the outlines concentric: an
      // inset of 1.3 leaves a radius of 8.7k. The zero floor stops a very small card from giving a
      // negative size.
      const float i = inset * k;
      const RectF r{S.x + i, S.y + i, std::max(S.w - 2 * i, 0.0f), std::max(S.h - 2 * i, 0.0f)};
      c.draw_rounded_rect(r, 10 * k - i, 10 * k - i, colour, width * k);
    }
    c.draw_rounded_rect(box(17.5f, 7.5f, 247, 119), 5 * k, 5 * k, white(0.14f), 0.8f * k);
    const Rgba tab = toward_white_rgb(D, 0.1f, 0.95f);
    rect(corners(28, 5, 36, 9), kBlack);
    // The tab is smaller than the black notch beneath it, so a dark rim of one unit remains at
    // each side and two units above.
    rect(corners(29, 7, 35, 9), tab);
    rect(corners(40, 5, 44, 8.5f), kBlack);
    rect(corners(246, 5, 254, 9), kBlack);
    rect(corners(247, 7, 253, 9), tab);
    rect(corners(238, 5, 242, 8.5f), kBlack);

    // The two groups mirror each other about x = 141, the middle of the shell: the first runs from
    // 38 to 55, the second from 227 to 244.
    for (float x0 : {38.0f, 227.0f})
      for (int i = 0; i < 6; ++i) {
        const float X = x0 + 3.4f * static_cast<float>(i);
        line(X, 147.5f, X, 156.5f, black(0.45f), 1.4f * k);
        line({at(X, 0).x + 1 * k, at(0, 147.5f).y}, {at(X, 0).x + 1 * k, at(0, 156.5f).y}, white(0.2f), 0.5f * k);
      }
    polygon({{77, 147}, {205, 147}, {216, 179}, {66, 179}}, toward_white_rgb(p1(), 0.12f, 0.22f));
    line(77, 147, 205, 147, white(0.3f), 1 * k);
    line(77, 147, 66, 179, white(0.14f), 0.8f * k);
    line(205, 147, 216, 179, black(0.5f), 1 * k);
    for (float hx : {88.0f, 194.0f}) {
      disc(at(hx, 155), 3 * k, kBlack);
      ring(at(hx, 155), 3 * k, white(0.22f), 0.6f * k);
    }
    // Each entry holds left edge, top edge and width; the openings run down to the shell's lower
    // edge at 179. They are symmetric about x = 141, so moving one means moving its partner, as
    // with 96 to 104 and 178 to 186.
    const float openings[][3] = {{96, 163, 8}, {112, 168, 5}, {124, 158.5f, 34}, {165, 168, 5}, {178, 163, 8}};
    for (const auto& o : openings) {
      rect(corners(o[0], o[1], o[0] + o[2], 179), kBlack);
      line(o[0], o[1], o[0] + o[2], o[1], white(0.22f), 0.6f * k);
    }
    const GradientStop head[] = {{0, {0.788f, 0.804f, 0.824f, 1}}, {1, {0.494f, 0.514f, 0.541f, 1}}};
    fill_rect_gradient(c, box(134, 164.5f, 14, 6), at(134, 164.5f), at(134, 170.5f), head);
    line(141, 164.5f, 141, 170.5f, black(0.45f), 0.5f * k);
    rect(box(132, 170.5f, 18, 2), {0.361f, 0.380f, 0.408f, 1});
    for (float cx : {100.0f, 182.0f}) {
      disc(at(cx, 171), 2.2f * k, {0.722f, 0.737f, 0.761f, 1});
      disc(at(cx - 0.7f, 170.3f), 0.5f * k, kWhite);
    }
    const float rs = a.reel_radii[0], rt = a.reel_radii[1];
    // The share of the way from the reel centre's height (86.5) to the roller's (161.2) at which y
    // reaches 124.5, just below the label: 38 / 74.7 = 0.508702. It must be worked out again if
    // any of these heights changes.
    constexpr float kBelow = 0.508702f;
    // The full strand would run from the pack's left edge at 107 - rs to the roller's left edge at
    // 28 - 4.4 = 23.6; only the part below the label is drawn. With a bare hub, rs = 12, the start
    // is 95 + 0.508702 * (23.6 - 95), about 58.7; with a full pack, rs = 36, it is about 46.9.
    tape_strand((107 - rs) + kBelow * (23.6f - (107 - rs)), 124.5f, 23.6f, 161.2f);
    tape_strand((175 + rt) + kBelow * (258.4f - (175 + rt)), 124.5f, 258.4f, 161.2f);
    // 165.6 is the lower edge of the rollers, 161.2 + 4.4, so the tape passes underneath them.
    tape_strand(28, 165.6f, 254, 165.6f);
    // The rollers come after the strands so that they cover the round stroke ends.
    for (float gx : {28.0f, 254.0f}) {
      disc(at(gx, 161.2f), 4.4f * k, kRollerWhite);
      ring(at(gx, 161.2f), 4.4f * k, black(0.4f), 0.6f * k);
      disc(at(gx, 161.2f), 1.3f * k, {0.557f, 0.549f, 0.525f, 1});
    }
    for (float px : {59.0f, 223.0f}) {
      disc(at(px, 162.4f), 2.6f * k, {0.769f, 0.780f, 0.800f, 1});
      ring(at(px, 162.4f), 2.6f * k, black(0.6f), 0.7f * k);
      disc(at(px - 0.8f, 161.6f), 0.6f * k, white(0.8f));
    }
    const Rgba spring{0.690f, 0.541f, 0.290f, 0.9f};
    line(130, 159.4f, 152, 159.4f, spring, 1.1f * k);
    line(130, 159.4f, 127.5f, 156.9f, spring, 1.1f * k);
    line(152, 159.4f, 154.5f, 156.9f, spring, 1.1f * k);
    // The pad's lower edge, 159.9 + 4.5 = 164.4, meets the upper edge of the 2.4 wide tape centred
    // on 165.6.
    c.fill_rounded_rect(box(133, 159.9f, 16, 4.5f), 0.8f * k, 0.8f * k, Rgba{0.902f, 0.839f, 0.690f, 1});
    const Point s0 = at(133, 164.4f), s1 = at(149, 164.4f);
    line({s0.x + k, s0.y - 0.4f * k}, {s1.x - k, s1.y - 0.4f * k}, {0.722f, 0.647f, 0.486f, 1}, 0.6f * k);
  }

  void screws() const {
    const Point centres[] = {{13.5f, 14}, {268.5f, 14}, {13.5f, 170}, {268.5f, 170}};
    const float s = 3.4f * k;
    for (uint32_t i = 0; i < 4; ++i) {
      const Point cc = at(centres[i].x, centres[i].y);
      ring(cc, s + 2.4f, black(0.3f), 0.8f);
      draw_arc(c, cc, s + 2.4f, 0.6f, 0.62f, 0.95f, white(0.18f));
      disc(cc, s + 1, black(0.55f));
      disc(cc, s, {0.620f, 0.639f, 0.667f, 1});
      // The glow is painted before the rotation starts, so the light falls from the upper left on
      // each screw whichever way its slot points.
      fill_radial_glow(c, {cc.x - 0.35f * s, cc.y - 0.35f * s}, 0.9f * s, white(0.55f));
      // The angle comes from the card's seed and the screw's index, so the slots differ from one
      // another but do not jump between repaints. The rotation lasts until the end of this pass of
      // the loop.
      Turned turned(c, card_hash_mix(d.seed ^ 0x5C3Eu, i), cc);
      const Rgba slot{0.243f, 0.259f, 0.278f, 1};
      line({cc.x - 0.6f * s, cc.y}, {cc.x + 0.6f * s, cc.y}, slot, 0.28f * s);
      line({cc.x, cc.y - 0.6f * s}, {cc.x, cc.y + 0.6f * s}, slot, 0.28f * s);
    }
  }

  // ---- window and reels ----

  void window() const {
    const RectF W = box(69, 63, 144, 47);
    // The clip is needed because a full pack is 72 units across while the window is only 47 high.
    // The layer must be popped before the frame is drawn.
    c.push_layer({W, Geometry::rounded_rect(W, 9 * k, 9 * k), 1});
    rect(W, scaled_rgb(p1(), 0.45f, 0.12f));
    rect(box(140, 63, 2, 47), white(0.08f));
    rect(box(69, 103, 144, 2), white(0.08f));
    line(69, 103, 213, 103, white(0.16f), 0.5f * k);
    for (int j = 0; j < 2; ++j) {
      // 86.5 is the window's middle, 63 + 23.5, and the two reels sit 34 units either side of x =
      // 141. Reel 0 is the supply side, matching the order of reel_radii.
      const Point cc = at(j == 0 ? 107 : 175, 86.5f);
      const float r = a.reel_radii[static_cast<size_t>(j)];
      disc(cc, r * k, {0.231f, 0.165f, 0.122f, 1});
      for (uint32_t m = 0; m < 2; ++m) {
        // The index 2j + m takes the values 0 to 3, so the two reels do not share the same winding
        // rings.
        const float u = card_hash_mix(d.seed ^ 0x2Bu, 2 * static_cast<uint32_t>(j) + m);
        // Places the ring between 35 and 85 percent of the wound depth outside the hub. A full
        // pack of 36 gives 20.4 to 32.4; a bare hub of 12 has no depth, so the ring lands at 12.
        ring(cc, (12 + (r - 12) * (0.35f + 0.5f * u)) * k, white(0.06f), 0.6f * k);
      }
      draw_arc(c, cc, 0.8f * r * k, 1.4f * k, 0.78f, 0.94f, white(0.12f));
      ring(cc, r * k - 0.5f * k, {0.541f, 0.392f, 0.275f, 0.6f}, 1 * k);
      disc(cc, 11 * k, kRollerWhite);
      ring(cc, 11 * k, black(0.3f), 0.7f * k);
      ring(cc, 8.6f * k, black(0.1f), 0.6f * k);
      disc(cc, 6.6f * k, kBlack);
      const float hub = cassette_hub_turns(d.seed, j, a.side_progress);
      // Returns the points at radii r0 and r1 on one ray from the reel's centre, so that teeth and
      // hub mark turn together with hub.
      auto spoke = [&](float turns, float r0, float r1) {
        const float co = std::cos(kTau * turns), si = std::sin(kTau * turns);
        return std::pair{Point{cc.x + r0 * co, cc.y + r0 * si}, Point{cc.x + r1 * co, cc.y + r1 * si}};
      };
      for (int m = 0; m < 6; ++m) {
        // The teeth start at 6.9k, slightly outside the black hole of 6.6k, so they join the white
        // hub without a dark seam.
        const auto [p, q] = spoke(hub + static_cast<float>(m) / 6, 6.9f * k, 4.4f * k);
        line(p, q, kRollerWhite, 1.7f * k);
      }
      // One twelfth of a turn is half the distance between two teeth, so the mark sits midway
      // between them, inside the hub's 11k edge.
      const auto [p, q] = spoke(hub + 1.0f / 12, 8.4f * k, 10.6f * k);
      line(p, q, black(0.45f), 2.2f * k);
    }
    // Thirteen ticks, 10 units apart, run from x = 81 to 201 with the middle one at 141. For odd
    // negative t the remainder is -1, which still differs from 0, so long and short ticks
    // alternate across the whole scale.
    for (int t = -6; t <= 6; ++t) {
      const float X = 141 + 10 * static_cast<float>(t);
      const bool even = t % 2 == 0;
      line(X, 64, X, even ? 68.5f : 66.5f, white(even ? 0.6f : 0.4f), 0.6f * k);
    }
    polygon({{112, 63}, {130, 63}, {106, 110}, {88, 110}}, white(0.06f));
    const GradientStop shade[] = {{0, black(0.4f)}, {1, black(0)}};
    const Point top = at(69, 63);
    fill_rect_gradient(c, {top.x, top.y, 144 * P.sx, 6 * k}, top, {top.x, top.y + 6 * k}, shade);
    c.pop_layer();
    // Drawn after the layer is popped, since the stroke straddles the window's edge and the clip
    // would remove its outer half.
    c.draw_rounded_rect(W, 9 * k, 9 * k, black(0.55f), 1.4f * k);
    const RectF inner{W.x + k, W.y + k, std::max(W.w - 2 * k, 0.0f), std::max(W.h - 2 * k, 0.0f)};
    c.draw_rounded_rect(inner, 8 * k, 8 * k, white(0.18f), 0.6f * k);
  }

  // ---- label and ribbon ----

  void label() const {
    const RectF L = box(20, 10, 242, 114);
    const RectF W = box(69, 63, 144, 47);
    const Geometry outline = make_rounded_cutout(L, 3.5f * k, W, 9 * k);
    // The darker band runs from y = 59 to 114 and has the same hole as the label. It has square
    // corners because it lies well away from the label's rounded ones.
    const Geometry band = make_rounded_cutout(box(20, 59, 242, 55), 0, W, 9 * k);
    // The shadow of the lifted corner goes down first, so that the label covers all but the part
    // that shows beyond its edge. The folded corner itself comes at the end of label().
    polygon({{255, 124.5f}, {262.5f, 117}, {265.5f, 120.5f}, {265, 127}, {258.5f, 127.5f}}, black(0.3f));
    {
      SavedTransform saved(c);
      c.set_transform(Matrix::translation(0, 1.2f * k) * saved.saved());
      fill_geometry_vertical_gradient(c, outline, L, black(0.4f), black(0.4f));
    }
    fill_geometry_vertical_gradient(c, outline, L, {0.962f, 0.938f, 0.879f, 1}, {0.913f, 0.872f, 0.776f, 1});
    // The paper fibres go only where bare paper will show: the first 46 between y = 10 and 56, the
    // other 10 between 115 and 123. Position, length and direction each mix the seed with a
    // different constant, so they vary independently yet repeat on each repaint.
    for (uint32_t i = 0; i < 56; ++i) {
      const float X = 20 + 242 * card_hash_mix(d.seed ^ 0x51u, i);
      const float u2 = card_hash_mix(d.seed ^ 0x15u, i);
      const float Y = i < 46 ? 10 + 46 * u2 : 115 + 8 * u2;
      const float len = (2 + 5 * card_hash_mix(d.seed ^ 0x77u, i)) * k;
      const float ang = kTau * card_hash_mix(d.seed ^ 0x33u, i);
      const Point p = at(X, Y);
      line(p, {p.x + len * std::cos(ang), p.y + len * std::sin(ang)}, {0.478f, 0.416f, 0.314f, 0.13f}, 0.5f * k);
    }
    for (float y : {33.5f, 48.0f}) line(26, y, 256, y, {0.541f, 0.643f, 0.776f, 0.85f}, 0.6f * k);
    rect(corners(20, 49.6f, 262, 52), p1());
    rect(corners(20, 52.6f, 262, 55), p2());
    rect(corners(20, 55.6f, 262, 58), p3());
    fill_geometry_vertical_gradient(c, band, box(20, 59, 242, 55), mix(p1(), kBlack, 0.34f), a.palette_dark);
    // The lines stop at 65.5 and 216.5, a little short of the window's frame, which stands 2.5
    // outside the hole at 66.5 and 215.5.
    for (int i = 0; i < 18; ++i) {
      const float Y = 60.5f + 3 * static_cast<float>(i);
      line(20, Y, 65.5f, Y, white(0.07f), 0.5f * k);
      line(216.5f, Y, 262, Y, white(0.07f), 0.5f * k);
    }
    // Growing the box by 2.5k takes the corner radius from 9k to 11.5k, which keeps the frame
    // parallel to the window's edge.
    c.draw_rounded_rect(W.inflated(2.5f * k), 11.5f * k, 11.5f * k, toward_white_rgb(p2(), 0.3f, 0.8f), 1.2f * k);
    line(20, 114, 262, 114, black(0.35f), 0.8f * k);

    const RectF title_box = box(38, 11, 186, 23);
    // Used when even size 15 is too wide. This last size is not measured, so a long title can
    // still exceed the box.
    float size = 14;
    for (float s : {19.0f, 18.0f, 17.0f, 16.0f, 15.0f})
      if (c.measure_text(d.title, ink_free(s * k)) <= title_box.w) {
        size = s;
        break;
      }
    const float wt = draw_text_box(c, d.title, title_box, ink_free(size * k), kInk);
    // The star reaches 9k + 4.6k = 13.6k past the title, so asking for 16k leaves it clear of the
    // box's right edge.
    if (wt + 16 * k < title_box.w) {
      const Point centre{title_box.x + wt + 9 * k, at(0, 22.5f).y};
      std::vector<Point> star;
      // Steps of 0.4 turn visit every second one of five points, which draws a five-pointed star
      // in one stroke. The start at -0.25 is the top, and the sixth point, two full turns on,
      // closes the figure.
      for (int m = 0; m <= 5; ++m) star.push_back(point_on_angle(centre, 4.6f * k, 0.4f * static_cast<float>(m) - 0.25f));
      for (int m = 0; m < 5; ++m) line(star[static_cast<size_t>(m)], star[static_cast<size_t>(m) + 1], kInk.with_alpha(0.8f), 0.9f * k);
    }
    const std::string_view side = a.on_side_b ? "B" : "A";
    disc(at(29, 22), 6 * k, a.palette_dark);
    draw_text_box(c, side, box(23, 16, 12, 12.5f), bahn(10 * k, 3), kWhite, TextAlign::Centre);

    const float wb = c.measure_text("VELKA", bahn(10 * k, 3));
    const float x255 = at(255, 0).x;
    {
      SavedTransform saved(c);
      const float y16 = at(0, 16).y;
      // Slants the word by moving each point sideways by -0.2 times its distance below y16. The
      // line at y16 stays put because the offset cancels the shear there; a point 10 units higher
      // moves 2 to the right.
      c.set_transform(Matrix{1, 0, -0.2f, 1, 0.2f * y16, 0} * saved.saved());
      draw_text_box(c, "VELKA", {x255 - wb - k, at(0, 10.5f).y, wb + 2 * k, 11 * k}, bahn(10 * k, 3), a.palette_dark,
                    TextAlign::Trailing);
    }
    line({x255 - wb, at(0, 21).y}, {x255, at(0, 21).y}, a.palette_dark, 0.8f * k);

    spaced_centred("SIDE", 44, 62.5f, bahn(9 * k, 2), white(0.85f), 1.4f * k);
    draw_text_box(c, side, box(20, 71, 48, 40), bahn(40 * k, 3), lighten(p1(), 0.75f), TextAlign::Centre);

    // Without a level meter the counter moves down to the middle of the band: its block then spans
    // 74 to 98, centred on 86 against the window's 86.5.
    const float yc = d.energy ? 62.5f : 74;
    spaced_centred("COUNTER", 239.5f, yc, bahn(9 * k, 2), white(0.85f), 0.6f * k);
    // With no chosen song the drums show zeros, so the reading function is only called with a
    // valid index.
    const std::string counter = a.chosen ? cassette_counter_reading(a.tape, *a.chosen) : std::string("000");
    // One drum per character, which works because the reading consists of single-byte digits.
    // Three drums end at 220.5 + 27 + 11.5 = 259, three units inside the label; a fourth would run
    // past its edge.
    for (size_t i = 0; i < counter.size(); ++i) {
      const float X = 220.5f + 13.5f * static_cast<float>(i);
      c.fill_rounded_rect(box(X, yc + 10, 11.5f, 14), 1.5f * k, 1.5f * k, Rgba{0.949f, 0.918f, 0.839f, 0.95f});
      const Point m0 = at(X, yc + 17), m1 = at(X + 11.5f, yc + 17);
      line({m0.x + 1.5f * k, m0.y}, {m1.x - 1.5f * k, m1.y}, black(0.08f), 0.5f * k);
      const RectF drum = box(X, yc + 10, 11.5f, 14);
      draw_text_box(c, std::string_view(counter).substr(i, 1), {drum.x, drum.y + 0.5f * k, drum.w, drum.h},
                    ink_free(12.5f * k), kInk, TextAlign::Centre);
    }
    if (d.energy) {
      spaced_centred("LEVEL", 239.5f, 90.5f, bahn(9 * k, 2), white(0.85f), 0.6f * k);
      // An energy above 5 lights the five bars and no more; 0 leaves them as outlines.
      const int lit = std::min<int>(*d.energy, 5);
      for (int i = 0; i < 5; ++i) {
        const RectF bar = box(220.5f + 8 * static_cast<float>(i), 101.5f, 6.5f, 5);
        if (i < lit)
          c.fill_rounded_rect(bar, k, k, lighten(i < 3 ? p1() : p2(), 0.3f));
        else
          c.draw_rounded_rect(bar, k, k, white(0.5f), 0.7f * k);
      }
    }
    bottom_strip();
    // Painted last so that the folded corner covers the end of the bottom strip and the band's
    // edge line.
    polygon({{255, 124}, {262, 117}, {262, 124}}, {0.975f, 0.959f, 0.920f, 1});
    line(255, 124, 262, 117, black(0.22f), 0.6f * k);
  }

  // Since y grows downwards, 0 points right, 0.25 down and -0.25 up.
  static Point point_on_angle(Point centre, float r, float turns) {
    return {centre.x + r * std::cos(kTau * turns), centre.y + r * std::sin(kTau * turns)};
  }

  // Fills the strip by priority: the tape type is drawn in any case, the date only if the NR
  // switch still fits beside it, and the switch only if there is room left.
  void bottom_strip() const {
    const std::string type = "TYPE II · CrO2 · HIGH BIAS · C-" + std::to_string(a.tape.cassette_minutes);
    const Point start = at(26, 114.5f);
    const float wt = draw_spaced_text(c, type, start.x, start.y, bahn(9 * k, 2), kBrown, 0.4f * k);
    const std::string date = format_time("%d.%m.%y", card_local_time(d.made_at));
    const float wd = c.measure_text(date, mono(9 * k));
    const TextStyle bold = bahn(9 * k, 3);
    const float wnr = c.measure_text("NR", bold), won = c.measure_text("ON", bold), woff = c.measure_text("OFF", bold);
    // The 20k covers the gaps and tick boxes set below, 2 + 6.5 + 2 + 6.5 = 17k, with 3k to spare.
    // Change it together with those steps.
    const float G = wnr + won + woff + 20 * k;
    const float x26 = at(26, 0).x, x256 = at(256, 0).x, top = at(0, 114).y;
    float free = x256 - (x26 + wt);
    // Example with k = 1, G = 60 and wd = 45: the date needs 117 free. With 120 it is drawn and 75
    // remain for the switch; with 100 it is left out and the switch gets the full 100.
    if (free >= wd + G + 12 * k) {
      draw_text_box(c, date, {x256 - wd - 1, top, wd + 1, 10 * k}, mono(9 * k), kBrown, TextAlign::Trailing);
      free = x256 - wd - (x26 + wt);
    }
    if (G + 4 * k > free) return;
    // Centres the group in the gap that remains: with 75 free and G = 60 there are 7.5 units on
    // each side.
    const float S = x26 + wt + (free - G) / 2;
    draw_text_box(c, "NR", {S, top, wnr + 1, 10 * k}, bold, kBrown);
    // The seed decides which word is ticked, so exactly one is, and it stays the same for a given
    // card.
    const bool on = card_hash_mix(d.seed ^ 0x4E52u, 3) < 0.5f;
    float bx = S + wnr + 2 * k;
    const float y119 = at(0, 119).y;
    for (auto [word, width, ticked] : {std::tuple{std::string_view("ON"), won, on}, std::tuple{std::string_view("OFF"), woff, !on}}) {
      const float t = y119 - 2.5f * k;
      c.draw_rounded_rect({bx, t, 5 * k, 5 * k}, 0.5f * k, 0.5f * k, kBrown, 0.6f * k);
      if (ticked) {
        line({bx + 0.75f * k, t + 2.75f * k}, {bx + 2.25f * k, t + 4.5f * k}, kInk, 0.9f * k);
        line({bx + 2.25f * k, t + 4.5f * k}, {bx + 6 * k, t - 1.25f * k}, kInk, 0.9f * k);
      }
      draw_text_box(c, word, {bx + 6.5f * k, top, width + 1, 10 * k}, bold, kBrown);
      bx += 6.5f * k + width + 2 * k;
    }
  }

  void ribbon() const {
    const SpacedSentence ribbon = cassette_ribbon_text(c, d.status, k);
    const float w = ribbon.width, s = ribbon.style.size();
    // A second line makes the ribbon that much deeper.
    const float extra = 1.15f * s * static_cast<float>(ribbon.lines.size() - 1);
    const float x141 = at(141, 0).x;
    // T, M and B are top, middle and bottom. One line gives a depth of 13k; two lines at size 8k
    // add 9.2k, so the depth is 22.2k and the middle lies 11.1k below the top.
    const float T = at(0, 128).y, M = T + (6.5f * k + extra / 2), B = T + (13 * k + extra);
    const float L = x141 - (w + 14 * k) / 2, R = x141 + (w + 14 * k) / 2;
    // The two middle points lie 3k inside the ends, which cuts the notches of a ribbon's tails.
    const std::vector<Point> hex{{L, T}, {R, T}, {R - 3 * k, M}, {R, B}, {L, B}, {L + 3 * k, M}};
    const Rgba& sc = d.status_colour;
    {
      // Turns shadow, ribbon and text together by 1.2 degrees about the ribbon's centre. The lamp
      // is drawn after this scope and stays unturned.
      Turned turned(c, -1.2f / 360, {x141, M});
      std::vector<Point> shadow = hex;
      for (Point& p : shadow) p = {p.x + 0.8f * k, p.y + 1.2f * k};
      fill_polygon(c, shadow, black(0.4f));
      fill_polygon(c, hex, scaled_rgb(sc, 0.65f, 1));
      line({L + 1.2f * k, T + 0.3f * k}, {R - 1.2f * k, T + 0.3f * k}, white(0.25f), 0.6f * k);
      // Puts the first line's top 0.54 of the font size above that line's centre. For two lines at
      // 8k this is M - 4.6k - 4.32k, and the next line follows 9.2k lower, so the pair stays
      // centred on M.
      float y = ribbon.lines.size() == 1 ? M - 5.4f * k : M - extra / 2 - 0.54f * s;
      for (const std::string& text : ribbon.lines) {
        const float lw = ribbon.lines.size() == 1
                             ? w
                             : c.measure_text(text, ribbon.style) + static_cast<float>(char_count(text)) * 0.8f * k;
        draw_spaced_text(c, text, x141 - lw / 2 + 0.6f * k, y + 0.6f * k, ribbon.style, black(0.35f), 0.8f * k);
        draw_spaced_text(c, text, x141 - lw / 2, y, ribbon.style, white(0.95f), 0.8f * k);
        y += 1.15f * s;
      }
    }
    const Point led{L - 9 * k, M};
    disc(led, 3.3f * k, black(0.55f));
    if (d.is_playing) {
      fill_radial_glow(c, led, 7.5f * k, sc.with_alpha(0.55f));
      disc(led, 2.2f * k, lighten(sc, 0.15f));
    } else {
      disc(led, 2.2f * k, scaled_rgb(sc, 0.45f, 1));
    }
    disc({led.x - 0.77f * k, led.y - 0.77f * k}, 0.77f * k, white(0.55f));
  }

  // ---- J-card ----

  void side_label(bool side_b, float y, bool active) const {
    const Point p = at(306, y + 1.5f);
    draw_spaced_text(c, side_b ? "SIDE B" : "SIDE A", p.x, p.y, bahn((active ? 10 : 9) * k, 3), kBrown, 1 * k);
    draw_text_box(c, cassette_side_total(a.tape, side_b), box(344, y, 50, 12.5f), mono(9 * k), kGreyBrown,
                  TextAlign::Trailing);
    if (active) {
      line(305, y + 14, 394, y + 14, kBrown.with_alpha(0.8f), 0.8f * k);
      line(305, y + 15.5f, 394, y + 15.5f, kBrown.with_alpha(0.5f), 0.4f * k);
    } else {
      line(305, y + 12.5f, 394, y + 12.5f, kBrown.with_alpha(0.6f), 0.6f * k);
    }
  }

  void jcard() const {
    const Point sh = at(290, 6);
    c.fill_rounded_rect({sh.x + 1.5f * k, sh.y + 2.5f * k, 111 * P.sx, 172 * P.sy}, 3 * k, 3 * k, black(0.4f));
    c.fill_rounded_rect(box(290, 6, 111, 172), 3 * k, 3 * k, Rgba{0.937f, 0.922f, 0.878f, 1});
    for (uint32_t i = 0; i < 30; ++i) {
      const Point p = at(306 + 90 * card_hash_mix(d.seed ^ 0x61u, i), 10 + 162 * card_hash_mix(d.seed ^ 0x16u, i));
      const float len = (2 + 4 * card_hash_mix(d.seed ^ 0x71u, i)) * k;
      const float ang = kTau * card_hash_mix(d.seed ^ 0x37u, i);
      line(p, {p.x + len * std::cos(ang), p.y + len * std::sin(ang)}, {0.478f, 0.416f, 0.314f, 0.1f}, 0.5f * k);
    }
    c.fill_rounded_rect(box(290, 6, 13, 172), 3 * k, 3 * k, a.palette_dark);
    // Squares off the right half of the rounded spine, so that it meets the front of the card in a
    // straight fold.
    rect(corners(296, 6, 303, 178), a.palette_dark);
    line(303.2f, 6, 303.2f, 178, black(0.3f), 0.8f * k);
    line(304.2f, 6, 304.2f, 178, white(0.7f), 0.6f * k);
    const GradientStop edge[] = {{0, black(0.12f)}, {1, black(0)}};
    fill_rect_gradient(c, box(396, 6, 5, 172), at(396, 6), at(401, 6), edge);
    line({at(396, 0).x, at(0, 6).y + 3 * k}, {at(396, 0).x, at(0, 178).y - 3 * k}, black(0.12f), 0.5f * k);
    {
      SavedTransform saved(c);
      const Point pivot = at(296.5f, 76);
      // A quarter turn back makes the text read upwards. The box is laid out level around the
      // pivot, so its 128k width becomes height: at k = 1 it spans y = 12 to 140, above the
      // divider at 145.
      c.set_transform(Matrix::rotation_turns(-0.25f, pivot) * saved.saved());
      draw_text_box(c, d.title, {pivot.x - 64 * k, pivot.y - 7 * k, 128 * k, 14 * k}, bahn(10 * k, 2), white(0.92f));
    }
    {
      SavedTransform saved(c);
      const Point pivot = at(296.5f, 161);
      c.set_transform(Matrix::rotation_turns(-0.25f, pivot) * saved.saved());
      draw_text_box(c, "C-" + std::to_string(a.tape.cassette_minutes), {pivot.x - 16 * k, pivot.y - 7 * k, 32 * k, 14 * k},
                    bahn(10 * k, 3), lighten(p1(), 0.6f), TextAlign::Centre);
    }
    line(293, 145, 300, 145, white(0.4f), 0.6f * k);

    const auto rows = cassette_rows(a.tape);
    const size_t first = cassette_first_row(rows, a.chosen);
    // The heading names the side of the first song shown, not of the chosen one. With 6 songs on
    // side A, a list starting at song 6 is headed side B; with no songs it stays side A.
    bool top_b = false;
    for (size_t i = first; i < rows.size(); ++i)
      if (rows[i]) {
        top_b = *rows[i] >= a.tape.side_a_count;
        break;
      }
    side_label(top_b, 9, true);
    line(304.8f, 27, 401, 27, black(0.07f), 0.5f * k);
    line(304.8f, 27.6f, 401, 27.6f, white(0.8f), 0.5f * k);
    const Point no = at(306, 28.3f), title = at(325, 28.3f);
    draw_spaced_text(c, "No.", no.x, no.y, bahn(9 * k, 2), kGreyBrown, 0.4f * k);
    draw_spaced_text(c, "TITLE", title.x, title.y, bahn(9 * k, 2), kGreyBrown, 0.6f * k);
    for (const CassetteShownRow& shown : cassette_shown_rows(rows, first, a.chosen)) {
      if (!shown.row) {
        side_label(true, shown.y, false);
        continue;
      }
      const size_t i = *shown.row;
      // Songs before the chosen one count as played, including those on side A when the chosen one
      // is on side B. With no choice no row is current or played.
      const bool current = a.chosen && *a.chosen == i;
      if (current)
        current_row(i, shown.y);
      else
        track_row(i, shown.y, a.chosen && i < *a.chosen);
      // The rule closes the row: one list line is 12.5 high, and the chosen song takes two, hence
      // 25.
      const float y = shown.y + (current ? 25 : 12.5f);
      line(305, y, 394, y, {0.541f, 0.643f, 0.776f, 0.5f}, 0.5f * k);
    }
    line(305, 138.8f, 394, 138.8f, kBrown.with_alpha(0.8f), 0.7f * k);
    draw_text_box(c, cassette_totals_text(c, d.songs, a.tape, k), box(306, 140, 88, 10.5f), bahn(9 * k, 2), kBrown);
    const auto lines = cassette_label_lines(c, d.request_label, k);
    const Rgba label_ink = kInk.with_alpha(0.9f);
    // The label must come back as at least one line, since the other branch reads lines[0] and
    // lines[1]; further lines would not be drawn.
    if (lines.size() == 1) {
      draw_text_box(c, lines[0], box(306, 151, 88, 13), ink_free(10.5f * k), label_ink);
    } else {
      draw_text_box(c, lines[0], box(306, 150.5f, 88, 12.5f), ink_free(10 * k), label_ink);
      draw_text_box(c, lines[1], box(310, 162.5f, 84, 12.5f), ink_free(10 * k), label_ink);
    }
  }

  // The first size of the ladder whose width is within the limit.
  float ladder(std::string_view text, std::initializer_list<float> sizes, float last, float limit) const {
    // The limit is in units of k, not of sx, and the sizes must be listed from large to small. The
    // last size is returned unmeasured when none of them fits.
    for (float s : sizes)
      if (c.measure_text(text, ink_free(s * k)) <= limit * k) return s;
    return last;
  }

  void track_row(size_t i, float y, bool played) const {
    draw_text_box(c, cassette_counter_reading(a.tape, i), box(306, y, 17, 12.5f), mono(9 * k), kGreyBrown);
    const std::string& name = d.songs[i].name;
    // A played song gives up 7 units for its tick: the name then ends at 387, before the tick
    // starts at 388.5, instead of at the right margin of 394.
    const float limit = played ? 62 : 69;
    const float size = ladder(name, {11, 10.5f, 10}, 9.5f, limit);
    draw_text_box(c, name, box(325, y, limit, 13), ink_free(size * k), kInk.with_alpha(played ? 0.6f : 1));
    if (played) {
      line(388.5f, y + 6.5f, 390.5f, y + 9, kGreyBrown, 0.9f * k);
      line(390.5f, y + 9, 394.5f, y + 3.5f, kGreyBrown, 0.9f * k);
    }
  }

  void current_row(size_t i, float y) const {
    float j[6];
    // Shifts the marker's corners by up to 0.8 units either way, for a hand-drawn look. The seed
    // alone fixes the shape, so it is the same whichever song is chosen.
    for (uint32_t m = 0; m < 6; ++m) j[m] = 1.6f * (card_hash_mix(d.seed ^ 0x4D1u, m) - 0.5f);
    const Rgba yellow{0.957f, 0.878f, 0.302f, 1};
    const Rgba marker{(p2().r + yellow.r) / 2, (p2().g + yellow.g) / 2, (p2().b + yellow.b) / 2, 0.45f};
    polygon({{304 + j[0], y + 1.2f + 0.4f * j[1]},
             {395 + j[2], y + 0.8f},
             {394.5f + j[3], y + 24},
             {304.5f + j[4], y + 24.4f + 0.4f * j[5]}},
            marker);
    const std::string& name = d.songs[i].name;
    const float size = ladder(name, {12, 11.5f, 11, 10.5f}, 10, 80);
    draw_text_box(c, name, box(306, y, 80, 13), ink_free(size * k), kInk);
    draw_glyph(c, d.is_playing ? U'\xF5B0' : U'\xF8AE', at(390.5f, y + 6.5f), 8 * k, kInk);
    const std::string reading = cassette_counter_reading(a.tape, i);
    const float w = c.measure_text(reading, mono(9 * k));
    const float x394 = at(394, 0).x, top = at(0, y + 12.5f).y;
    draw_text_box(c, reading, {x394 - 1 - w, top, w + 1, 12.5f * k}, mono(9 * k), kBrown, TextAlign::Trailing);
    const Point artist = at(308, y + 12.5f);
    // The singer gets what the counter reading leaves. With k = 1 and a reading 15 wide, the text
    // box ends at 308 + 69 = 377 and the reading's box starts at 394 - 1 - 15 = 378.
    draw_text_box(c, "– " + d.songs[i].singer, {artist.x, artist.y, 84 * k - w, 12.5f * k}, ink_free(10 * k),
                  kInk.with_alpha(0.85f));
  }
};

}  // namespace

// The label must follow the shell, as its paper covers the shell's upper part, and the window must
// follow the label so that its frame lies over the cut edge.
void draw_cassette_card(const CassetteCardArgs& args) {
  const Cassette card{args, args.canvas, args.place, args.data, args.place.k};
  card.shell();
  card.label();
  card.window();
  card.screws();
  card.ribbon();
  card.jcard();
}

// The arguments refer to locals of this function, which is sound because painting finishes before
// it returns. The order of the steps is fixed by their inputs: progress needs the tape and the
// chosen song, and the radii need the progress.
void draw_cassette_prelude(Canvas& canvas, const RectF& rect, const CardData& data) {
  const CassettePlacement place = cassette_placement(rect);
  const CassetteTape tape = cassette_tape(data);
  const std::optional<size_t> chosen = cassette_chosen(data);
  const float progress = cassette_side_progress(tape, chosen);
  const std::array<float, 2> radii = cassette_reel_radii(progress);
  const Rgba& p = data.palette[0];
  const Rgba dark = mix(p, {0, 0, 0, 1}, 0.42f);
  const float k = place.k;
  // An inset of 2k on each side takes 4k off width and height; the floor at zero covers cards
  // smaller than that.
  const RectF clip{rect.x + 2 * k, rect.y + 2 * k, std::max(0.0f, rect.w - 4 * k), std::max(0.0f, rect.h - 4 * k)};
  // The clip has to stay alive until the card is drawn, so it is a named object rather than a
  // temporary.
  CardClip layer(canvas, clip, 16 * k);
  // The values follow the field order of CassetteCardArgs. A song index equal to side_a_count is
  // already the first on side B; with no chosen song the card shows side A.
  draw_cassette_card(
      {canvas, place, data, radii, tape, chosen && *chosen >= tape.side_a_count, chosen, dark, progress});
}

}  // namespace velka
