/*
 * Paints decorative cover pictures from a title, a palette choice and a design number.
 * paint_cover_layer hashes the title, and that one hash gives the phase, the seed and the grain,
 * so a title keeps its own look. It opens a rounded clipping layer, lays the background, and calls
 * draw_mood_cover, which packs the inputs into a Cover and runs one design function from a table.
 * The designs keep no state between calls: they compute positions from the rectangle, the phase
 * and hashed random values, and draw back to front. Shading and grain follow on top before the
 * layer is closed.
 */
#include "cards/cover.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "base/fnv.h"
#include "cards/card_helpers.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"

namespace velka {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};

// A design's drawing context: the rectangle, the palette, the phase and the
// seed, with the primitives the designs are written in.
struct Cover {
  // Held by reference, so a Cover must not outlive its canvas. The fields are filled by position
  // in draw_mood_cover, so reordering them means changing that call too.
  Canvas& c;
  float x0, y0, w, h;
  std::array<Rgba, 3> p;
  // Plays the part of time: the designs feed it into sines, frac and wrap, so one fixed value
  // gives one still frame of the motion.
  float phase;
  // Combined with 7919 times the element index in unsigned arithmetic, where overflow simply
  // wraps. With seed 10, element 2 hashes its channel against 15848.
  uint32_t seed;

  // The element random: element i, channel k.
  float rnd(uint32_t i, uint32_t k) const { return card_hash_mix(k, seed + 7919u * i); }
  // Adding 3 before the second remainder keeps negative indices in range, which stripes needs
  // because it counts from -6. For -1 the steps are -1, then 2, then 2.
  const Rgba& pi(int i) const { return p[static_cast<size_t>(((i % 3) + 3) % 3)]; }
  Point at(float fx, float fy) const { return {x0 + fx * w, y0 + fy * h}; }

  void glow(Point centre, float r, const Rgba& colour) const { fill_radial_glow(c, centre, r, colour); }
  void disc(Point centre, float r, const Rgba& colour) const { c.fill_ellipse(centre, r, r, colour); }
  void ring(Point centre, float rx, float ry, float width, const Rgba& colour) const {
    c.draw_ellipse(centre, rx, ry, colour, width);
  }
  void stroke(Point a, Point b, float width, const Rgba& colour) const {
    c.draw_line(a, b, colour, width, &round_stroke());
  }
  // Takes the four edges, not a size, and converts them to the position and size that the canvas
  // rectangle wants.
  void box(float l, float t, float r, float b, float radius, const Rgba& colour) const {
    c.fill_rounded_rect({l, t, r - l, b - t}, radius, radius, colour);
  }
  void box_outline(float l, float t, float r, float b, float radius, float width, const Rgba& colour) const {
    c.draw_rounded_rect({l, t, r - l, b - t}, radius, radius, colour, width);
  }
  void vertical(const RectF& area, const Rgba& top, const Rgba& bottom) const {
    const GradientStop stops[] = {{0, top}, {1, bottom}};
    fill_rect_gradient(c, area, {area.x, area.y}, {area.x, area.bottom()}, stops);
  }
};

// Unlike plain fmod, this brings negative values back into the span, so elements that drift left
// re-enter on the right: wrap(-5, 220) gives 215. The span must not be zero, since fmod would then
// give NaN.
float wrap(float v, float span) {
  float r = std::fmod(v, span);
  if (r < 0) r += std::fabs(span);
  return r;
}

// Uses floor, so a negative value also lands in the 0 to 1 range: -0.25 gives 0.75.
float frac(float v) { return v - std::floor(v); }

// mix(a, b, t) on red, green and blue, with the alpha given.
Rgba mix_rgb(const Rgba& a, const Rgba& b, float t, float alpha) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, alpha};
}

// A band of 43 points: the 41 wave points from the left to the right edge,
// then the bottom corners.
template <class WaveY>
void fill_band(const Cover& k, const Rgba& colour, WaveY&& wave_y) {
  // wave_y is given x in canvas coordinates, not relative to the rectangle; a design that wants
  // its shape tied to the left edge has to subtract x0 itself, as dunes does.
  std::vector<Point> pts;
  pts.reserve(43);
  for (int j = 0; j <= 40; ++j) {
    const float x = k.x0 + static_cast<float>(j) * k.w / 40;
    pts.push_back({x, wave_y(x)});
  }
  pts.push_back({k.x0 + k.w, k.y0 + k.h});
  pts.push_back({k.x0, k.y0 + k.h});
  fill_polygon(k.c, pts, colour);
}

// Glows and night skies.

void aurora(const Cover& k) {
  // Each palette colour gets its own height and its own sine offset, so the three bands of 16
  // overlapping glows don't rise and fall in step.
  const float base[] = {0.32f, 0.44f, 0.56f}, offset[] = {0, 2.1f, 4.2f};
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i <= 15; ++i) {
      const float fi = static_cast<float>(i);
      k.glow({k.x0 + fi * k.w / 15, k.y0 + (base[band] + 0.16f * std::sin(0.55f * fi + 0.45f * k.phase + offset[band])) * k.h},
             0.42f * k.h, k.p[band].with_alpha(0.2f));
    }
}

void stars(const Cover& k) {
  k.glow(k.at(0.7f, 0.2f), 0.9f * k.h, k.p[1].with_alpha(0.14f));
  k.glow(k.at(0.35f, 0.9f), 0.8f * k.h, k.p[0].with_alpha(0.12f));
  for (uint32_t i = 0; i < 70; ++i) {
    // Every fourth star is tinted. Because 4 leaves a remainder of 1 by 3, the tinted ones still
    // step through the palette: stars 0, 4 and 8 take colours 0, 1 and 2.
    const Rgba base = i % 4 == 0 ? k.pi(static_cast<int>(i)) : kWhite;
    // The absolute sine keeps alpha between 0.2 and 0.95, so a star dims but doesn't vanish.
    // Channel 4 sets where it starts and channel 3 how fast it twinkles.
    const float alpha = 0.2f + 0.75f * std::fabs(std::sin(6 * k.rnd(i, 4) + (0.6f + 1.8f * k.rnd(i, 3)) * k.phase));
    k.disc(k.at(k.rnd(i, 1), k.rnd(i, 2)), 0.5f + 1.1f * k.rnd(i, 5), base.with_alpha(alpha));
  }
  const float t = frac(0.12f * k.phase);
  // The shooting star shows during the first 18 percent of each cycle and fades as it travels. At
  // phase 0.75, t is 0.09 and u is 0.5, so the head is at 0.65 of the width and 0.3 of the height
  // with alpha 0.35.
  if (t < 0.18f) {
    const float u = t / 0.18f;
    const Point head = k.at(0.45f + 0.4f * u, 0.15f + 0.3f * u);
    draw_line(k.c, {head.x - 26, head.y - 9}, head, kWhite.with_alpha(0.7f * (1 - u)));
  }
}

void bokeh(const Cover& k) {
  for (uint32_t i = 0; i < 20; ++i) {
    const Rgba& colour = k.pi(static_cast<int>(i));
    // Subtracting 0.5 lets discs drift either way, which is why the signed wrap is needed here.
    // The track is 40 wider than the rectangle and starts 20 to its left.
    const float x = k.x0 - 20 + wrap(k.rnd(i, 1) * (k.w + 40) + (k.rnd(i, 4) - 0.5f) * 7 * k.phase, k.w + 40);
    const float y = k.y0 + k.rnd(i, 2) * k.h + 4 * std::sin(static_cast<float>(i) + 0.5f * k.phase);
    const float r = 6 + 20 * k.rnd(i, 3);
    k.disc({x, y}, r, colour.with_alpha(0.1f + 0.18f * k.rnd(i, 5)));
    k.ring({x, y}, r, r, 1, colour.with_alpha(0.28f));
  }
}

void embers(const Cover& k) {
  k.glow(k.at(0.65f, 1.05f), 0.9f * k.h, k.p[0].with_alpha(0.45f));
  const float span = k.h + 10;
  for (uint32_t i = 0; i < 40; ++i) {
    const Rgba& colour = k.pi(static_cast<int>(i));
    // Height above the bottom edge. The span reaches 10 past the top, so an ember leaves the
    // rectangle before it wraps to the bottom.
    const float rise = wrap(k.rnd(i, 2) * span + (k.rnd(i, 3) + 0.5f) * 22 * k.phase, span);
    const float y = k.y0 + k.h - rise;
    const float x = k.x0 + (0.3f + 0.7f * k.rnd(i, 1)) * k.w +
                    6 * std::sin(static_cast<float>(i) + (0.8f + k.rnd(i, 4)) * k.phase);
    // Falls from 1 at the bottom to 0 at the end of the climb. Halfway up it is 0.5, giving the
    // disc an alpha of 0.6 and the glow 0.25.
    const float life = 1 - rise / span;
    if (i % 5 == 0) k.glow({x, y}, 6, colour.with_alpha(0.5f * life));
    k.disc({x, y}, 0.8f + 1.4f * k.rnd(i, 5), colour.with_alpha(0.25f + 0.7f * life));
  }
}

void moon(const Cover& k) {
  const Point m{k.x0 + 0.78f * k.w, k.y0 + 0.5f * k.h - 4};
  const float r = 0.34f * k.h;
  k.glow(m, 3 * r, k.p[1].with_alpha(0.22f));
  k.disc(m, r, lighten(k.p[2], 0.55f));
  for (uint32_t i = 0; i < 6; ++i) {
    // Craters sit at most 0.6 of the radius from the centre and measure at most 0.2 of it, so with
    // random values up to 1 they stay inside the moon's disc.
    const float a = kTau * k.rnd(i, 1), d = 0.6f * r * k.rnd(i, 2);
    k.disc({m.x + d * std::cos(a), m.y + d * std::sin(a)}, (0.08f + 0.12f * k.rnd(i, 3)) * r,
           k.p[0].with_alpha(0.25f));
  }
  // The clouds are drawn after the moon so that they pass in front of it.
  const float depth[] = {0.65f, 0.77f, 0.89f};
  for (uint32_t j = 0; j < 3; ++j)
    k.glow({k.x0 - 60 + wrap(k.rnd(j, 4) * k.w + 6 * static_cast<float>(j + 1) * k.phase, k.w + 120),
            k.y0 + depth[j] * k.h},
           0.5f * k.h, k.p[j].with_alpha(0.14f));
}

void fog(const Cover& k) {
  for (uint32_t i = 0; i < 9; ++i)
    k.glow({k.x0 - 60 + wrap(k.rnd(i, 1) * (k.w + 120) + (k.rnd(i, 3) + 0.5f) * 5 * k.phase, k.w + 120),
            k.y0 + (0.2f + 0.7f * k.rnd(i, 2)) * k.h},
           (0.45f + 0.35f * k.rnd(i, 4)) * k.h, k.pi(static_cast<int>(i)).with_alpha(0.16f));
  for (int m = 0; m < 3; ++m) {
    const float fm = static_cast<float>(m);
    const float y = k.y0 + (0.35f + 0.2f * fm) * k.h + 2 * std::sin(0.3f * k.phase + fm);
    k.stroke({k.x0 + 0.3f * k.w, y}, {k.x0 + k.w, y}, 6, kWhite.with_alpha(0.05f));
  }
}

void lava(const Cover& k) {
  for (uint32_t i = 0; i < 7; ++i) {
    // A slow angle that differs per blob. Using it at 1.3 times in x and 0.9 times in y makes each
    // blob wander along a looping curve instead of a plain ellipse.
    const float t = kTau * k.rnd(i, 2) + (0.15f + 0.12f * k.rnd(i, 1)) * k.phase;
    k.glow(k.at(0.55f + 0.38f * std::sin(1.3f * t), 0.5f + 0.42f * std::cos(static_cast<float>(i) + 0.9f * t)),
           (0.35f + 0.25f * k.rnd(i, 3)) * k.h, k.pi(static_cast<int>(i)).with_alpha(0.5f));
  }
}

// Falling and scattered particles.

void rain(const Cover& k) {
  k.vertical({k.x0, k.y0, k.w, k.h}, k.p[0].with_alpha(0.28f), k.p[1].with_alpha(0.05f));
  for (uint32_t i = 0; i < 46; ++i) {
    const float x = k.x0 - 10 + k.rnd(i, 1) * (k.w + 20);
    // fmod keeps the sign of its argument, so this relies on a phase of zero or more, which is
    // what cover_phase supplies.
    const float y = k.y0 - 12 + std::fmod(k.rnd(i, 2) * (k.h + 24) + (0.6f + k.rnd(i, 3)) * 110 * k.phase, k.h + 24);
    k.stroke({x, y}, {x - 3, y + 11}, 1.1f, k.pi(static_cast<int>(i)).with_alpha(0.35f + 0.35f * k.rnd(i, 4)));
  }
  const float across[] = {0.5f, 0.67f, 0.84f};
  for (int r = 0; r < 3; ++r) {
    // The three splash rings run a third of a cycle apart, and each fades to nothing as it reaches
    // full size, which hides the jump back to the small ring.
    const float t = frac(0.5f * k.phase + static_cast<float>(r) / 3);
    k.ring({k.x0 + across[r] * k.w, k.y0 + k.h - 10}, 4 + 30 * t, 2 + 8 * t, 1.2f, k.p[2].with_alpha(0.45f * (1 - t)));
  }
}

void petals(const Cover& k) {
  k.glow(k.at(0.8f, 0.3f), k.h, k.p[1].with_alpha(0.16f));
  for (uint32_t i = 0; i < 24; ++i) {
    const float x = k.x0 - 10 + wrap(k.rnd(i, 1) * k.w + (k.rnd(i, 3) + 0.5f) * 9 * k.phase, k.w + 20);
    const float y = k.y0 - 10 + wrap(k.rnd(i, 2) * (k.h + 20) + (k.rnd(i, 4) + 0.5f) * 12 * k.phase, k.h + 20);
    fill_rotated_ellipse(k.c, {x, y}, 5 + 3 * k.rnd(i, 5), 2.4f,
                         k.rnd(i, 7) + (k.rnd(i, 6) - 0.5f) * 0.15f * k.phase,
                         k.pi(static_cast<int>(i)).with_alpha(0.55f));
  }
}

void confetti(const Cover& k) {
  for (uint32_t i = 0; i < 42; ++i) {
    const Rgba colour = k.pi(static_cast<int>(i)).with_alpha(0.75f);
    const float x = k.x0 + (0.15f + 0.85f * k.rnd(i, 1)) * k.w;
    const float y = k.y0 - 6 + wrap(k.rnd(i, 2) * (k.h + 12) + (0.4f + k.rnd(i, 3)) * 8 * k.phase, k.h + 12);
    // The palette index is also i modulo 3, so the round pieces all take colour 0 and the strips
    // share colours 1 and 2.
    if (i % 3 == 0) {
      k.disc({x, y}, 2, colour);
    } else {
      SavedTransform saved(k.c);
      // The rotation is multiplied with the transform that was already set, so the strip turns
      // about its own centre while any placement by the caller still applies.
      k.c.set_transform(Matrix::rotation_turns(k.rnd(i, 4) + (k.rnd(i, 5) - 0.5f) * 0.2f * k.phase, {x, y}) *
                        saved.saved());
      k.box(x - 4, y - 1.5f, x + 4, y + 1.5f, 1, colour);
    }
  }
}

void halftone(const Cover& k) {
  const Point focus = k.at(0.72f + 0.1f * std::sin(0.4f * k.phase), 0.5f + 0.2f * std::cos(0.3f * k.phase));
  // Rows and columns are computed from their index instead of by repeated addition. The negated
  // comparison also ends the loop if the coordinate is not a number.
  for (int m = 0;; ++m) {
    const float y = k.y0 + 4 + 9 * static_cast<float>(m);
    if (!(y < k.y0 + k.h)) break;
    const Rgba colour = mix_rgb(k.p[0], k.p[1], (y - k.y0) / k.h, 0.5f);
    for (int n = 0;; ++n) {
      const float x = k.x0 + 4 + 9 * static_cast<float>(n);
      if (!(x < k.x0 + k.w)) break;
      // Distance from the moving focus as a share of 0.45 of the width. With a width of 200, a dot
      // 45 away has d of 0.5 and a radius of 1.65; from 90 on the radius is zero, and dots of 0.3
      // or less are skipped.
      const float d = std::hypot(x - focus.x, y - focus.y) / (0.45f * k.w);
      const float r = 3.3f * std::min(1.0f, std::max(0.0f, 1 - d));
      if (r > 0.3f) k.disc({x, y}, r, colour);
    }
  }
}

void snow(const Cover& k) {
  k.glow(k.at(0.7f, 1.1f), k.h, k.p[0].with_alpha(0.3f));
  for (uint32_t i = 0; i < 70; ++i) {
    // One value serves as both the radius and the fall speed, so larger flakes fall faster and
    // look nearer.
    const float f = 0.6f + 1.6f * k.rnd(i, 3);
    const float x = k.x0 + k.rnd(i, 1) * k.w + 4 * std::sin(static_cast<float>(i) + 0.8f * k.phase);
    const float y = k.y0 - 4 + wrap(k.rnd(i, 2) * (k.h + 8) + 9 * k.phase * f, k.h + 8);
    const Rgba& base = i % 6 == 0 ? k.p[1] : kWhite;
    k.disc({x, y}, f, base.with_alpha(0.4f + 0.4f * k.rnd(i, 4)));
  }
}

void brush(const Cover& k) {
  for (uint32_t i = 0; i < 6; ++i) {
    const Point s = k.at(0.25f + 0.5f * k.rnd(i, 1), 0.1f + 0.8f * k.rnd(i, 2));
    // The stroke's angle in radians: within about 0.4 of horizontal, plus a slight sway with the
    // phase.
    const float theta = 0.8f * k.rnd(i, 4) - 0.4f + 0.03f * std::sin(static_cast<float>(i) + 0.4f * k.phase);
    const float length = (0.25f + 0.3f * k.rnd(i, 3)) * k.w;
    k.stroke(s, {s.x + length * std::cos(theta), s.y + length * std::sin(theta)}, 8 + 12 * k.rnd(i, 6),
             k.pi(static_cast<int>(i)).with_alpha(0.38f + 0.2f * k.rnd(i, 5)));
  }
  // The spatter numbers its dots from 50 so they never share the strokes'
  // random values.
  for (uint32_t j = 0; j < 18; ++j) {
    const uint32_t i = 50 + j;
    k.disc(k.at(0.3f + 0.7f * k.rnd(i, 1), k.rnd(i, 2)), 1 + 2.5f * k.rnd(i, 3),
           k.pi(static_cast<int>(j)).with_alpha(0.6f));
  }
}

// Horizons and landscapes.

void waves(const Cover& k) {
  const int colour_of[] = {0, 1, 2, 0};
  for (int n = 0; n < 4; ++n) {
    const float fn = static_cast<float>(n);
    // From back to front the bands sit lower, with smaller and tighter waves, and below they also
    // move faster and get more opaque. The last one starts at 0.83 of the height with an amplitude
    // of 4.
    const float base = k.y0 + (0.38f + 0.15f * fn) * k.h, amp = 7 - fn, number = 0.018f + 0.006f * fn;
    const float shift = (0.7f + 0.25f * fn) * k.phase + fn;
    fill_band(k, k.p[colour_of[n]].with_alpha(0.16f + 0.08f * fn),
              [&](float x) { return base + amp * std::sin(number * x + shift); });
  }
}

void sunset(const Cover& k) {
  k.vertical({k.x0, k.y0, k.w, k.h}, k.p[1].with_alpha(0.35f), k.p[0].with_alpha(0.5f));
  const Point sun = k.at(0.74f, 0.82f);
  const float r = 0.55f * k.h;
  k.glow(sun, 1.9f * r, k.p[2].with_alpha(0.35f));
  k.disc(sun, r, k.p[2].with_alpha(0.95f));
  // The offset covers exactly the 7 units between stripes, so when it drops back to zero each
  // stripe returns to where the one above it had slid to.
  const float o = 7 * frac(0.15f * k.phase);
  for (int b = 0; b < 6; ++b) {
    const float y = sun.y - 0.1f * r + 7 * static_cast<float>(b) + o;
    k.stroke({sun.x - r - 2, y}, {sun.x + r + 2, y}, 1 + 0.7f * static_cast<float>(b), darken(k.p[0], 0.16f));
  }
}

void synthwave(const Cover& k) {
  const float horizon = k.y0 + 0.58f * k.h, rs = 0.34f * k.h;
  const Point sun{k.x0 + 0.76f * k.w, horizon - 0.3f * rs};
  const float bottom = k.y0 + k.h;
  k.vertical({k.x0, k.y0, k.w, horizon - k.y0}, k.p[1].with_alpha(0.05f), k.p[1].with_alpha(0.35f));
  k.glow(sun, 2 * rs, k.p[2].with_alpha(0.3f));
  k.disc(sun, rs, k.p[2].with_alpha(0.95f));
  const Rgba ground = darken(k.p[0], 0.16f);
  // Covers the part of the sun below the horizon, so it has to come after the sun's disc. The
  // stripes across the sun reuse this colour to look like gaps cut through to the ground.
  k.box(k.x0, horizon, k.x0 + k.w, bottom, 0, ground);
  for (int b = 0; b < 4; ++b) {
    const float y = sun.y + 3 + 6 * static_cast<float>(b);
    k.stroke({sun.x - rs, y}, {sun.x + rs, y}, 1 + static_cast<float>(b), ground);
  }
  for (int row = 0; row < 8; ++row) {
    const float t = frac((static_cast<float>(row) + 0.7f * k.phase) / 8);
    // Squaring t crowds the rows near the horizon and spreads them towards the viewer: a row at t
    // = 0.5 lies only a quarter of the way down.
    const float y = horizon + (bottom - horizon) * t * t;
    k.stroke({k.x0, y}, {k.x0 + k.w, y}, 1, k.p[0].with_alpha(0.15f + 0.6f * t));
  }
  for (int ray = -12; ray <= 12; ++ray) {
    const float fr = static_cast<float>(ray);
    // Rays are 5 apart at the horizon and 46 apart at the bottom, which gives the grid its
    // vanishing perspective below the sun.
    k.stroke({sun.x + 5 * fr, horizon}, {sun.x + 46 * fr, bottom}, 1, k.p[0].with_alpha(0.4f));
  }
}

void dunes(const Cover& k) {
  const Point sun = k.at(0.78f, 0.25f);
  k.glow(sun, 0.6f * k.h, k.p[2].with_alpha(0.45f));
  k.disc(sun, 0.12f * k.h, k.p[2].with_alpha(0.9f));
  for (uint32_t n = 0; n < 3; ++n) {
    const float fn = static_cast<float>(n);
    const float base = k.y0 + (0.5f + 0.17f * fn) * k.h;
    // The angle is used once for the long swell and doubled for the short one, so a dune changes
    // shape as it shifts instead of sliding rigidly.
    const float a = 6 * k.rnd(n, 1) + (fn + 1) * 0.05f * k.phase;
    fill_band(k, k.p[n].with_alpha(0.18f + 0.1f * fn), [&](float x) {
      const float u = x - k.x0;
      return base + 9 * std::sin(0.012f * u + a) + 4 * std::sin(0.03f * u + 2 * a);
    });
  }
}

void stripes(const Cover& k) {
  // The shift spans 102 units, three stripes of 34 and so one full round of the palette. When it
  // returns to zero, each stripe lands on a place that had the same colour. Changing the spacing
  // or the number of colours means changing this too.
  const float o = 102 * frac(0.12f * k.phase);
  const int n = static_cast<int>(std::trunc(k.w / 34));
  // Stripes lean right by the full height, so the count begins left of the rectangle to fill its
  // upper left area. A width of 200 gives n = 5 and runs from -6 to 10.
  for (int b = -6; b <= n + 5; ++b) {
    const float x = k.x0 + 34 * static_cast<float>(b) + o;
    k.stroke({x, k.y0 + k.h + 6}, {x + k.h, k.y0 - 6}, 13, k.pi(b).with_alpha(0.26f));
  }
}

void peaks(const Cover& k) {
  k.glow(k.at(0.7f, 0.3f), 0.7f * k.h, k.p[2].with_alpha(0.3f));
  for (uint32_t n = 0; n < 3; ++n) {
    const float fn = static_cast<float>(n), shade = 1 - 0.2f * fn;
    const Rgba colour{k.p[n].r * shade, k.p[n].g * shade, k.p[n].b * shade, 0.2f + 0.12f * fn};
    const float base = k.y0 + (0.42f + 0.16f * fn) * k.h;
    std::vector<Point> pts{{k.x0, k.y0 + k.h}};
    for (uint32_t j = 0; j <= 10; ++j) {
      // Steps of 20 per ridge keep the random values apart, since each ridge uses only 11 of them.
      const uint32_t i = 20 * n + j;
      // Odd points become summits and even points stay near the base line, which guarantees the
      // zigzag whatever the random values are.
      const float peak = j % 2 == 1 ? (0.15f + 0.25f * k.rnd(i, 1)) * k.h : 0;
      pts.push_back({k.x0 + static_cast<float>(j) * k.w / 10, base - peak + 6 * k.rnd(i, 2)});
    }
    pts.push_back({k.x0 + k.w, k.y0 + k.h});
    fill_polygon(k.c, pts, colour);
  }
}

void city(const Cover& k) {
  k.vertical({k.x0, k.y0, k.w, k.h}, k.p[1].with_alpha(0.05f), k.p[1].with_alpha(0.4f));
  k.glow(k.at(0.85f, 0.22f), 0.3f * k.h, k.p[2].with_alpha(0.5f));
  const float bottom = k.y0 + k.h;
  // The window pattern changes once per 4 units of phase; phase 9.3 gives round 2. The phase must
  // not be negative, because the result is converted to an unsigned number.
  const uint32_t lit_round = static_cast<uint32_t>(std::trunc(0.25f * k.phase));
  float x = k.x0 + 0.3f * k.w;
  for (uint32_t b = 0; x < k.x0 + k.w; ++b) {
    // The width includes a gap of 2 on the right. Its minimum of 14 also moves x forward on each
    // pass, which is what ends the skyline loop.
    const float bw = 14 + 16 * k.rnd(b, 1), bh = (0.3f + 0.5f * k.rnd(b, 2)) * k.h;
    const float top = bottom - bh;
    k.box(x, top, x + bw - 2, bottom, 1, darken(k.p[0], 0.3f));
    // Numbers the windows through all rows of one building, lit or not, so each has its own hash
    // input and keeps its state for the whole round.
    uint32_t v = 0;
    for (int m = 0; top + 5 + 6 * static_cast<float>(m) < bottom - 4; ++m) {
      const float y = top + 5 + 6 * static_cast<float>(m);
      for (int n = 0; x + 3 + 5 * static_cast<float>(n) < x + bw - 5; ++n, ++v) {
        const float c = x + 3 + 5 * static_cast<float>(n);
        if (card_hash_mix(lit_round, k.seed + 977u * b + v) > 0.55f)
          k.box(c, y, c + 2.5f, y + 2.5f, 0.5f, k.p[2].with_alpha(0.8f));
      }
    }
    x += bw;
  }
}

// Objects and rings.

void neon(const Cover& k) {
  const float flicker = 0.75f + 0.25f * std::sin(1.7f * k.phase);
  // The passes go from wide and faint to narrow and bright, building a halo first and the bright
  // tube on top of it.
  const float widths[] = {9, 4.5f, 1.6f}, alphas[] = {0.07f, 0.18f, 0.95f};
  for (int pass = 0; pass < 3; ++pass) {
    const float a = alphas[pass] * flicker, width = widths[pass];
    k.ring(k.at(0.8f, 0.5f), 0.3f * k.h, 0.3f * k.h, width, k.p[0].with_alpha(a));
    const float left = k.x0 + 0.52f * k.w;
    k.box_outline(left, k.y0 + 0.22f * k.h, left + 0.56f * k.h, k.y0 + 0.78f * k.h, 8, width, k.p[1].with_alpha(a));
    k.stroke(k.at(0.62f, 0.88f), k.at(0.97f, 0.12f), width, k.p[2].with_alpha(a));
  }
}

void vinyl(const Cover& k) {
  const Point centre{k.x0 + k.w - 0.45f * k.h, k.y0 + 0.5f * k.h};
  // The radius is more than half the height, so the record runs past the top and bottom edges; the
  // layer opened in paint_cover_layer cuts it off. The glints and the label's arc share s, so they
  // turn together.
  const float r = 0.82f * k.h, s = 0.12f * k.phase;
  k.glow(centre, 1.4f * r, k.p[1].with_alpha(0.25f));
  k.disc(centre, r, {0.05f, 0.05f, 0.06f, 1});
  for (int g = 0; g < 14; ++g) {
    const float gr = (0.42f + 0.04f * static_cast<float>(g)) * r;
    k.ring(centre, gr, gr, 0.8f, kWhite.with_alpha(0.05f));
  }
  const float glint[] = {0.55f, 0.67f, 0.79f};
  for (int m = 0; m < 3; ++m) {
    const float from = s + static_cast<float>(m) / 3;
    draw_arc(k.c, centre, glint[m] * r, 1.6f, from, from + 0.07f, kWhite.with_alpha(0.18f));
  }
  k.disc(centre, 0.34f * r, k.p[0]);
  draw_arc(k.c, centre, 0.24f * r, 1.5f, s, s + 0.3f, k.p[2].with_alpha(0.9f));
  k.disc(centre, 2.5f, kBlack);
}

void orbit(const Cover& k) {
  const Point sun = k.at(0.8f, 0.5f);
  k.glow(sun, 0.4f * k.h, k.p[2].with_alpha(0.5f));
  k.disc(sun, 6, k.p[2]);
  for (uint32_t n = 0; n < 5; ++n) {
    const float fn = static_cast<float>(n), r = 14 + 13 * fn;
    k.ring(sun, r, r, 0.8f, kWhite.with_alpha(0.1f));
    // Outer planets move more slowly: the rate is 1.6 for the first and about 0.47 for the fifth.
    // The random term spreads their starting angles.
    const float a = 1.6f * k.phase / (1 + 0.6f * fn) + kTau * k.rnd(n, 1);
    const Point planet{sun.x + r * std::cos(a), sun.y + r * std::sin(a)};
    const Rgba& colour = k.p[n % 3];
    k.glow(planet, 8, colour.with_alpha(0.4f));
    k.disc(planet, 2.5f + static_cast<float>(n % 3), colour);
  }
}

void ripple(const Cover& k) {
  const float q = 0.22f * k.phase;
  const Point a = k.at(0.78f, 0.55f), b = k.at(0.48f, 0.3f);
  for (int r = 0; r < 6; ++r) {
    const float t = frac(static_cast<float>(r) / 6 + q), radius = 2 + 0.42f * k.w * t;
    k.ring(a, radius, radius, 1.4f, k.pi(r).with_alpha(0.5f * (1 - t)));
  }
  for (int r = 0; r < 6; ++r) {
    // The second source runs 0.37 of a cycle ahead and takes the next palette colour, so the two
    // sets of rings don't pulse together.
    const float t = frac(static_cast<float>(r) / 6 + q + 0.37f), radius = 2 + 0.42f * k.w * t;
    k.ring(b, radius, radius, 1.4f, k.pi(r + 1).with_alpha(0.5f * (1 - t)));
  }
}

void equalizer(const Cover& k) {
  const float pitch = 0.6f * k.w / 30, floor_y = k.y0 + k.h - 4;
  for (uint32_t j = 0; j < 30; ++j) {
    const float fj = static_cast<float>(j);
    const float level = 0.12f + 0.62f * std::fabs(std::sin(6 * k.rnd(j, 2) + (1.4f + 2 * k.rnd(j, 1)) * k.phase));
    // Two blends joined in the middle: bars 0 to 14 go from colour 0 towards 1, and bar 15 is
    // exactly colour 1 before the rest move towards 2.
    const Rgba colour = j < 15 ? mix_rgb(k.p[0], k.p[1], fj / 15, 0.42f) : mix_rgb(k.p[1], k.p[2], (fj - 15) / 15, 0.42f);
    const float left = k.x0 + 0.38f * k.w + fj * pitch;
    k.box(left, floor_y - level * k.h, left + pitch - 2, floor_y, 1.5f, colour);
  }
}

void prism(const Cover& k) {
  const Point p = k.at(0.62f, 0.5f);
  k.stroke({k.x0 + 0.25f * k.w, p.y + 10}, p, 2, kWhite.with_alpha(0.6f));
  const Point tri[] = {{p.x, p.y - 22}, {p.x + 22, p.y + 18}, {p.x - 22, p.y + 18}};
  fill_polygon(k.c, tri, kWhite.with_alpha(0.08f));
  for (int j = 0; j < 6; ++j) {
    const float u = static_cast<float>(j) / 5;
    const float alpha = 0.5f + 0.3f * std::sin(2 * k.phase + static_cast<float>(j));
    // The six rays cross the palette in two halves, rescaling u to the 0 to 1 range in each. Ray 2
    // has u = 0.4 and blends 0.8 of the way to colour 1; ray 3 has 0.6 and blends 0.2 of the way
    // to colour 2.
    const Rgba colour = u < 0.5f ? mix_rgb(k.p[0], k.p[1], 2 * u, alpha) : mix_rgb(k.p[1], k.p[2], 2 * u - 1, alpha);
    k.stroke({p.x + 4, p.y}, {k.x0 + k.w + 10, k.y0 + (0.05f + 0.18f * static_cast<float>(j)) * k.h}, 3, colour);
  }
}

void bloom(const Cover& k) {
  const Point centre = k.at(0.8f, 0.5f);
  const float r0 = 0.02f * k.phase;
  k.glow(centre, 0.6f * k.h, k.p[1].with_alpha(0.3f));
  for (int n = 0; n < 2; ++n) {
    const float fn = static_cast<float>(n);
    const float spin = n == 0 ? r0 : -r0, half_length = 14 - 5 * fn, distance = 17 - 7 * fn;
    for (int m = 0; m < 10; ++m) {
      // Measured in turns, hence the factor kTau for the sine and cosine while the ellipse call
      // takes it as is. The inner ring spins the opposite way and starts 0.05 turns on, half a
      // petal's spacing.
      const float a = spin + 0.05f * fn + static_cast<float>(m) / 10;
      fill_rotated_ellipse(k.c, {centre.x + distance * std::cos(kTau * a), centre.y + distance * std::sin(kTau * a)},
                           half_length, 5, a, k.p[n].with_alpha(0.45f));
    }
  }
  k.disc(centre, 5, k.p[2]);
}

void cassette(const Cover& k) {
  const float left = k.x0 + 0.56f * k.w, top = k.y0 + 0.16f * k.h, bw = 0.38f * k.w, bh = 0.68f * k.h;
  const float reel_y = top + 0.6f * bh, s = 0.5f * k.phase;
  k.glow({left + 0.5f * bw, top + 0.5f * bh}, 0.8f * bw, k.p[1].with_alpha(0.2f));
  k.box(left, top, left + bw, top + bh, 8, {k.p[0].r * 0.4f, k.p[0].g * 0.4f, k.p[0].b * 0.4f, 0.95f});
  k.box_outline(left, top, left + bw, top + bh, 8, 1.4f, k.p[0].with_alpha(0.8f));
  k.box(left + 8, top + 6, left + bw - 8, top + 16, 3, k.p[2].with_alpha(0.7f));
  k.box(left + 0.22f * bw, reel_y - 9, left + 0.78f * bw, reel_y + 9, 9, kBlack.with_alpha(0.6f));
  for (float x : {left + 0.3f * bw, left + 0.7f * bw}) {
    k.ring({x, reel_y}, 7, 7, 1.4f, kWhite.with_alpha(0.8f));
    for (int spoke = 0; spoke < 3; ++spoke) {
      // s counts turns, so both reels rotate in step, half a turn per unit of phase.
      const float a = kTau * (s + static_cast<float>(spoke) / 3);
      k.stroke({x, reel_y}, {x + 6 * std::cos(a), reel_y + 6 * std::sin(a)}, 1.2f, kWhite.with_alpha(0.7f));
    }
  }
}

using DesignFn = void (*)(const Cover&);
// Indexed directly by the CoverDesign value, so the order here must match that enumeration. Too
// many entries fail to compile, but too few would leave null pointers at the end.
constexpr DesignFn kDesigns[kCoverDesignCount] = {
    aurora, rain,  waves,  sunset,  neon,   vinyl,  stars,     bokeh, synthwave, petals,
    dunes,  embers, moon,  fog,     confetti, stripes, orbit,  ripple, peaks,   equalizer,
    prism,  halftone, bloom, city,  cassette, lava,  snow,     brush,
};

}  // namespace

// Turns the hash into one of 97 starting moments from 0 to 29.76, small enough for float sines to
// stay precise. A hash of 100 leaves 3 and gives 0.93.
float cover_phase(uint32_t title_hash) { return static_cast<float>(title_hash % 97) * 0.31f; }

uint32_t cover_grain_count(float w, float h) { return specks_for_area(w, h, 45); }

// Sets no clip of its own, and several designs draw past the rectangle, so the caller has to clip.
// A rejected size or design draws nothing.
void draw_mood_cover(Canvas& canvas, CoverDesign design, const RectF& rect, const std::array<Rgba, 3>& palette,
                     float phase, uint32_t seed) {
  // The grid and skyline loops step through the rectangle; a size that is
  // not a number or beyond any screen would never let them end.
  if (!(std::isfinite(rect.x) && std::isfinite(rect.y) && rect.w <= 1e5f && rect.h <= 1e5f && rect.w >= 0 &&
        rect.h >= 0))
    return;
  const auto index = static_cast<size_t>(design);
  // A negative design value becomes a huge size_t and is caught by this same check.
  if (index >= std::size(kDesigns)) return;
  kDesigns[index](Cover{canvas, rect.x, rect.y, rect.w, rect.h, palette, phase, seed});
}

// Scales with the width so that corners keep their proportion: 18 at the design width, 9 at half
// of it.
float cover_corner_radius(float width) { return 18 * width / kCardDesignWidth; }

void paint_cover_layer(const std::optional<CoverSpec>& spec, Canvas& canvas) {
  // Returns before the layer is pushed, which keeps push_layer and pop_layer paired. Any exit
  // added further down would have to pop the layer first.
  if (!spec) return;
  const float w = spec->width, h = spec->height;
  const uint32_t hash = fnv1a32(spec->title);
  const std::array<Rgba, 3> p = card_palette(spec->palette);
  const float phase = cover_phase(hash);
  const RectF rect{0, 0, w, h};
  const float radius = cover_corner_radius(w);
  canvas.push_layer({rect, Geometry::rounded_rect(rect, radius, radius), 1});

  const GradientStop background[] = {{0, darken(p[0], 0.2f)}, {1, darken(p[1], 0.3f)}};
  fill_rect_gradient(canvas, rect, {0, 0}, {w, h}, background);
  fill_radial_glow(canvas, {0.82f * w, -0.1f * h}, 1.4f * h, p[1].with_alpha(0.26f));
  fill_radial_glow(canvas, {0.55f * w, 1.2f * h}, 1.2f * h, p[2].with_alpha(0.16f));
  draw_mood_cover(canvas, spec->design, rect, p, phase, hash);
  fill_vignette(canvas, rect, 0.5f);
  // Darkens the left side, from 0.68 at the edge through 0.36 at 0.425 of the width to nothing at
  // 0.85. It comes after the design so that it tones down the artwork too.
  const GradientStop left_shade[] = {{0, {0, 0, 0, 0.68f}}, {0.5f, {0, 0, 0, 0.36f}}, {1, {0, 0, 0, 0}}};
  fill_rect_gradient(canvas, rect, {0, 0}, {0.85f * w, 0}, left_shade);
  const GradientStop highlight[] = {{0, {1, 1, 1, 0.09f}}, {1, {1, 1, 1, 0}}};
  fill_rect_gradient(canvas, {0, 0, w, 0.55f * h}, {0, 0}, {0, 0.55f * h}, highlight);

  // The grain's specks, alternately light and dark, as one figure each of
  // two fills: a device that fills each shape with a call of its own (Wine's
  // software Direct2D) takes seconds over thousands of them.
  const uint32_t specks = cover_grain_count(w, h);
  Path grain[2];
  // With winding fill, specks of one shade that overlap stay solid; an alternating fill would
  // punch holes where they cross.
  for (Path& p : grain) p.fill_mode = FillMode::Winding;
  for (uint32_t i = 0; i < specks; ++i) {
    // The two different masks give x and y separate hash inputs; with the same one, the specks
    // would line up along the diagonal.
    const float x = card_hash_mix(hash ^ 0xA5A5u, i) * w, y = card_hash_mix(hash ^ 0x5A5Au, i) * h;
    grain[i % 2].begin({x, y}).lines_to({{x + 0.7f, y}, {x + 0.7f, y + 0.7f}, {x, y + 0.7f}}).end(true);
  }
  const Rgba light{1, 1, 1, 0.045f}, dark{0, 0, 0, 0.07f};
  if (specks > 0) canvas.fill_geometry(Geometry::from_path(std::move(grain[0])), light);
  // The second path has a figure only from two specks on, because speck 0 goes to the first path
  // and speck 1 to this one.
  if (specks > 1) canvas.fill_geometry(Geometry::from_path(std::move(grain[1])), dark);
  canvas.pop_layer();
}

}  // namespace velka
