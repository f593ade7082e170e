// The instant-photo card's painter: the desk, its light, the pencil, the
// loose photo, the film pack with the caption and the track list, the front
// photo with the title, tape, the note and the status label tape; and the
// prelude that cuts the front photo's window out and finishes it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "cards/instant.h"
#include "gfx/fills.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Paints the card from back to front and then finishes the opening in its front photo.
// draw_instant_prelude computes the layout and status labels, pushes a layer that masks out the
// window, and has draw_polaroid_card run the steps of Scene in order, each covering what came
// before. Scene shares the canvas, data, scale, play state and pen colour between those steps. The
// wood, paper and tape irregularities come from hashes of the card's seed rather than a running
// generator, so the same seed repeats them. After the layer is popped, the prelude adds shade,
// glare and the date over the open window.
constexpr float kTau = 2 * std::numbers::pi_v<float>;
constexpr Rgba kLightWood{0.416f, 0.271f, 0.161f, 1};
constexpr Rgba kGrainAccent{0.541f, 0.369f, 0.235f, 1};
constexpr Rgba kCream{0.953f, 0.937f, 0.894f, 1};
constexpr Rgba kDarkInk{0.118f, 0.141f, 0.2f, 1};
constexpr Rgba kPencilGrey{0.165f, 0.149f, 0.125f, 1};
constexpr Rgba kFailRed{0.898f, 0.282f, 0.302f, 1};

// Ink Free, never below 9.
TextStyle hand(float size) { return text_style(std::max(size, 9.0f), FontFamily::InkFree); }

// Stacks five growing rectangles, shifted right and down, with falling alpha, so the overlap is
// darkest in the middle. For spread 2 they grow by 0, 0.9, 1.8, 2.7 and 3.6 on each side. It lies
// under its object, so call it before painting the body.
void soft_shadow(Canvas& c, const RectF& r, float radius, float spread, float alpha) {
  for (int i = 0; i < 5; ++i) {
    const float grow = 0.45f * spread * static_cast<float>(i);
    const RectF s{r.x + 0.4f * spread - grow, r.y + spread - grow, r.w + 2 * grow, r.h + 2 * grow};
    c.fill_rounded_rect(s, radius + grow, radius + grow, black(alpha / (1.6f + static_cast<float>(i))));
  }
}

void gradient_rounded_rect(Canvas& c, const RectF& r, float radius, float y0, float y1,
                           std::vector<GradientStop> stops) {
  // Both ends share x = 0, so the colour varies with height alone; y0 and y1 are in the canvas's
  // current coordinates, not relative to the rectangle.
  c.fill_rounded_rect(r, radius, radius, Brush::linear({0, y0}, {0, y1}, std::move(stops)));
}

void fill_rotated_glow(Canvas& c, Point centre, float rx, float ry, float turns, const Rgba& colour) {
  // The rotation about the centre lets the rectangle and brush below be given unturned.
  Turned turned(c, turns, centre);
  const Brush glow = Brush::radial(centre, rx, ry,
                                   {{0, colour}, {0.5f, colour.times_alpha(0.55f)}, {1, colour.with_alpha(0)}});
  c.fill_rect({centre.x - rx, centre.y - ry, 2 * rx, 2 * ry}, glow);
}

void turned_ellipse(Canvas& c, Point centre, float rx, float ry, float turns, const Rgba& colour, float width) {
  Turned turned(c, turns, centre);
  c.draw_ellipse(centre, rx, ry, colour, width);
}

void tape_strip(Canvas& c, Point centre, float length, float width, float turns, uint32_t seed) {
  Turned turned(c, turns, centre);
  std::vector<Point> pts;
  // Runs down the right end and then up the left end, so the fourteen points form one outline that
  // does not cross itself. Hashes with separate salts move the points inward, which gives the two
  // ends different ragged edges.
  for (uint32_t i = 0; i < 7; ++i)
    pts.push_back({centre.x + length / 2 - 1.6f * card_hash_mix(seed ^ 0xA1u, i),
                   centre.y - width / 2 + static_cast<float>(i) * width / 6});
  for (uint32_t j = 0; j < 7; ++j)
    pts.push_back({centre.x - length / 2 + 1.6f * card_hash_mix(seed ^ 0xB2u, j),
                   centre.y + width / 2 - static_cast<float>(j) * width / 6});
  // The shadow is the same outline moved down 0.9 and must be filled before the tape itself.
  std::vector<Point> shadow = pts;
  for (Point& p : shadow) p.y += 0.9f;
  fill_polygon(c, shadow, black(0.18f));
  fill_polygon(c, pts, Rgba{0.914f, 0.867f, 0.741f, 0.82f});
  for (float f : {0.25f, 0.5f, 0.75f}) {
    const float yf = centre.y - width / 2 + f * width;
    round_line(c, {centre.x - length / 2 + 2, yf}, {centre.x + length / 2 - 2, yf + 0.3f},
               Rgba{0.612f, 0.541f, 0.384f, 0.18f}, 0.5f);
  }
  round_line(c, {centre.x - length / 2 + 1.5f, centre.y - width / 2 + 0.6f},
             {centre.x + length / 2 - 1.5f, centre.y - width / 2 + 0.6f}, white(0.35f), 0.6f);
}

// Draws in a photo's turned frame while it lives; local points are about
// the photo's centre.
class PhotoFrame {
 public:
  PhotoFrame(Canvas& c, const InstantPhoto& p) : saved_(c) {
    // The photo's rotation is combined with the saved transform instead of replacing it, so a
    // transform set by the caller still applies. saved_ is initialised before this body runs and
    // therefore holds the earlier state.
    c.set_transform(Matrix::rotation_turns(p.turns, p.centre) * saved_.saved());
  }

 private:
  SavedTransform saved_;
};

// Moves the palette colour towards cream in steps of 0.08 and takes the first result with
// luminance of at least 0.78, which keeps as much of the hue as the steps allow while leaving the
// paper light enough for grey pencil. Alpha is forced to 1 so the paper is opaque.
Rgba note_colour(const Rgba& p0) {
  const Rgba target{1, 0.9765f, 0.9098f, 1};
  for (float t : {0.38f, 0.46f, 0.54f, 0.62f, 0.70f, 0.78f, 0.86f, 0.94f}) {
    Rgba c = mix(p0, target, t);
    c.a = 1;
    if (luminance(c) >= 0.78f) return c;
  }
  Rgba c = mix(p0, target, 1.02f);
  c.a = 1;
  return c;
}

// Holds references, not copies, so the canvas, rectangle, layout, data and labels must outlive it.
// The steps rely on being called in the order draw_polaroid_card uses.
struct Scene {
  Canvas& c;
  const RectF& r;
  const InstantLayout& l;
  const CardData& d;
  const std::vector<InstantLabelLine>& labels;
  float k;
  InstantState state;
  Rgba pen;

  // The salt separates features that share a counter value, so a line's height and its width do
  // not draw on the same hash input.
  float f(uint32_t salt, uint32_t n) const { return card_hash_mix(d.seed ^ salt, n); }

  void desk() {
    const GradientStop stops[] = {{0, Rgba{0.243f, 0.157f, 0.098f, 1}},
                                  {0.55f, Rgba{0.184f, 0.118f, 0.075f, 1}},
                                  {1, Rgba{0.122f, 0.078f, 0.047f, 1}}};
    fill_rect_gradient(c, r, {r.x, r.y}, {r.right(), r.bottom()}, stops);
    const float ph = r.h / 4;
    // These counters run on across the planks instead of restarting, which gives each plank its
    // own knot, grain and pores.
    uint32_t n = 0, pore = 0;
    for (uint32_t p = 0; p < 4; ++p) {
      const float top = r.y + ph * static_cast<float>(p);
      const RectF plank{r.x, top, r.w, ph};
      const float v = card_hash_mix(d.seed ^ 0x7Au, p) - 0.5f;
      // Tints the plank either way: v = 0.4 adds light wood at alpha 0.1, and v = -0.4 adds black
      // at alpha 0.14.
      c.fill_rect(plank, v > 0 ? kLightWood.with_alpha(0.25f * v) : black(0.35f * std::abs(v)));
      const Point knot{r.x + r.w * (0.12f + 0.6f * f(0x91, n)), top + ph * (0.4f + 0.2f * f(0x92, n))};
      const float knot_w = r.w * (0.16f + 0.08f * f(0x93, n));
      // Moves past the knot's number before the grain lines take theirs. A plank uses six: 0 for
      // the first knot, 1 to 5 for its lines, 6 for the next knot.
      ++n;
      for (int i = 0; i < 5; ++i, ++n) {
        GrainLine g;
        g.knot_x = knot.x;
        g.knot_w = knot_w;
        g.base_y = top + ph * (static_cast<float>(i) + 0.5f) / 5 + (f(0x11, n) - 0.5f) * 3 * k;
        // Lines above the knot bend up and those below bend down, so the grain parts around it.
        g.sign = g.base_y < knot.y ? -1.0f : 1.0f;
        // The bend weakens with distance from the knot: at 0.3 of a plank's height the factor is
        // 0.7. The cap of 0.8 leaves at least 0.2, so far lines still curve a little.
        g.amplitude = k * (4 + 4 * f(0x22, n)) * (1 - std::min(std::abs(g.base_y - knot.y) / ph, 0.8f));
        g.k = k;
        // Dividing by k lengthens the ripple along with the card, so a larger card does not get
        // more waves.
        g.frequency = (0.01f + 0.012f * f(0x33, n)) / k;
        g.phase = 6.28f * f(0x44, n);
        g.left = r.x;
        g.width = r.w;
        const bool accent = i == 0 || i == 3;
        const Rgba colour = accent ? kGrainAccent.with_alpha(0.2f) : black(0.2f + 0.12f * f(0x55, n));
        const float width = (0.5f + 0.8f * f(0x66, n)) * k;
        GrainLine twin = g;
        // The offset is opposite in sign to the bend, which puts the faint twin on the knot's side
        // of its line.
        twin.offset = -g.sign * (1.4f + 0.8f * f(0x77, n)) * k;
        stroke_polyline(c, draw_instant_film_grain(twin), black(0.14f), 0.45f * k);
        stroke_polyline(c, draw_instant_film_grain(g), colour, width);
      }
      // The knot's rings: lens-shaped outlines growing outward.
      for (int ring = 0; ring < 3; ++ring) {
        const float rx = knot_w * (0.12f + 0.1f * static_cast<float>(ring)), ry = (1.2f + 1.1f * static_cast<float>(ring)) * k;
        std::vector<Point> lens;
        // Thirteen points cover twelve steps, so the last repeats the first angle and closes the
        // outline. The factor on the height falls to 0.7 at the top and bottom, which flattens the
        // ring.
        for (int j = 0; j < 13; ++j) {
          const float a = kTau * static_cast<float>(j) / 12;
          lens.push_back({knot.x + rx * std::cos(a), knot.y + ry * std::sin(a) * (0.7f + 0.3f * std::abs(std::cos(a)))});
        }
        stroke_polyline(c, lens, ring == 1 ? kGrainAccent.with_alpha(0.2f) : black(0.26f), 0.7f * k);
      }
      for (int i = 0; i < 14; ++i, ++pore) {
        const Point s{r.x + r.w * f(0xC1, pore), top + ph * f(0xC2, pore)};
        round_line(c, s, {s.x + (2 + 3 * f(0xC3, pore)) * k, s.y}, black(0.3f), 0.6f * k);
      }
      // Seams belong between planks, so the first plank gets none along the card's top edge.
      if (p > 0) {
        c.draw_line({r.x, top}, {r.right(), top}, black(0.6f), 1.4f * k);
        c.draw_line({r.x, top + 1.2f * k}, {r.right(), top + 1.2f * k}, kGrainAccent.with_alpha(0.22f), 0.6f * k);
      }
    }
  }

  void light() {
    // The ink and coffee marks are painted straight onto the desk, before any object, so photos
    // laid over them later hide part of them.
    const Point blot = l.ink_blot;
    fill_rotated_ellipse(c, blot, 6 * k, 2.4f * k, 0, Rgba{0.071f, 0.043f, 0.024f, 0.7f});
    round_line(c, {blot.x - 3 * k, blot.y - 0.5f * k}, {blot.x + 1 * k, blot.y - 0.8f * k},
               kGrainAccent.with_alpha(0.35f), 0.6f * k);
    c.draw_ellipse(blot, 10.6f * k, 4.4f * k, black(0.17f), 0.6f * k);
    c.draw_ellipse(blot, 15.2f * k, 6.4f * k, black(0.14f), 0.6f * k);
    c.draw_ellipse(blot, 19.8f * k, 8.4f * k, black(0.11f), 0.6f * k);
    const Point ring = l.coffee_ring;
    fill_rotated_ellipse(c, ring, 15 * k, 13 * k, 0.02f, Rgba{0.165f, 0.086f, 0.039f, 0.08f});
    turned_ellipse(c, ring, 15 * k, 13 * k, 0.02f, Rgba{0.165f, 0.086f, 0.039f, 0.22f}, 1.4f * k);
    turned_ellipse(c, ring, 13.6f * k, 11.7f * k, 0.02f, Rgba{0.165f, 0.086f, 0.039f, 0.1f}, 0.6f * k);
    // The centre of this warm glow lies 30k above the card, so just its lower part falls on the
    // desk.
    fill_radial_glow(c, {r.x + 0.42f * r.w, r.y - 30 * k}, 0.62f * r.w, Rgba{1, 0.706f, 0.416f, 0.13f});
    // A soft sheen over the whole desk.
    fill_rotated_glow(c, {r.x + 0.5f * r.w, r.y + 0.4f * r.h}, 0.7f * r.w, 0.9f * r.h, 0, white(0.06f * 0.6f));
  }

  void pencil() {
    // With k = 1 the pencil spans heights 111 to 121 before its slight turn, just under the note's
    // box, which ends at 106. A third status tape, at 106 to 126, covers part of it because the
    // tapes are painted later.
    const Point centre{r.x + 78 * k, r.y + 116 * k};
    Turned turned(c, -0.012f, centre);
    const float L = 112 * k, T = 9.5f * k, left = centre.x - L / 2, top = centre.y - T / 2;
    soft_shadow(c, {left, top, L, T}, 2 * k, 1.6f * k, 0.3f);
    // Eraser, ferrule, body, wood cone and graphite from left to right.
    const float eraser = 9 * k, ferrule = 10 * k, cone = 14 * k, tip = 4 * k;
    // The eraser runs 2k further than its share so that its rounded right corners disappear under
    // the ferrule, which has to be painted after it.
    const RectF er{left, top, eraser + 2 * k, T};
    c.fill_rounded_rect(er, 2 * k, 2 * k, Rgba{0.851f, 0.510f, 0.478f, 1});
    c.fill_rect({left + 1.5f * k, top + 1.2f * k, eraser - 2 * k, 1.4f * k}, white(0.25f));
    c.fill_rect({left + 1.5f * k, top + T - 2.4f * k, eraser - 2 * k, 1.4f * k}, black(0.15f));
    const float fx = left + eraser;
    fill_rect_gradient(c, {fx, top, ferrule, T}, {fx, top}, {fx, top + T},
                       std::vector<GradientStop>{{0, Rgba{0.85f, 0.85f, 0.82f, 1}}, {0.45f, Rgba{0.62f, 0.62f, 0.6f, 1}},
                                                 {1, Rgba{0.4f, 0.4f, 0.38f, 1}}});
    for (int i = 0; i < 4; ++i) {
      const float rx = fx + 2 * k + 2.1f * k * static_cast<float>(i);
      c.draw_line({rx, top}, {rx, top + T}, black(0.28f), 0.6f * k);
      c.draw_line({rx + 0.8f * k, top}, {rx + 0.8f * k, top + T}, white(0.3f), 0.4f * k);
    }
    // The body takes whatever length the other parts leave, 112 - 9 - 10 - 14 - 4 = 75 units, so
    // changing one part keeps the total length.
    const float bx = fx + ferrule, bw = L - eraser - ferrule - cone - tip;
    const Rgba bands[] = {{0.965f, 0.839f, 0.485f, 1}, {0.950f, 0.770f, 0.264f, 1}, {0.712f, 0.577f, 0.198f, 1}};
    // Three bands, light to dark, shade the barrel. Each is 0.05 taller than its third so that no
    // gap shows between them.
    for (int i = 0; i < 3; ++i)
      c.fill_rounded_rect({bx, top + T * static_cast<float>(i) / 3, bw, T / 3 + 0.05f}, 0.6f * k, 0.6f * k, bands[i]);
    const float cx0 = bx + bw;
    // The cone narrows to 1.3k either side of the middle, the same height at which the graphite
    // starts, so the edges meet. Its halves are filled separately to keep the lower one darker.
    const Point upper[] = {{cx0, top}, {cx0 + cone, centre.y - 1.3f * k}, {cx0 + cone, centre.y}, {cx0, centre.y}};
    fill_polygon(c, upper, Rgba{0.902f, 0.780f, 0.628f, 1});
    const Point lower[] = {{cx0, centre.y}, {cx0 + cone, centre.y}, {cx0 + cone, centre.y + 1.3f * k}, {cx0, top + T}};
    fill_polygon(c, lower, Rgba{0.788f, 0.647f, 0.486f, 1});
    round_line(c, {cx0 + 3 * k, top + 2.5f * k}, {cx0 + 7 * k, centre.y - 1.2f * k}, Rgba{0.6f, 0.45f, 0.3f, 0.5f},
               0.4f * k);
    round_line(c, {cx0 + 4 * k, top + T - 2.5f * k}, {cx0 + 8 * k, centre.y + 1.4f * k}, Rgba{0.6f, 0.45f, 0.3f, 0.5f},
               0.4f * k);
    const Point lead[] = {{cx0 + cone, centre.y - 1.3f * k}, {cx0 + cone + tip, centre.y}, {cx0 + cone, centre.y + 1.3f * k}};
    fill_polygon(c, lead, Rgba{0.180f, 0.180f, 0.2f, 1});
    round_line(c, {cx0 + cone + 0.5f * k, centre.y - 0.6f * k}, {cx0 + cone + 2 * k, centre.y - 0.2f * k}, white(0.4f),
               0.4f * k);
    const SpacedText hb = layout_spaced_text(c, "HB · 2", text_style(9 * k, FontFamily::Bahnschrift, 3), 0.4f * k);
    // Subtracting the baseline turns a wanted baseline, 3.2k below the pencil's middle, into the
    // top position that the layout is drawn from.
    if (hb.layout) c.draw_text_layout({bx + 8 * k, centre.y - hb.baseline + 3.2f * k}, *hb.layout, Rgba{0.118f, 0.141f, 0.2f, 0.82f});
  }

  void loose_photo() {
    const InstantPhoto& p = l.loose;
    PhotoFrame frame(c, p);
    // Inside the frame the photo is an upright rectangle about its centre; the transform supplies
    // the turn. The same pattern is used for the pack and the front photo.
    const RectF body{p.centre.x - p.w / 2, p.centre.y - p.h / 2, p.w, p.h};
    soft_shadow(c, body, 1.6f * k, 2.4f * k, 0.35f);
    draw_paper_grain(c, body, 1.6f * k, Rgba{0.929f, 0.910f, 0.863f, 1}, d.seed ^ 0x3Du);
    // The picture has the front window's proportions, 0.05 of the width inset and 0.9 wide, but it
    // is painted here and not left open.
    const float inset = 0.05f * p.w, side = 0.9f * p.w;
    const RectF win{body.x + inset, body.y + inset, side, side};
    const GradientStop stops[] = {{0, scaled(d.palette[2], 0.45f).with_alpha(1)},
                                  {0.55f, scaled(d.palette[0], 0.65f).with_alpha(1)},
                                  {1, scaled(d.palette[1], 0.4f).with_alpha(1)}};
    fill_rect_gradient(c, win, {win.x, win.y}, {win.right(), win.bottom()}, stops);
    fill_radial_glow(c, {win.x + 0.75f * side, win.y + 0.7f * side}, 0.3f * side, lighten(d.palette[0], 0.3f).with_alpha(0.35f));
    c.draw_rect(win, black(0.4f), 0.6f * k);
    c.draw_rounded_rect(body, 1.6f * k, 1.6f * k, black(0.16f), 0.6f * k);
  }

  // The film pack with the caption and the track list.
  void film_pack() {
    const InstantPhoto& p = l.pack;
    PhotoFrame frame(c, p);
    const RectF body{p.centre.x - p.w / 2, p.centre.y - p.h / 2, p.w, p.h};
    soft_shadow(c, body, 1.8f * k, 2.6f * k, 0.4f);
    c.fill_rounded_rect(body, 1.8f * k, 1.8f * k, Rgba{0.110f, 0.110f, 0.122f, 1});
    gradient_rounded_rect(c, body, 1.8f * k, body.y, body.bottom(),
                          {{0, white(0)}, {0.3f, white(0.05f)}, {0.5f, white(0)}, {1, black(0.25f)}});
    const RectF strip{body.x + 4 * k, body.bottom() - 28 * k, body.w - 8 * k, 24 * k};
    c.fill_rounded_rect(strip, 1.5f * k, 1.5f * k, black(0.4f));
    round_line(c, {strip.x + 1.5f * k, strip.y}, {strip.right() - 1.5f * k, strip.y}, white(0.1f), 0.6f * k);
    char counter[16];
    // The number is decoration derived from the seed and lies between 1 and 8: seed 13 gives 13 %
    // 8 + 1 = 6, printed as "06/08". It does not count songs.
    std::snprintf(counter, sizeof counter, "%02u/08", d.seed % 8u + 1u);
    const TextStyle label = text_style(9 * k, FontFamily::Bahnschrift, 1);
    const SpacedText count = layout_spaced_text(c, counter, label, 0.6f * k);
    const float baseline = strip.y + 11 * k;
    if (count.layout)
      c.draw_text_layout({strip.right() - 6 * k - count.width, baseline - count.baseline}, *count.layout,
                         kCream.with_alpha(0.38f));
    SpacedText film = layout_spaced_text(c, "INSTANT FILM · ISO 640", label, 0.6f * k);
    // The film label gives way to the counter, which is measured first. The 18k stands for 6k at
    // either end and 6k between them. A missing layout reports a huge width and so also leads to
    // the short label.
    if (film.width > strip.w - 18 * k - count.width) film = layout_spaced_text(c, "ISO 640", label, 0.6f * k);
    if (film.layout) c.draw_text_layout({strip.x + 6 * k, baseline - film.baseline}, *film.layout, kCream.with_alpha(0.38f));
    c.fill_rounded_rect({strip.x + 2 * k, strip.bottom() - 6 * k, 4 * k, 4 * k}, 1.2f * k, 1.2f * k, black(0.55f));
    c.fill_rounded_rect({strip.right() - 6 * k, strip.bottom() - 6 * k, 4 * k, 4 * k}, 1.2f * k, 1.2f * k, black(0.55f));
    c.draw_rounded_rect(body, 1.8f * k, 1.8f * k, white(0.1f), 0.6f * k);

    // The caption in pen, with a wavy underline.
    const float cap_x = body.x + 20 * k, cap_y = body.y + 12 * k;
    // The list starts at the caption's place and moves down if a caption is drawn. Blank captions,
    // and ones that cannot be made to fit, leave it here.
    float list_top = cap_y;
    const float sizes[] = {12 * k, 11 * k, 10 * k};
    const std::string_view caption = ucd::trim_white_space(d.request_label);
    TextLayoutPtr cap;
    if (!caption.empty()) cap = fit_handwriting(c, caption, sizes, 110 * k, 34 * k, 2, TextAlign::Leading);
    if (cap) {
      const auto m = cap->metrics();
      c.draw_text_layout({cap_x, cap_y}, *cap, pen);
      const float bottom = cap_y + (m ? m->top + m->height : 0);
      std::vector<Point> wave;
      // Eleven points 6k apart alternate between two heights 1.4k apart, giving a zigzag 60k long
      // whatever the caption's width.
      for (int i = 0; i < 11; ++i)
        wave.push_back({cap_x + 6 * k * static_cast<float>(i), bottom + 1 * k + (i % 2 ? 1.4f * k : 0.0f)});
      stroke_polyline(c, wave, pen.with_alpha(0.55f), 0.8f * k);
      list_top = bottom + 3 * k;
    }
    // Without a chosen song "start here" takes a line above the list.
    track_list(body, list_top + (d.playing_index ? 5 : 14) * k, strip.y - 15 * k);
  }

  // Shows a window of songs around the chosen one, then one closing line. The caller keeps 15k
  // free under bottom, which holds that line: it starts 1k below the last row and is 13k high.
  // Without a chosen song the caller also starts the list lower, to leave room for the words above
  // it.
  void track_list(const RectF& body, float top, float bottom) {
    const size_t n = d.songs.size();
    const float R = 14 * k;
    const float num_x = body.x + 14 * k, title_x = body.x + 30 * k, title_w = body.right() - 10 * k - title_x;
    const TextStyle title_style = hand(11.5f * k);
    const TextStyle num_style = text_style(std::max(10 * k, 9.0f), FontFamily::Bahnschrift, 1);
    // The bound at 0 matters because converting a negative float to size_t is undefined. With k =
    // 1, no caption and a chosen song, the list has 104 units for rows of 14, so 7 rows.
    size_t rows = static_cast<size_t>(std::max(0.0f, std::floor((bottom - top) / R)));
    rows = std::min(rows, n);
    // The chosen row, n for none (a plain number: GCC's optimiser takes an
    // empty optional's unset value for a read one here).
    const size_t chosen = d.playing_index && *d.playing_index < n ? static_cast<size_t>(*d.playing_index) : n;
    bool two_lines = false;
    // A long chosen title takes two row heights, so one row fewer is shown and the total height
    // stays the same. At least two rows are needed for the exchange.
    if (chosen < n && rows >= 2 && c.measure_text(d.songs[chosen].name, title_style) > title_w) {
      two_lines = true;
      --rows;
    }
    size_t first = 0;
    if (d.playing_index) {
      const uint64_t back = *d.playing_index >= 2 ? *d.playing_index - 2 : 0;
      // Starts two songs before the chosen one but no later than the last full window. With 20
      // songs and 7 rows, index 10 starts at 8, and index 19 starts at 13 instead of 17. rows is
      // at most n, so the subtraction cannot wrap.
      first = static_cast<size_t>(std::min<uint64_t>(back, n - rows));
    }
    float y = top;
    for (size_t i = first; i < first + rows; ++i) {
      const bool is_chosen = i == chosen;
      const float row_h = is_chosen && two_lines ? 2 * R : R;
      char num[24];
      std::snprintf(num, sizeof num, "%02zu", i + 1);
      draw_text_box(c, num, {num_x, y, 16 * k, R}, num_style, kCream.with_alpha(0.6f));
      // Songs before the current one are dimmed, as already passed.
      const float alpha = d.playing_index && i < *d.playing_index ? 0.62f : 1.0f;
      if (is_chosen && two_lines) {
        // The fixed line spacing of R set below makes the two lines fill exactly the 2 * R that
        // row_h adds, so the ring and the following rows stay aligned.
        auto layout = c.make_text_layout(d.songs[i].name, title_style, TextAlign::Leading, title_w, 2 * R, true);
        if (layout) {
          (*layout)->set_uniform_line_spacing(R, 0.8f * R);
          c.draw_text_layout({title_x, y}, **layout, kCream.with_alpha(alpha));
        }
      } else {
        draw_text_box(c, d.songs[i].name, {title_x, y, title_w, R}, title_style, kCream.with_alpha(alpha));
      }
      // The ring starts 18k left of the title, which takes in the number, and ends 4k beyond the
      // title's box.
      if (is_chosen) mark_chosen({title_x - 18 * k, y, title_w + 22 * k, row_h});
      if (!d.playing_index && i == first) start_here(body, y, title_x);
      y += row_h;
    }
    // Counts the songs below the window: 20 songs, first 8 and 7 rows leave 5, written as "+ 5
    // more ↓". An empty list gives 0 and gets the end line.
    const size_t after = n - first - rows;
    const std::string tail = after ? "+ " + std::to_string(after) + " more ↓" : "— the end —";
    draw_text_box(c, tail, {title_x, y + 1 * k, title_w, 13 * k}, hand(11 * k), kCream.with_alpha(0.7f));
  }

  void mark_chosen(const RectF& row) {
    const Point centre{row.x + row.w / 2, row.y + row.h / 2};
    // Two ellipses with opposite tilts and slightly different sizes make a ring that seems drawn
    // by hand in two passes.
    turned_ellipse(c, centre, row.w / 2, row.h / 2 + 1.5f * k, -0.004f, pen, 1 * k);
    turned_ellipse(c, {centre.x + 1 * k, centre.y - 0.5f * k}, row.w / 2 - 1 * k, row.h / 2 + 0.8f * k, 0.006f,
                   pen.with_alpha(0.55f), 0.8f * k);
    const Point mark{row.x + 9 * k, centre.y};
    switch (state) {
      case InstantState::Failed: {
        // The strike starts right of the cross, at 18k where the title begins, so the two marks
        // stay apart.
        const Point strike[] = {{row.x + 18 * k, centre.y + 0.5f * k},
                                {row.x + row.w / 2, centre.y - 0.4f * k},
                                {row.right() - 6 * k, centre.y + 0.3f * k}};
        stroke_polyline(c, strike, kFailRed, 1.2f * k);
        round_line(c, {mark.x - 3 * k, mark.y - 3 * k}, {mark.x + 3 * k, mark.y + 3 * k}, kFailRed, 1.6f * k);
        round_line(c, {mark.x + 3 * k, mark.y - 3 * k}, {mark.x - 3 * k, mark.y + 3 * k}, kFailRed, 1.6f * k);
        draw_text_box(c, "?!", {row.right() - 2 * k, row.y, 14 * k, row.h}, hand(11 * k), kFailRed);
        break;
      }
      case InstantState::Playing: {
        const Point tri[] = {{mark.x - 2.5f * k, mark.y - 3 * k}, {mark.x + 3 * k, mark.y}, {mark.x - 2.5f * k, mark.y + 3 * k}};
        fill_polygon(c, tri, pen);
        break;
      }
      case InstantState::Paused:
        round_line(c, {mark.x - 1.6f * k, mark.y - 2.8f * k}, {mark.x - 1.6f * k, mark.y + 2.8f * k}, pen, 1.8f * k);
        round_line(c, {mark.x + 1.6f * k, mark.y - 2.8f * k}, {mark.x + 1.6f * k, mark.y + 2.8f * k}, pen, 1.8f * k);
        break;
      // A ringed row needs a playing_index, and this state means there is none, so the case is
      // here to complete the switch.
      case InstantState::NoSong:
        break;
    }
  }

  void start_here(const RectF& body, float row_y, float title_x) {
    // The words fill the 11k directly above the first row, inside the 14k the caller leaves when
    // no song is chosen.
    const float tx = body.right() - 56 * k, ty = row_y - 11 * k;
    draw_text_box(c, "start here", {tx, ty, 50 * k, 11 * k}, hand(10 * k), pen);
    // A curved arrow from the words down and left to the first title.
    std::vector<Point> curve;
    const Point a{tx - 1 * k, ty + 5.5f * k}, b{title_x + 2 * k, row_y + 2 * k};
    for (int i = 0; i <= 10; ++i) {
      const float t = static_cast<float>(i) / 10;
      // The sine lifts the middle of the line by 3k and is zero at both ends, so the curve still
      // starts at a and meets the arrowhead at b.
      curve.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t - 3 * k * std::sin(std::numbers::pi_v<float> * t)});
    }
    stroke_polyline(c, curve, pen, 1.1f * k);
    const Point head_a[] = {b, {b.x + 3.5f * k, b.y - 1.5f * k}};
    const Point head_b[] = {b, {b.x + 2.5f * k, b.y - 3.5f * k}};
    stroke_polyline(c, head_a, pen, 1.1f * k);
    stroke_polyline(c, head_b, pen, 1.1f * k);
  }

  void front_photo() {
    const InstantPhoto& p = l.front;
    {
      // The frame lasts for this inner block alone. The tape further down uses points already
      // turned by at(), and drawing it inside the frame would turn them twice.
      PhotoFrame frame(c, p);
      const RectF body{p.centre.x - p.w / 2, p.centre.y - p.h / 2, p.w, p.h};
      soft_shadow(c, body, 1.6f * k, 2.6f * k, 0.4f);
      draw_paper_grain(c, body, 1.6f * k, Rgba{0.961f, 0.949f, 0.918f, 1}, d.seed);
      gradient_rounded_rect(c, body, 1.6f * k, body.y, body.bottom(),
                            {{0, white(0)}, {0.7f, Rgba{0.902f, 0.863f, 0.776f, 0}}, {1, Rgba{0.847f, 0.792f, 0.667f, 0.35f}}});
      c.draw_rounded_rect(body, 1.6f * k, 1.6f * k, black(0.16f), 0.6f * k);
      // This must stay the same rectangle that the prelude turns and cuts out, or the bright edge
      // lines below would drift away from the opening.
      const RectF win{p.centre.x + l.window_local.x, p.centre.y + l.window_local.y, l.window_local.w, l.window_local.h};
      round_line(c, {body.x + 2 * k, body.y + 0.6f * k}, {body.right() - 2 * k, body.y + 0.6f * k}, white(0.9f),
                 0.8f * k);
      round_line(c, {win.x, win.bottom() + 0.6f * k}, {win.right(), win.bottom() + 0.6f * k}, white(0.8f), 0.8f * k);
      round_line(c, {win.right() + 0.5f * k, win.y}, {win.right() + 0.5f * k, win.bottom()}, white(0.6f), 0.6f * k);
      // The text area is 114k wide, centred with 9k on either side, and keeps 2k clear of both the
      // window and the photo's lower edge.
      title_block({body.x + 9 * k, win.bottom() + 2 * k, 114 * k, body.bottom() - win.bottom() - 4 * k});
    }
    // The tape's centre is 3k in from the left edge and 26k below the top, so the strip straddles
    // the photo's side. It comes after the photo in order to lie on it.
    const Point front_corner = l.front.at({-66 * k + 3 * k, -82 * k + 26 * k});
    tape_strip(c, front_corner, 40 * k, 14 * k, -0.09f, d.seed);
    const Point pack_corner = l.pack.at({-66 * k + 34 * k, -82 * k + 1 * k});
    tape_strip(c, pack_corner, 34 * k, 12 * k, 0.05f, d.seed ^ 0x2Bu);
  }

  void title_block(const RectF& margin) {
    const std::string_view title = d.title;
    // A blank title also leaves out the artists, since they are drawn as a second line under a
    // title.
    if (ucd::trim_white_space(title).empty()) return;
    // Tries the title on one line from the largest size down. The first size that fits leaves
    // space for an artist line, and the function returns from inside the loop.
    for (float size : {18.0f, 17.0f, 16.0f, 15.0f}) {
      const TextStyle style = hand(size * k);
      if (c.measure_text(title, style) > margin.w) continue;
      const float line_h = 1.25f * size * k;
      draw_text_box(c, title, {margin.x, margin.y, margin.w, line_h}, style, kDarkInk, TextAlign::Centre);
      const auto artists = distinct_artists(d.songs);
      const TextStyle small = hand(10.5f * k);
      // Names fewer artists until the line fits the margin. If even one is too wide, or there are
      // no artists, the line is left out.
      for (size_t n : {3u, 2u, 1u})
        if (auto joined = polaroid_joined_line(c, artists, n, small, margin.w)) {
          draw_text_box(c, *joined, {margin.x, margin.y + line_h, margin.w, 13 * k}, small, kDarkInk.with_alpha(0.8f),
                        TextAlign::Centre);
          break;
        }
      return;
    }
    const float sizes[] = {18 * k, 17 * k, 16 * k, 15 * k, 14 * k, 13 * k};
    // Reached when the title is too wide at every single-line size. It may then wrap to two lines,
    // shortened if need be, and takes the space the artists would have had.
    if (TextLayoutPtr two = fit_handwriting(c, title, sizes, margin.w, 32.6f * k, 2, TextAlign::Centre))
      c.draw_text_layout({margin.x, margin.y}, *two, kDarkInk);
  }

  void note_and_labels() {
    const RectF n = l.note;
    const Point centre{n.x + n.w / 2, n.y + n.h / 2};
    const Rgba paper = note_colour(d.palette[0]);
    {
      // The note turns as one piece about its own centre. The block ends before the label tapes,
      // which carry their own turns and must not inherit this one.
      Turned turned(c, l.note_turns, centre);
      soft_shadow(c, n, 1 * k, 1.8f * k, 0.26f);
      // Two soft ellipses of different depth under the lower edge suggest paper that lifts
      // unevenly from the desk.
      fill_rotated_ellipse(c, {n.x + n.w * 0.3f, n.bottom() + 0.5f * k}, n.w * 0.3f, 2 * k, 0, black(0.22f));
      fill_rotated_ellipse(c, {n.x + n.w * 0.75f, n.bottom() + 1 * k}, n.w * 0.25f, 2.5f * k, 0, black(0.1f));
      draw_paper_grain(c, n, 0.8f * k, paper, d.seed ^ 0x5Eu);
      fill_rect_gradient(c, {n.x, n.y, n.w, 14 * k}, {n.x, n.y}, {n.x, n.y + 14 * k},
                         std::vector<GradientStop>{{0, black(0.08f)}, {1, black(0)}});
      c.draw_line({n.x + 3 * k, n.y + 14 * k}, {n.right() - 3 * k, n.y + 14 * k}, black(0.035f), 0.6f * k);
      fill_rect_gradient(c, {n.x, n.bottom() - 10 * k, n.w, 10 * k}, {n.x, n.bottom() - 10 * k}, {n.x, n.bottom()},
                         std::vector<GradientStop>{{0, Rgba{0.481f, 0.379f, 0.339f, 0}}, {1, Rgba{0.481f, 0.379f, 0.339f, 0.36f}}});
      c.draw_line({n.x + 1 * k, n.bottom() - 0.5f * k}, {n.right() - 1 * k, n.bottom() - 0.5f * k}, white(0.35f), 0.6f * k);

      const float sizes[] = {15 * k, 14 * k, 13 * k, 12 * k, 11 * k, 10.5f * k, 10 * k};
      // The box ends 81k below the note's top, while the energy row is centred at 85k, so a long
      // vibe is made smaller or cut before it reaches the middle of that row.
      const RectF vibe_box{n.x + 7 * k, n.y + 18 * k, n.w - 14 * k, 63 * k};
      const std::string_view vibe_text = ucd::trim_white_space(d.vibe);
      TextLayoutPtr vibe;
      if (!vibe_text.empty()) vibe = fit_handwriting(c, vibe_text, sizes, vibe_box.w, vibe_box.h, 6, TextAlign::Centre);
      if (vibe) {
        const auto m = vibe->metrics();
        c.draw_text_layout({vibe_box.x, vibe_box.y}, *vibe, kPencilGrey);
        // The underline follows the measured text, so it rises under a short vibe; it is skipped
        // along with the text when there is none.
        const float under = vibe_box.y + (m ? m->top + m->height : 0) + 1.5f * k;
        const Point ul[] = {{centre.x - 18 * k, under}, {centre.x, under + 0.8f * k}, {centre.x + 18 * k, under - 0.4f * k}};
        stroke_polyline(c, ul, kPencilGrey.with_alpha(0.35f), 0.8f * k);
      }
      const float row = n.bottom() - 10 * k;
      if (d.energy) {
        // Values outside the scale are pulled in: 7 fills all five dots and a negative one fills
        // none.
        const int level = std::clamp<int>(*d.energy, 0, 5);
        const float ew =
            draw_text_box(c, "energy", {n.x + 6 * k, row - 7 * k, 40 * k, 14 * k}, hand(11 * k), kPencilGrey);
        for (int i = 0; i < 5; ++i) {
          // The first dot is placed from the drawn width of the word "energy", so a font size
          // raised to its minimum of 9 moves the dots along.
          const Point dot{n.x + 6 * k + ew + 8 * k + 9.5f * k * static_cast<float>(i), row};
          if (i < level)
            c.fill_ellipse(dot, 3.2f * k, 3.2f * k, kPencilGrey.with_alpha(0.88f));
          else
            c.draw_ellipse(dot, 3 * k, 3 * k, kPencilGrey.with_alpha(0.6f), 0.9f * k);
        }
      } else {
        // Without an energy value the same row shows the number of songs and of distinct artists.
        const std::string counts = std::to_string(d.songs.size()) + " songs · " +
                                   std::to_string(distinct_artists(d.songs).size()) + " artists";
        draw_text_box(c, counts, {n.x, row - 7 * k, n.w, 14 * k}, hand(10.5f * k), kPencilGrey, TextAlign::Centre);
      }
    }
    // The tapes come last of all, since on some cards they cross the pencil or the note.
    for (const InstantLabelLine& label : labels) label_tape(label);
  }

  void label_tape(const InstantLabelLine& label) {
    // Measures with the same style and spacing that instant_label_lines chose, so the tape gets
    // the width that was tested there, padding included.
    const SpacedText text = layout_spaced_text(c, label.text, label.style, label.spacing);
    if (!text.layout) return;
    const RectF body{label.x, label.y, text.width + 20 * k, 20 * k};
    Turned turned(c, label.turns, {body.x + body.w / 2, body.y + body.h / 2});
    soft_shadow(c, body, 2.4f * k, 1.4f * k, 0.3f);
    const Rgba& s = d.status_colour;
    // The spread between the largest and smallest channel tells greys from colours. (0.5, 0.55,
    // 0.6) has 0.1 and gets the near-black tape; (0.9, 0.3, 0.3) has 0.6 and gets a darker version
    // of itself.
    const float range = std::max({s.r, s.g, s.b}) - std::min({s.r, s.g, s.b});
    const Rgba tape = range < 0.2f ? Rgba{0.094f, 0.094f, 0.110f, 1} : scaled(s, 0.65f).with_alpha(1);
    c.fill_rounded_rect(body, 2.4f * k, 2.4f * k, tape);
    gradient_rounded_rect(c, body, 2.4f * k, body.y, body.bottom(),
                          {{0, white(0.16f)}, {0.3f, white(0.05f)}, {0.55f, white(0)}, {1, black(0.22f)}});
    c.draw_line({body.x + 2 * k, body.y + 0.5f * k}, {body.right() - 2 * k, body.y + 0.5f * k},
                scaled(tape, 0.5f).with_alpha(0.9f), 0.8f * k);
    c.draw_line({body.x + 2 * k, body.y + 1.3f * k}, {body.right() - 2 * k, body.y + 1.3f * k}, white(0.22f), 0.5f * k);
    c.draw_line({body.x + 2 * k, body.bottom() - 0.5f * k}, {body.right() - 2 * k, body.bottom() - 0.5f * k},
                black(0.35f), 0.8f * k);
    c.draw_line({body.x + 1.2f * k, body.y + 4 * k}, {body.x + 1.2f * k, body.bottom() - 4 * k}, black(0.18f), 0.6f * k);
    c.draw_line({body.right() - 1.2f * k, body.y + 4 * k}, {body.right() - 1.2f * k, body.bottom() - 4 * k}, black(0.18f),
                0.6f * k);
    // Puts the baseline 0.35 of the font size under the tape's middle, which roughly centres
    // capital letters, and starts the text after half of the 20k padding.
    const Point origin{body.x + 10 * k, body.y + body.h / 2 + 0.35f * label.style.size() - text.baseline};
    // A dark copy 0.5k lower goes under the white text to make the letters look raised, so it has
    // to be drawn first.
    c.draw_text_layout({origin.x, origin.y + 0.5f * k}, *text.layout, scaled(tape, 0.45f).with_alpha(0.9f));
    c.draw_text_layout(origin, *text.layout, white(0.92f));
  }
};

}  // namespace

void draw_polaroid_card(Canvas& c, const RectF& rect, const InstantLayout& layout, const CardData& d,
                        const std::vector<InstantLabelLine>& labels) {
  const InstantState state = instant_state(d);
  // A failure turns everything written in pen red: the caption, the ring and the "start here"
  // words.
  const Rgba pen = state == InstantState::Failed ? kFailRed : lighten(d.palette[1], 0.25f);
  Scene scene{c, rect, layout, d, labels, layout.k, state, pen};
  // From here the order is the stacking order, desk first. The loose photo must precede the front
  // one that partly hides it, and the labels must follow everything.
  scene.desk();
  scene.light();
  scene.pencil();
  scene.loose_photo();
  scene.film_pack();
  scene.front_photo();
  scene.note_and_labels();
}

void draw_instant_prelude(Canvas& c, const RectF& rect, const CardData& d) {
  const InstantLayout layout = instant_layout(rect, d.seed);
  const float k = layout.k;
  // Needs the finished layout, because the room for the status ends at the film pack.
  const std::vector<InstantLabelLine> labels = instant_label_lines(c, rect, layout, d.status);
  const Geometry card = Geometry::rounded_rect(rect, 18, 18);
  const Geometry window = Geometry::from_path(polygon_path(layout.window));
  // The mask is the rounded card with the turned window taken out. Scene paint, shadows included,
  // therefore stays off the window, and whatever the canvas already holds remains visible there.
  // The matching pop_layer must come before the window's own finish, which this mask would hide.
  c.push_layer({rect, Geometry::combined(card, window, CombineMode::Exclude), 1});
  draw_polaroid_card(c, rect, layout, d, labels);
  c.pop_layer();

  // The open window's finish, in the front photo's turned frame.
  const InstantPhoto& p = layout.front;
  // Uses the same centre and turn as the cut polygon, so the upright rectangle W lands exactly on
  // the opening. It stays in force to the end of the function.
  Turned turned(c, p.turns, p.centre);
  const float s = layout.window_local.w;
  const float wx = p.centre.x + layout.window_local.x, wy = p.centre.y + layout.window_local.y;
  const RectF W{wx, wy, s, s};
  // Shade along the top and left edges, fading over 7k and 5k, makes the picture appear to sit
  // below the photo's border.
  fill_rect_gradient(c, {wx, wy, s, 7 * k}, {wx, wy}, {wx, wy + 7 * k},
                     std::vector<GradientStop>{{0, black(0.35f)}, {1, black(0)}});
  fill_rect_gradient(c, {wx, wy, 5 * k, s}, {wx, wy}, {wx + 5 * k, wy},
                     std::vector<GradientStop>{{0, black(0.25f)}, {1, black(0)}});
  // The layer confines the glare to the window. The three streaks are turned by 0.125, which is 45
  // degrees on top of the photo's own turn.
  c.push_layer({W, Geometry::rectangle(W), 1});
  fill_rotated_glow(c, {wx + 0.36f * s, wy + 0.30f * s}, 0.34f * s, 7 * k, 0.125f, white(0.18f));
  fill_rotated_glow(c, {wx + 0.36f * s - 2 * k, wy + 0.30f * s - 2 * k}, 0.24f * s, 1.6f * k, 0.125f, white(0.2f));
  fill_rotated_glow(c, {wx + 0.78f * s, wy + 0.74f * s}, 0.12f * s, 3 * k, 0.125f, white(0.08f));
  c.pop_layer();
  // The inset of 0.5 is half the stroke's width, so these highlights stay within the opening.
  round_line(c, {wx + 0.5f, wy + 0.5f}, {wx + s - 0.5f, wy + 0.5f}, white(0.35f), 1);
  round_line(c, {wx + 0.5f, wy + 0.5f}, {wx + 0.5f, wy + s - 0.5f}, white(0.28f), 1);
  c.draw_rect(W, black(0.45f), 0.8f);

  const float z = std::max(11 * k, 9.0f);
  const SpacedText date = layout_spaced_text(c, format_time("'%y %m %d", card_local_time(d.made_at)),
                                             text_style(z, FontFamily::Bahnschrift, 3), 0.8f);
  // The date is the last thing drawn, so without a layout for it there is nothing left to do.
  if (!date.layout) return;
  // Anchors the date to the lower right: its right end is 7k from the window's side and its
  // baseline 7k above the bottom, whatever its measured width.
  const float left = wx + s - 7 * k - date.width, top = wy + s - 7 * k - date.baseline;
  // The glow is centred 0.35 of the font size above the baseline, about the middle of the digits,
  // and is sized from the text so that it reaches past both ends.
  fill_rotated_glow(c, {left + date.width / 2, wy + s - 7 * k - 0.35f * z}, 0.62f * date.width, 0.77f * z, 0,
                    Rgba{1, 0.290f, 0, 0.28f});
  // A dark copy down and right and a pale one up and left give the digits soft edges; the solid
  // orange must come last to cover their middle.
  c.draw_text_layout({left + 0.3f, top + 0.3f}, *date.layout, rgb8(194, 65, 12, 0.6f));
  c.draw_text_layout({left - 0.4f, top - 0.4f}, *date.layout, rgb8(255, 208, 138, 0.35f));
  c.draw_text_layout({left, top}, *date.layout, rgb8(255, 122, 10));
}

}  // namespace velka
