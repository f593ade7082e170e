// The radio card's painter: cabinet and faceplate, screws, the dial window,
// the display, presets, speaker and sticker, model plate, knobs and serial
// number, in that order. Everything is drawn in the card's own frame, its
// top-left corner at the origin.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "cards/radio.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace velka {

namespace {

// One full turn in radians, for the direct calls to cos and sin. Angles handed to point_on_circle
// are in turns, so they don't use it.
constexpr float kTau = 2 * std::numbers::pi_v<float>;

constexpr Rgba kCream = rgb8(239, 228, 203);
constexpr Rgba kSignalRed = rgb8(255, 59, 43);
constexpr Rgba kAmber = rgb8(255, 181, 71);
constexpr Rgba kWarmWhite = rgb8(255, 244, 226);
constexpr Rgba kEyeGreen = rgb8(92, 255, 138);
constexpr Rgba kWhite{1, 1, 1, 1};

Rgba cream(float a) { return kCream.with_alpha(a); }

// One cabinet look. The grain colours are read only when `wood` is set, so the plastic entry
// leaves them empty; `body` holds the three colours for the gradient stops at 0, 0.45 and 1 across
// the card's diagonal.
struct Finish {
  bool wood;
  Rgba grain_a, grain_b;
  Rgba body[3];
};
// The order is that of radio_finish(): two woods, then cream plastic. The cabinet indexes this
// table with its result directly, so a new finish needs a change in both places.
const Finish kFinishes[] = {
    {true, rgb8(30, 15, 7), rgb8(176, 120, 74), {rgb8(122, 74, 43), rgb8(92, 52, 30), rgb8(62, 34, 19)}},
    {true, rgb8(58, 28, 8), rgb8(224, 164, 104), {rgb8(176, 114, 60), rgb8(138, 82, 40), rgb8(90, 50, 20)}},
    {false, {}, {}, {rgb8(232, 220, 194), rgb8(210, 196, 165), rgb8(185, 169, 138)}},
};

// Both strokes run on outlines grown outwards, and the radius grows by the same amount so the
// corners stay concentric with the window's. At 1.25 out, a centred stroke of 2.5 just touches the
// window's edge without covering its contents.
void draw_window_bezel(Canvas& c, const RectF& r, float radius) {
  c.draw_rounded_rect(r.inflated(1.25f), radius + 1.25f, radius + 1.25f, rgb8(10, 10, 10), 2.5f);
  c.draw_rounded_rect(r.inflated(2.5f), radius + 2.5f, radius + 2.5f, white(0.1f), 0.8f);
  round_line(c, {r.x + radius, r.bottom() + 2.3f}, {r.right() - radius, r.bottom() + 2.3f}, white(0.16f), 0.8f);
}

// Reflections over a finished window, so it is called after that window's contents. The glare is a
// slanted band from 52% to 74% of the width at the top, shifted left by 0.6 of the height at the
// bottom: 34.8 units for the dial's height of 58. The layer keeps it inside the rounded corners.
void draw_window_glass(Canvas& c, const RectF& r, float radius) {
  c.push_layer({r, Geometry::rounded_rect(r, radius, radius), 1});
  const Point glare[] = {{r.x + 0.52f * r.w, r.y},
                         {r.x + 0.74f * r.w, r.y},
                         {r.x + 0.74f * r.w - 0.6f * r.h, r.bottom()},
                         {r.x + 0.52f * r.w - 0.6f * r.h, r.bottom()}};
  fill_polygon(c, glare, white(0.045f));
  const GradientStop sheen[] = {{0, white(0.14f)}, {1, white(0)}};
  fill_rect_gradient(c, {r.x, r.y, r.w, 6}, {0, r.y}, {0, r.y + 6}, sheen);
  c.pop_layer();
}

// Holds references to the canvas, card data and tuning, so it must not outlive draw_radio_card's
// locals. The methods keep no state between them beyond what lands on the canvas, which makes
// their calling order the stacking order.
struct Radio {
  Canvas& c;
  const CardData& d;
  const RadioTuning& t;
  float W, H;

  // ---- cabinet and faceplate ----

  void cabinet() const {
    const Finish& f = kFinishes[radio_finish(d.seed)];
    const RectF card{0, 0, W, H};
    // Under the alternate fill rule the two inner rectangles become holes in the card's outline,
    // so the cabinet and faceplate never paint over the windows. They must stay equal to D in
    // dial() and V in display(), or a window and its hole would no longer line up.
    std::vector<Geometry> parts{Geometry::rounded_rect(card, 18, 18),
                                Geometry::rounded_rect({24, 16, W - 48, 58}, 6, 6),
                                Geometry::rounded_rect({16, 80, W - 208, 66}, 5, 5)};
    c.push_layer({card, Geometry::group(FillMode::Alternate, std::move(parts)), 1});
    const GradientStop body[] = {{0, f.body[0]}, {0.45f, f.body[1]}, {1, f.body[2]}};
    fill_rounded_rect_gradient(c, card, 18, {0, 0}, {W, H}, body);
    c.push_layer({card, Geometry::rounded_rect(card, 18, 18), 1});
    if (f.wood)
      wood(f);
    else
      plastic();
    c.pop_layer();
    const GradientStop top[] = {{0, white(0.22f)}, {1, white(0)}};
    fill_rect_gradient(c, {14, 0, W - 28, 3}, {0, 0}, {0, 3}, top);
    // Set in by half a unit, radius included, so that the stroke of width 1 stays within the
    // card's edge.
    c.draw_rounded_rect({0.5f, 0.5f, W - 1, H - 1}, 17.5f, 17.5f, black(0.5f), 1);
    faceplate();
    c.pop_layer();
  }

  // Eight wavering grain lines follow each side at depths from 0.6 to 7.4, filling the frame of 8
  // units that the faceplate leaves uncovered. The faceplate is painted afterwards and hides what
  // strays further inwards.
  void wood(const Finish& f) const {
    for (int j = 0; j < 8; ++j) {
      const float depth = 0.6f + static_cast<float>(j) * 6.8f / 7;
      const bool even = j % 2 == 0;
      const Rgba colour = even ? f.grain_a.with_alpha(0.45f) : f.grain_b.with_alpha(0.24f);
      const float width = even ? 0.9f : 0.5f;
      for (int side = 0; side < 4; ++side) {
        // Top and bottom get 17 points and the left and right sides 9, as the lines along the
        // card's width need more bends.
        const int count = side < 2 ? 17 : 9;
        std::vector<Point> pts;
        for (int k = 0; k < count; ++k) {
          // The step of 17 per line matches the largest point count, so no two lines on one side
          // share a hash input. For u from 0 to 1 the offset below is at most 1.1 units either
          // way.
          const float u = card_hash_mix(d.seed, static_cast<uint32_t>(101 * side + 17 * j + k));
          const float e = (u - 0.5f) * 2.2f;
          const float along = static_cast<float>(k) / static_cast<float>(count - 1);
          switch (side) {
            case 0:
              pts.push_back({W * along, depth + e});
              break;
            case 1:
              pts.push_back({W * along, H - depth + e});
              break;
            case 2:
              pts.push_back({depth + e, H * along});
              break;
            default:
              pts.push_back({W - depth + e, H * along});
          }
        }
        stroke_polyline(c, pts, colour, width, nullptr);
      }
    }
    // Cathedral marks: arched figure in the grain on the top and bottom rails.
    constexpr float kRoots[] = {1, 0.6708204f, 0.3464102f, 0};
    // kRoots holds the square roots of these values (the root of 0.45 is 0.6708), so using t along
    // the rail and its root across it traces a parabola. Its nose is at t = 0 and its open end at
    // t = 1; change both tables together.
    constexpr float kTs[] = {1, 0.45f, 0.12f, 0};
    for (uint32_t s = 0; s < 2; ++s)
      for (uint32_t i = 0; i < 2; ++i) {
        // The middle of the 8-unit frame. The taller arch reaches 2.6 to either side, from 1.4 to
        // 6.6 units off the card's edge.
        const float yc = s == 0 ? 4 : H - 4;
        // For a hash from 0 to 1 the first mark's nose falls between 0.2 and 0.4 of the width and
        // the second's between 0.65 and 0.85, which keeps the two noses on a rail apart.
        const float xc = W * (0.2f + 0.45f * static_cast<float>(i) + 0.2f * card_hash_mix(d.seed ^ 0xCA7u, 7 * s + i));
        const float sigma = card_hash_mix(d.seed ^ 0x3Du, 3 * i + s) > 0.5f ? 1.0f : -1.0f;
        // The length carries the direction in its sign: 46 to 76 units, opening to the left of the
        // nose when positive and to the right when negative.
        const float L = (46 + 30 * card_hash_mix(d.seed ^ 0x7Eu, 5 * s + i)) * sigma;
        for (auto [a, b] : {std::pair{2.6f, 0.7f}, std::pair{1.4f, 0.55f}}) {
          Point outer[8];
          for (int q = 0; q < 4; ++q) outer[q] = {xc - kTs[q] * L, yc - a * kRoots[q]};
          for (int q = 0; q < 4; ++q) outer[4 + q] = {xc - kTs[3 - q] * L, yc + a * kRoots[3 - q]};
          // The outer edge runs from one open end round the nose to the other, then the inner edge
          // is added backwards so the band closes without crossing itself. The inner points move
          // towards the open end and the centre line, so for b = 0.7 the band is 1.05 thick at the
          // nose and about 0.46 across at the ends of the larger arch.
          std::vector<Point> band(outer, outer + 8);
          for (int q = 7; q >= 0; --q)
            band.push_back({outer[q].x - sigma * 1.5f * b, outer[q].y + (yc - outer[q].y) * 0.25f * b});
          fill_polygon(c, band, rgb8(42, 20, 10, 0.35f));
        }
      }
    // Mitre joints, one per corner, with `dir` pointing into the card. They start near where the
    // card's corner of radius 18 crosses the diagonal (18 × 0.293 = 5.27) and end near the
    // faceplate's corner (8 + 10 × 0.293 = 10.93).
    const Point corners[][2] = {{{0, 0}, {1, 1}}, {{W, 0}, {-1, 1}}, {{0, H}, {1, -1}}, {{W, H}, {-1, -1}}};
    for (const auto& [p, dir] : corners) {
      const Point a{p.x + 5.22f * dir.x, p.y + 5.22f * dir.y}, b{p.x + 10.9f * dir.x, p.y + 10.9f * dir.y};
      round_line(c, a, b, black(0.6f), 0.9f);
      round_line(c, {a.x + 0.6f, a.y}, {b.x + 0.6f, b.y}, f.grain_b.with_alpha(0.4f), 0.5f);
    }
    round_line(c, {12, H - 1.8f}, {W - 12, H - 1.8f}, black(0.4f), 3);
  }

  void plastic() const {
    c.draw_rounded_rect({5, 5, W - 10, H - 10}, 13, 13, white(0.35f), 1);
    c.draw_rounded_rect({3.8f, 3.8f, W - 7.6f, H - 7.6f}, 14.2f, 14.2f, black(0.12f), 0.8f);
    fill_radial_glow(c, {0.25f * W, 0}, 0.4f * W, white(0.3f));
  }

  void faceplate() const {
    const RectF P{8, 8, W - 16, H - 16};
    // A dark rim 1.5 units wider than the plate on every side, so it has to go down before the
    // plate itself.
    c.fill_rounded_rect(P.inflated(1.5f), 11.5f, 11.5f, black(0.7f));
    const GradientStop panel[] = {{0, rgb8(52, 50, 47)}, {1, rgb8(27, 26, 25)}};
    fill_rounded_rect_gradient(c, P, 10, {8, 8}, {8, H - 8}, panel);
    c.push_layer({P, Geometry::rounded_rect(P, 10, 10), 1});
    // One brushed streak per 1.8 units of plate height: a card 200 high gives 184 / 1.8, cut to
    // 102. The lower bound of 0 covers cards of less than 16.
    const int lines = std::max(0, static_cast<int>((H - 16) / 1.8f));
    for (int i = 0; i < lines; ++i) {
      const auto ui = static_cast<uint32_t>(i);
      // The shift of up to 0.8 is smaller than the 1.8 spacing, so neighbouring streaks keep their
      // order and stay at least 1 unit apart. Each property mixes a different constant into the
      // seed, so position, strength and tone don't follow one another.
      const float y = 8 + 1.8f * static_cast<float>(i) + 0.8f * card_hash_mix(d.seed ^ 0xB0u, ui);
      const float a = 0.015f + 0.05f * card_hash_mix(d.seed ^ 0x77u, ui);
      const bool light = card_hash_mix(d.seed ^ 0x13u, ui) > 0.5f;
      round_line(c, {8, y}, {W - 8, y}, light ? white(a) : black(2 * a), 0.5f);
    }
    fill_radial_glow(c, {8 + 0.3f * (W - 16), 8 - 0.2f * (H - 16)}, 0.55f * (W - 16), white(0.07f));
    c.pop_layer();
    round_line(c, {18, 8.6f}, {W - 18, 8.6f}, white(0.22f), 0.8f);
    round_line(c, {18, H - 8.6f}, {W - 18, H - 8.6f}, black(0.6f), 0.8f);
  }

  void screws() const {
    // Halfway across the strips between the faceplate's edge at 8 and the dial window's at 24, and
    // the same on the right.
    const Point at[] = {{16, 45}, {W - 16, 45}};
    for (uint32_t i = 0; i < 2; ++i) {
      const Point p = at[i];
      c.fill_ellipse(p, 3.4f, 3.4f, black(0.6f));
      const GradientStop head[] = {{0, rgb8(201, 199, 194)}, {1, rgb8(94, 92, 88)}};
      fill_rounded_rect_gradient(c, {p.x - 3, p.y - 3, 6, 6}, 3, {p.x - 3, p.y - 3}, {p.x + 3, p.y + 3}, head);
      // Each screw is turned by its own angle from the seed. The two lines of the cross use (co,
      // si) and (si, -co), which are at right angles whatever the angle is.
      const float a = kTau * card_hash_mix(d.seed ^ 0x5Cu, i);
      const float co = std::cos(a), si = std::sin(a);
      round_line(c, {p.x - 2 * co, p.y - 2 * si}, {p.x + 2 * co, p.y + 2 * si}, black(0.7f), 0.9f);
      round_line(c, {p.x + 2 * si, p.y - 2 * co}, {p.x - 2 * si, p.y + 2 * co}, black(0.7f), 0.9f);
    }
  }

  // ---- dial window ----

  void dial() const {
    // The same rectangle as the upper hole cut in cabinet().
    const RectF D{24, 16, W - 48, 58};
    draw_window_bezel(c, D, 6);
    {
      const RectF chrome{20.8f, 12.8f, W - 41.6f, 64.4f};
      const GradientStop frame[] = {{0, rgb8(216, 216, 212)}, {0.5f, rgb8(154, 154, 150)}, {1, rgb8(106, 106, 102)}};
      // If the stops can't be made, only the chrome frame is left out and the rest of the dial is
      // still drawn.
      auto stops = make_gradient_stops(frame);
      if (stops)
        c.draw_rounded_rect(chrome, 9.2f, 9.2f, Brush::linear({20.8f, 12.8f}, {20.8f, 77.2f}, std::move(*stops)), 1);
    }
    // The window is a hole in the cabinet, so this darkens whatever already lies beneath the card
    // instead of covering it.
    c.fill_rounded_rect(D, 6, 6, black(0.32f));
    c.push_layer({D, Geometry::rounded_rect(D, 6, 6), 1});
    const GradientStop floor[] = {{0, black(0.3f)}, {0.55f, black(0.05f)}, {1, t.tint.with_alpha(0.12f)}};
    fill_rect_gradient(c, D, {0, 16}, {0, 74}, floor);
    // Three lamps centred at y = 84, ten units below the window's lower edge, so only their upper
    // light shows. The layer above keeps the glow from spilling onto the faceplate.
    for (float k : {0.2f, 0.5f, 0.8f}) fill_radial_glow(c, {24 + k * (W - 48), 84}, 64, t.tint.with_alpha(0.22f));
    const GradientStop shade[] = {{0, black(0)}, {0.35f, black(0.22f)}, {1, black(0.1f)}};
    fill_rect_gradient(c, {24, 56, W - 48, 18}, {0, 56}, {0, 74}, shade);
    c.pop_layer();

    c.draw_rounded_rect({31, 19, 19, 11}, 2, 2, cream(0.8f), 0.8f);
    draw_text_box(c, "FM", {31, 19, 19, 11}, bahn(9, 3), kCream, TextAlign::Centre);

    Rgba stereo = cream(0.5f);
    // The lamp follows `lit`, not `playing`: with a paused song the needle and the red station
    // mark remain while this goes dark.
    if (t.lit) {
      fill_radial_glow(c, {59, 24.5f}, 9, kSignalRed.with_alpha(0.6f));
      c.fill_ellipse({59, 24.5f}, 2.4f, 2.4f, rgb8(255, 106, 80));
      c.fill_ellipse({58.4f, 23.8f}, 0.8f, 0.8f, white(0.8f));
      stereo = rgb8(255, 140, 112);
    } else {
      c.fill_ellipse({59, 24.5f}, 2.4f, 2.4f, rgb8(74, 26, 20));
      c.draw_ellipse({59, 24.5f}, 2.4f, 2.4f, black(0.6f), 0.6f);
    }
    draw_spaced_text(c, "STEREO", 65, 20, bahn(9, 2), stereo, 0.8f);

    const std::string summary = radio_summary(d.songs);
    // The measured width leaves out letter spacing, so the 0.8 passed to draw_spaced_text is added
    // once per character. It counts characters and not bytes because "·" takes two bytes in UTF-8:
    // "12 STATIONS · 3 ARTISTS" has 23 characters and gains 18.4 units. The other spaced texts
    // here are measured the same way.
    const float sw = c.measure_text(summary, bahn(9, 2)) + 0.8f * static_cast<float>(char_count(summary));
    draw_spaced_text(c, summary, 24 + (W - 48 - sw) / 2, 20, bahn(9, 2), cream(0.62f), 0.8f);

    eye();

    const float xL = 48, xR = W - 58;
    round_line(c, {xL - 6, 51}, {xR + 6, 51}, cream(0.5f), 0.8f);
    // Forty-one ticks half a megahertz apart, from 88 to 108. Every fourth is long and numbered,
    // the other even ones mark whole megahertz, and odd ones are short: tick 8 is labelled 92,
    // tick 6 marks 91 and tick 5 marks 90.5.
    for (int tick = 0; tick <= 40; ++tick) {
      const float f = 88 + 0.5f * static_cast<float>(tick);
      const float x = radio_dial_x(W, f);
      const bool major = tick % 4 == 0, even = tick % 2 == 0;
      const float length = major ? 7 : even ? 4.5f : 2.5f;
      const float a = major ? 0.95f : even ? 0.7f : 0.5f;
      const float width = major ? 1.1f : even ? 0.8f : 0.7f;
      round_line(c, {x, 51 - length}, {x, 51}, cream(a), width);
      if (major)
        draw_text_box(c, std::to_string(88 + tick / 2), {x - 12, 31, 24, 12}, bahn(10.5f, 1), kCream,
                      TextAlign::Centre);
    }
    draw_text_box(c, "MHz", {W - 48, 31.5f, 24, 12}, bahn(9, 2), cream(0.75f));

    // Songs before the playing one take the light palette colour, the playing one is red and later
    // ones stay dim, so the row also shows progress through the playlist. With nothing playing
    // they are all dim.
    for (size_t i = 0; i < t.stations.size(); ++i) {
      // Half of the mark's width of 1.8 is taken off to centre it on its frequency.
      const float x = radio_dial_x(W, t.stations[i]) - 0.9f;
      Rgba colour = cream(0.45f);
      if (t.playing && i == *t.playing)
        colour = kSignalRed;
      else if (t.playing && i < *t.playing)
        colour = t.light;
      c.fill_rounded_rect({x, 53, 1.8f, 4.5f}, 0.6f, 0.6f, colour);
    }

    for (const RadioStationLabel& label : radio_station_labels(c, W, d, t)) {
      // Each label is drawn twice, the dark copy first and slightly lower right, to keep it
      // legible over the lamp glow.
      const TextStyle style = bahn(9, label.playing ? 2 : 1);
      draw_text_box(c, label.text, {label.x + 0.6f, 59.8f, label.width + 1, 11}, style,
                    black(label.playing ? 0.7f : 0.55f));
      draw_text_box(c, label.text, {label.x, 59, label.width + 1, 11}, style,
                    label.playing ? kWarmWhite : cream(0.72f));
    }

    round_line(c, {28, 33.2f}, {W - 28, 33.2f}, cream(0.2f), 0.5f);
    const float xn = radio_needle_x(W, t);
    // The needle's glow has a radius of 22 and can reach past the window when the needle stands
    // near an end, so it is clipped. The needle comes after the labels and marks to lie over them,
    // and the glass goes over it all.
    c.push_layer({D, Geometry::rounded_rect(D, 6, 6), 1});
    fill_radial_glow(c, {xn, 16 + 0.55f * 58}, 22, kSignalRed.with_alpha(t.lit ? 0.4f : 0.22f));
    c.pop_layer();
    round_line(c, {xn + 1.2f, 35.5f}, {xn + 1.2f, 72}, black(0.45f), 1.6f);
    round_line(c, {xn, 33.5f}, {xn, 71}, kSignalRed, 1.6f);
    round_line(c, {xn - 0.2f, 33.5f}, {xn - 0.2f, 71}, white(0.35f), 0.5f);
    c.fill_rounded_rect({xn - 2.5f, 31.5f, 5, 3.5f}, 1, 1, rgb8(26, 26, 26));
    draw_window_glass(c, D, 6);
  }

  void eye() const {
    const Point E{W - 39, 25};
    c.fill_ellipse(E, 7.8f, 7.8f, rgb8(10, 10, 10));
    c.draw_ellipse(E, 7.8f, 7.8f, cream(0.3f), 0.6f);
    c.fill_ellipse(E, 6.5f, 6.5f, rgb8(11, 26, 16));
    // An energy of 0 still has a level and so lights the eye; only a missing energy takes the
    // other branch, which shows a faint ring and no fan.
    if (const auto level = radio_energy_level(d.energy)) {
      fill_radial_glow(c, E, 9.5f, kEyeGreen.with_alpha(0.16f));
      std::vector<GradientStop> fan{{0, kEyeGreen.with_alpha(0.12f)},
                                    {0.5f, kEyeGreen.with_alpha(0.42f)},
                                    {0.85f, kEyeGreen.with_alpha(0.85f)},
                                    {1, {0.5525491f, 1, 0.6788236f, 0.95f}}};
      c.fill_ellipse(E, 6, 6, Brush::radial(E, 6, 6, std::move(fan)));
      const float f = radio_eye_shadow_turns(*level);
      // The wedge narrows from 0.2 turns at level 1 to nothing at level 5. The small threshold
      // skips it there, even if rounding leaves a sliver, so the fan forms a full circle without
      // edge lines.
      if (f > 0.01f) {
        // A polygon of the centre and 13 points along an arc centred on turn 0. Its radius of 6.2
        // goes a little past the fan's 6 so that no green rim is left outside the shadow, yet
        // stays inside the dark disc of 6.5.
        std::vector<Point> wedge{E};
        for (int i = 0; i <= 12; ++i)
          wedge.push_back(point_on_circle(E, 6.2f, static_cast<float>(i) * f / 12 - f / 2));
        fill_polygon(c, wedge, rgb8(11, 26, 16));
        for (float edge : {f / 2, -f / 2})
          round_line(c, point_on_circle(E, 2, edge), point_on_circle(E, 5.9f, edge), {0.6164706f, 1, 0.7247059f, 1},
                     0.8f);
      }
      c.fill_ellipse(E, 1.7f, 1.7f, rgb8(43, 44, 40));
      c.draw_ellipse(E, 1.7f, 1.7f, white(0.25f), 0.5f);
    } else {
      c.draw_ellipse(E, 4.9f, 4.9f, kEyeGreen.with_alpha(0.25f), 0.8f);
    }
    draw_arc(c, E, 7.1f, 0.6f, 0.8f, 0.95f, white(0.4f));
    // The 4.8 is the letter spacing of 0.8 for the six letters. Subtracting the whole width
    // right-aligns the word 11 units left of the eye's centre.
    const float w = c.measure_text("SIGNAL", bahn(9, 2)) + 4.8f;
    draw_spaced_text(c, "SIGNAL", E.x - 11 - w, 20, bahn(9, 2), cream(0.62f), 0.8f);
  }

  // ---- display window ----

  void display() const {
    const RectF V{16, 80, W - 208, 66};
    // The right limit for text, 9 units inside the window's edge at W - 192, matching the left
    // margin from 16 to 25.
    const float R = W - 201;
    draw_window_bezel(c, V, 5);
    c.push_layer({V, Geometry::rounded_rect(V, 5, 5), 1});
    const GradientStop depth[] = {{0, black(0.05f)}, {0.45f, black(0.12f)}, {1, black(0.45f)}};
    fill_rect_gradient(c, V, {0, 80}, {0, 146}, depth);
    const Rgba& p0 = d.palette[0];
    const GradientStop wash[] = {{0, mix(p0, kWhite, 0.4f).with_alpha(0.16f)}, {1, p0.with_alpha(0)}};
    fill_rect_gradient(c, V, {0, 80}, {0, 119.6f}, wash);
    fill_radial_glow(c, {16 + 0.75f * (W - 208), 99.8f}, 0.45f * (W - 208), mix(p0, kWhite, 0.3f).with_alpha(0.12f));
    // Faint dark lines every two units, 33 in all, drawn before any text so that they don't cut
    // through the letters.
    for (float y = 81; y < 146; y += 2) round_line(c, {16, y}, {W - 192, y}, black(0.12f), 0.5f);
    c.pop_layer();

    const std::string date = card_upper(format_time("%a %d %b", card_local_time(d.made_at)));
    const float wd = c.measure_text(date, bahn(9.5f, 2)) + 0.6f * static_cast<float>(char_count(date));
    draw_spaced_text(c, date, R - wd, 84.75f, bahn(9.5f, 2), cream(0.78f), 0.6f);

    // The whole band stands in when no song is playing.
    std::string frequency = "88–108 MHz";
    if (t.playing) {
      char text[32];
      // `playing` is kept below the song count and there is one station per song, so this index
      // and the one into `songs` further down are both in range.
      std::snprintf(text, sizeof text, "%.1f MHz", static_cast<double>(t.stations[*t.playing]));
      frequency = text;
    }
    const float wf = draw_spaced_text(c, frequency, 25, 84.75f, bahn(9.5f, 2), kAmber, 0.6f);
    const float a = 25 + wf + 4;
    // What is left for the artist: the date's left edge less a gap of 8, minus the 6 units the dot
    // takes. With R = 219, a date 60 wide and a = 89 that gives 151 - 95 = 56. At 16 or less the
    // dot goes too, so it never stands alone.
    const float room = (R - wd - 8) - (a + 6);
    if (room > 16) {
      c.fill_ellipse({a + 1.5f, 89.8f}, 1, 1, cream(0.6f));
      const std::string artist = t.playing ? card_upper(d.songs[*t.playing].singer) : std::string("TUNE IN");
      draw_spaced_text(c, fit_radio_label(c, artist, bahn(9.5f, 2), 0.6f, room), a + 6, 84.75f, bahn(9.5f, 2),
                       cream(0.88f), 0.6f);
    }

    // Equal to R - 25, so the title box spans the same margins as the line above it.
    const float bw = W - 226;
    const RectF T{25, 95, bw, 34};
    const RadioTitleFit fit = fit_radio_title(c, d.title, bw);
    if (fit.form == RadioTitleFit::Form::TwoLines) {
      // The fit measured the two-line form in wrap_width, so the layout has to wrap in that same
      // width to break where it did. If no layout can be made, the title is skipped and the rest
      // of the window goes on.
      auto layout = c.make_text_layout(fit.text, bahn(fit.size, 2), TextAlign::Leading, fit.wrap_width, 34, true);
      if (layout) {
        (*layout)->set_uniform_line_spacing(1.07f * fit.size, 0.86f * fit.size);
        // Read after the line spacing is set, because the spacing changes the height being centred
        // in the 34-unit box. Without metrics the height counts as 0 and the text starts at the
        // box's middle, y = 112.
        const auto m = (*layout)->metrics();
        const float yt = 95 + (34 - (m ? m->height : 0)) / 2;
        c.draw_text_layout({25.8f, yt + 1}, **layout, black(0.6f));
        c.draw_text_layout({25, yt}, **layout, kWarmWhite);
      }
    } else {
      draw_text_box(c, fit.text, {T.x + 0.8f, T.y + 1, T.w, T.h}, bahn(fit.size, 2), black(0.6f));
      draw_text_box(c, fit.text, T, bahn(fit.size, 2), kWarmWhite);
    }
    // The badge and the letters below it share the title's row, so they are considered only when
    // the title fits whole on one line.
    if (fit.form == RadioTitleFit::Form::OneLine) {
      const std::string pty = "PTY · " + std::string(radio_programme_word(d.energy));
      const float pw = c.measure_text(pty, bahn(9, 2)) + 0.6f * static_cast<float>(char_count(pty)) + 6;
      const std::string call = "W" + name_initials(d.title);
      const float cw = c.measure_text(call, bahn(10, 2)) + 1.2f * static_cast<float>(char_count(call));
      // Both are right-aligned, so the wider one decides, and they appear together or not at all.
      // In a box 194 wide, a title of 100 with 70 beside it needs 186 and passes; with 80 it needs
      // 196 and both are left out.
      if (std::max(pw, cw) + fit.width + 16 <= bw) {
        c.draw_rounded_rect({R - pw, 98, pw, 12}, 2, 2, cream(0.5f), 0.7f);
        draw_spaced_text(c, pty, R - pw + 3, 99.5f, bahn(9, 2), cream(0.7f), 0.6f);
        draw_spaced_text(c, call, R - cw, 115, bahn(10, 2), cream(0.6f), 1.2f);
      }
    }
    draw_dashed_line(c, {25, 130}, {R, 130}, 1.5f, 2, cream(0.25f), 0.6f);
    draw_window_glass(c, V, 5);

    // The middle of the strip from 150 down to H - 16, outside the display's glass. A card 200
    // high gives 167; the minimum strip of 14 keeps the line at 157 or lower on short cards.
    const float cy = 150 + std::max(H - 166, 14.0f) / 2;
    const Rgba& sc = d.status_colour;
    fill_radial_glow(c, {20, cy}, 8, sc.with_alpha(0.45f));
    c.fill_ellipse({20, cy}, 2.6f, 2.6f, sc);
    c.fill_ellipse({19.4f, cy - 0.7f}, 0.8f, 0.8f, white(0.7f));
    // The status is the program's own sentence: smaller, or on two lines
    // about the lamp, rather than cut.
    const SpacedSentence status = fit_spaced_sentence(c, d.status, bahn(11.5f, 2), 0.3f, W - 220);
    const float s = status.style.size(), pitch = 1.15f * s;
    // The top of the first line, chosen so the whole block is centred on the lamp. Two lines at
    // size 10 have a pitch of 11.5, start at cy - 10.75 and cy + 0.75, and so end at cy + 10.75.
    float y = cy - pitch * static_cast<float>(status.lines.size() - 1) / 2 - s / 2;
    for (const std::string& line : status.lines) {
      draw_spaced_text(c, line, 28, y, status.style, mix(sc, kCream, 0.25f).with_alpha(1), 0.3f);
      y += pitch;
    }
  }

  // ---- controls ----

  void presets() const {
    round_line(c, {W - 187, 79}, {W - 187, H - 14}, black(0.7f), 0.8f);
    round_line(c, {W - 186.1f, 79}, {W - 186.1f, H - 14}, white(0.09f), 0.6f);
    const std::optional<int> selected = radio_preset(t, d.songs.size());
    c.fill_rounded_rect({W - 184, 78, 170, 24}, 4, 4, rgb8(11, 11, 11));
    round_line(c, {W - 180, 101.8f}, {W - 18, 101.8f}, white(0.12f), 0.8f);
    // Six keys with gaps of 3 make 6 × 25.16667 + 15 = 166, which leaves 2 units free at either
    // end of the 170-wide tray. The step of 28.16667 below is this width plus the gap, so the two
    // change together.
    constexpr float bw = 25.16667f;
    for (int i = 0; i < 6; ++i) {
      const float bx = W - 182 + 28.16667f * static_cast<float>(i);
      // With no selection every key is drawn raised.
      const bool pressed = selected && *selected == i;
      float top = 80, height = 18.5f;
      Rgba digit = rgb8(59, 50, 38);
      if (!pressed) {
        c.fill_rounded_rect({bx, 81.5f, bw, 18.5f}, 2.5f, 2.5f, rgb8(142, 131, 111));
        const GradientStop face[] = {{0, rgb8(246, 239, 224)}, {1, rgb8(216, 205, 182)}};
        fill_rounded_rect_gradient(c, {bx, 80, bw, 18.5f}, 2.5f, {0, 80}, {0, 98.5f}, face);
        round_line(c, {bx + 2, 80.6f}, {bx + bw - 2, 80.6f}, white(0.9f), 0.8f);
        c.fill_ellipse({bx + 5.5f, 89.25f}, 1.6f, 1.6f, rgb8(110, 98, 82));
      } else {
        // A pressed key sits 2 units lower and has no skirt beneath it, but its lower edge stays
        // at 100 like the raised keys' skirts. The digit's box follows `top` and `height`, so the
        // number moves down with the key.
        top = 82;
        height = 18;
        const GradientStop face[] = {{0, rgb8(207, 196, 174)}, {1, rgb8(179, 167, 143)}};
        fill_rounded_rect_gradient(c, {bx, 82, bw, 18}, 2.5f, {0, 82}, {0, 100}, face);
        round_line(c, {bx + 2, 82.7f}, {bx + bw - 2, 82.7f}, black(0.35f), 1.2f);
        fill_radial_glow(c, {bx + 5.5f, 91}, 7, kAmber.with_alpha(0.7f));
        c.fill_ellipse({bx + 5.5f, 91}, 1.8f, 1.8f, rgb8(255, 199, 102));
        digit = rgb8(163, 36, 26);
      }
      draw_text_box(c, std::to_string(i + 1), {bx + 8, top, bw - 9, height}, bahn(11, 3), digit, TextAlign::Centre);
    }
  }

  // Painted back to front: cloth and cone first, then a metal plate pierced with holes through
  // which they show. `sh` must be the height that sticker() gets, since it decides which holes are
  // left out.
  void speaker(float sh) const {
    const float sy = 106, shh = H - 122;
    const RectF S{W - 182, sy, 68, shh};
    // The height is held at 0 or more for cards too short to leave room for a speaker.
    c.fill_rounded_rect({S.x - 1.5f, S.y - 1.5f, S.w + 3, std::max(S.h + 3, 0.0f)}, 5.5f, 5.5f, rgb8(11, 11, 11));
    c.push_layer({S, Geometry::rounded_rect(S, 4, 4), 1});
    c.fill_rounded_rect(S, 4, 4, rgb8(42, 33, 25));
    // Bounded by the speaker's size, not by anything in the playlist. One
    // path for each direction of the weave, so that where the two cross
    // the cloth is as dark as two threads.
    std::vector<Point> falling, rising;
    // Threads run at 45 degrees, moving `shh` sideways over the full height, so they start that
    // far left of the speaker to cover its corners too. A card 202 high has shh = 80, giving about
    // 124 threads each way.
    for (float tt = -shh; tt < 68; tt += 1.2f) {
      falling.insert(falling.end(), {{S.x + tt, sy}, {S.x + tt + shh, H - 16}});
      rising.insert(rising.end(), {{S.x + tt, H - 16}, {S.x + tt + shh, sy}});
    }
    for (const auto* threads : {&falling, &rising}) round_lines(c, *threads, rgb8(74, 59, 44, 0.5f), 0.5f);
    const Point cone{W - 148, sy + 0.55f * shh};
    fill_radial_glow(c, cone, 30.6f, black(0.35f));
    c.draw_ellipse(cone, 24.48f, 24.48f, black(0.3f), 1.2f);
    c.pop_layer();

    // The holes are discs, rounded squares whose radius is half their side. In one group with the
    // plate's outline, the alternate fill rule cuts them out of the clip, so the metal gradient
    // leaves the cloth visible there.
    std::vector<Geometry> plate{Geometry::rounded_rect(S, 4, 4)};
    for (const Point& h : radio_speaker_holes(W, H, sh))
      plate.push_back(Geometry::rounded_rect({h.x - 1.15f, h.y - 1.15f, 2.3f, 2.3f}, 1.15f, 1.15f));
    c.push_layer({S, Geometry::group(FillMode::Alternate, std::move(plate)), 1});
    const GradientStop metal[] = {{0, rgb8(85, 82, 76)}, {1, rgb8(44, 42, 39)}};
    fill_rect_gradient(c, S, {0, sy}, {0, H - 16}, metal);
    fill_radial_glow(c, {W - 161.6f, sy}, 54.4f, white(0.1f));
    c.pop_layer();
    c.draw_rounded_rect(S, 4, 4, white(0.1f), 0.8f);
  }

  void sticker(float sh) const {
    // Tilts all that follows in this method about the sticker's centre, which is midway between
    // its outer edges at W - 187 and W - 112.5.
    Turned turned(c, -0.012f, {W - 149.75f, 112 + sh / 2});
    // Down the right edge and back up the left, so the polygon doesn't cross itself. Alternate
    // points are set in by 1.6 on the right and 1.4 on the left, which gives the sides their
    // ragged look.
    std::vector<Point> outline;
    for (int i = 0; i <= 6; ++i)
      outline.push_back({W - 112.5f - (i % 2 ? 1.6f : 0.0f), 112 + sh * static_cast<float>(i) / 6});
    for (int i = 6; i >= 0; --i)
      outline.push_back({W - 187 + (i % 2 ? 0.0f : 1.4f), 112 + sh * static_cast<float>(i) / 6});
    std::vector<Point> shadow = outline;
    for (Point& p : shadow) p = {p.x + 0.6f, p.y + 1.2f};
    fill_polygon(c, shadow, black(0.45f));
    fill_polygon(c, outline, rgb8(232, 221, 186));
    const GradientStop shading[] = {{0, white(0.25f)}, {1, rgb8(138, 122, 80, 0.2f)}};
    // About as wide as the paper between its deepest notches, so the shading doesn't spill over
    // the ragged sides.
    fill_rect_gradient(c, {W - 185.5f, 112, 71.5f, sh}, {0, 112}, {0, 112 + sh}, shading);
    // Without a fitting caption the sticker stays blank. Otherwise the text is centred with a
    // margin of 1 above and below: a height of 18 on a sticker of 24 starts at 113 + 2 = 115.
    if (auto caption = fit_radio_caption(c, d.request_label, sh))
      c.draw_text_layout({W - 183, 113 + (sh - 2 - caption->height) / 2}, *caption->layout, rgb8(35, 48, 79));
  }

  void model_plate() const {
    const RectF M{W - 179, H - 32, 62, 13};
    c.fill_rounded_rect({M.x, M.y + 1.2f, M.w, M.h}, 2.5f, 2.5f, black(0.6f));
    const GradientStop chrome[] = {
        {0, rgb8(242, 242, 240)}, {0.45f, rgb8(185, 184, 180)}, {0.55f, rgb8(164, 163, 159)}, {1, rgb8(218, 218, 214)}};
    fill_rounded_rect_gradient(c, M, 2.5f, {0, H - 32}, {0, H - 19}, chrome);
    c.draw_rounded_rect(M, 2.5f, 2.5f, black(0.35f), 0.6f);
    for (Point r : {Point{W - 175.8f, H - 25.5f}, Point{W - 120.2f, H - 25.5f}}) {
      c.fill_ellipse(r, 1.3f, 1.3f, rgb8(108, 107, 103));
      c.fill_ellipse({r.x - 0.3f, r.y - 0.4f}, 0.5f, 0.5f, white(0.8f));
    }
    const float a = c.measure_text("VELKA", bahn(10, 3)), b = c.measure_text("FM-15", bahn(10, 0));
    // Centres both words and the gap of 3 between them as one group in the plate's 62 units:
    // widths of 30 and 26 leave 3 over, so the text starts 1.5 in.
    const float x0 = W - 179 + (62 - a - b - 3) / 2;
    draw_text_box(c, "VELKA", {x0, H - 32, a + 1, 13}, bahn(10, 3), rgb8(30, 30, 30));
    draw_text_box(c, "FM-15", {x0 + a + 3, H - 32, b + 1, 13}, bahn(10, 0), rgb8(176, 40, 28));
  }

  // `value` is the pointer's angle in turns, 0 pointing straight up and positive clockwise. The
  // printed scale covers -0.375 to 0.375, three quarters of a turn with the gap at the bottom; the
  // value isn't clamped to it here.
  void knob(Point k, float value, std::string_view label) const {
    draw_arc(c, k, 22.5f, 0.6f, -0.375f, 0.375f, cream(0.3f));
    // Eleven marks 0.075 turns apart. Marks 0, 5 and 10 are longer: the two ends and the top.
    for (int i = 0; i <= 10; ++i) {
      const float a = 0.075f * static_cast<float>(i) - 0.375f;
      const bool major = i % 5 == 0;
      round_line(c, point_on_circle(k, major ? 18.8f : 20, a), point_on_circle(k, 22.5f, a), cream(0.55f),
                 major ? 1 : 0.8f);
    }
    // The caption also picks the end marks: exactly "VOLUME" gets the numbers 0 and 10, anything
    // else gets arrowheads. The numbers are centred 27 units from the knob's centre on the
    // diagonals (27 × 0.7071 = 19.09), in line with the scale's ends.
    if (label == "VOLUME") {
      draw_text_box(c, "0", {k.x - 27.09188f, k.y + 13.09188f, 16, 12}, bahn(9, 2), cream(0.6f), TextAlign::Centre);
      draw_text_box(c, "10", {k.x + 11.09188f, k.y + 13.09188f, 16, 12}, bahn(9, 2), cream(0.6f), TextAlign::Centre);
    } else {
      // `s` mirrors the triangle, so each tip points away from the knob.
      for (float s : {-1.0f, 1.0f}) {
        const Point tri[] = {{k.x + s * 21.69188f, k.y + 19.09188f},
                             {k.x + s * 17.29188f, k.y + 16.49188f},
                             {k.x + s * 17.29188f, k.y + 21.69188f}};
        fill_polygon(c, tri, cream(0.6f));
      }
    }
    fill_radial_glow(c, {k.x + 1.5f, k.y + 3}, 24.65f, black(0.7f));
    c.fill_ellipse(k, 17, 17, rgb8(21, 21, 21));
    // The rim's 48 ridges alternate between dark and light. The light ones vary with the angle as
    // if lit from the upper left: the 5.4977875 is 0.875 turns in radians, so ridge 42 is the
    // brightest at 0.28 and ridge 18, opposite it, the faintest at 0.08.
    for (int i = 0; i < 48; ++i) {
      const float a = static_cast<float>(i) / 48;
      Rgba colour = black(0.6f);
      if (i % 2 == 0) {
        const float tt = std::clamp(0.5f - 0.5f * std::cos(kTau * a - 5.4977875f), 0.0f, 1.0f);
        colour = white(0.08f + 0.2f * (1 - tt));
      }
      round_line(c, point_on_circle(k, 14.4f, a), point_on_circle(k, 16.7f, a), colour, 0.9f);
    }
    const GradientStop cap[] = {{0, rgb8(230, 230, 227)}, {0.5f, rgb8(156, 155, 151)}, {1, rgb8(85, 84, 79)}};
    fill_rounded_rect_gradient(c, {k.x - 13.8f, k.y - 13.8f, 27.6f, 27.6f}, 13.8f, {k.x - 13.8f, k.y - 13.8f},
                               {k.x + 13.8f, k.y + 13.8f}, cap);
    c.draw_ellipse(k, 4.83f, 4.83f, white(0.1f), 0.6f);
    c.draw_ellipse(k, 7.59f, 7.59f, black(0.08f), 0.6f);
    c.draw_ellipse(k, 10.35f, 10.35f, white(0.1f), 0.6f);
    c.draw_ellipse(k, 12.696f, 12.696f, white(0.12f), 0.6f);
    fill_radial_glow(c, {k.x - 4.83f, k.y - 5.52f}, 9.66f, white(0.35f));
    c.draw_ellipse(k, 13.8f, 13.8f, black(0.45f), 0.8f);
    // Drawn over the cap's rings and highlight, from near the hub almost to the edge of the 13.8
    // radius cap.
    round_line(c, point_on_circle(k, 3.45f, value), point_on_circle(k, 12.144f, value), rgb8(192, 40, 28), 2);
    c.fill_ellipse(k, 1.4f, 1.4f, black(0.35f));
    const float w = c.measure_text(label, bahn(9, 2)) + 0.9f * static_cast<float>(char_count(label));
    draw_spaced_text(c, label, k.x - w / 2, k.y + 25, bahn(9, 2), cream(0.75f), 0.9f);
  }

  void serial() const {
    const std::string text = radio_serial(d.seed);
    const float w = c.measure_text(text, bahn(9, 0)) + 0.8f * static_cast<float>(char_count(text));
    // Centred on W - 63, midway between the two knobs. The dark copy goes first and 0.6 lower, so
    // the light text looks raised.
    const float x = W - 63 - w / 2;
    draw_spaced_text(c, text, x, H - 19.4f, bahn(9, 0), black(0.8f), 0.8f);
    draw_spaced_text(c, text, x, H - 20, bahn(9, 0), cream(0.5f), 0.8f);
  }

  void controls() const {
    presets();
    // Measured once and handed to both the speaker and the sticker, so the holes left out are
    // those the paper covers. The speaker comes first because the sticker and model plate lie on
    // top of it.
    const float sh = radio_sticker_height(c, d.request_label);
    speaker(sh);
    sticker(sh);
    model_plate();
    knob({W - 88, 128}, radio_volume_turns(d.energy), "VOLUME");
    knob({W - 38, 128}, radio_tuning_turns(t), "TUNING");
    serial();
  }
};

}  // namespace

void draw_radio_card(Canvas& canvas, const RectF& rect, const CardData& data) {
  const RadioTuning tuning = radio_tuning(data);
  SavedTransform saved(canvas);
  // The shift to the card's corner is combined with the transform already on the canvas, so a
  // caller's own scaling or scrolling still applies to the whole card.
  canvas.set_transform(Matrix::translation(rect.x, rect.y) * saved.saved());
  const Radio radio{canvas, data, tuning, rect.w, rect.h};
  // The cabinet comes first because the window bezels and the chrome frame lie outside the holes
  // it leaves; painted later, it would cover them.
  radio.cabinet();
  radio.screws();
  radio.dial();
  radio.display();
  radio.controls();
}

}  // namespace velka
