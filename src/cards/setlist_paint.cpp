// The setlist card's painter: the stage floor and its props, the sheet
// with its header and song list, the request note and the status tape,
// with the tape, pick and ink routines they share.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "cards/setlist.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Paints the card from back to front, so the order of the drawing calls decides what covers what.
// `draw_setlist_card` lays down the floor, lights and props, then tilts the canvas and hands the
// sheet to `draw_setlist_songs`, and finishes with the request note and the status tape that
// overlap it. Within the sheet, the header measures itself and passes the list's top on to the
// song list, which takes its rows and marks from the value functions. Irregular details come from
// hashes of the card's seed and fixed keys, so the same data gives the same picture on a repaint.
constexpr float kTau = 2 * std::numbers::pi_v<float>;
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kPaper{0.949f, 0.929f, 0.882f, 1};
constexpr Rgba kInk{0.094f, 0.090f, 0.110f, 1};
constexpr Rgba kBluePen{0.137f, 0.220f, 0.541f, 1};
constexpr Rgba kRedPen{0.784f, 0.188f, 0.169f, 1};
constexpr Rgba kPencil{0.404f, 0.388f, 0.357f, 1};
constexpr Rgba kMaskingTape{0.910f, 0.863f, 0.690f, 0.84f};
constexpr Rgba kGaffer{0.110f, 0.110f, 0.125f, 1};
constexpr Rgba kCoffee{0.478f, 0.290f, 0.133f, 1};
constexpr Rgba kScuff{0.227f, 0.220f, 0.200f, 1};

std::vector<Point> moved(std::span<const Point> pts, Point by) {
  std::vector<Point> out;
  out.reserve(pts.size());
  for (const Point& p : pts) out.push_back({p.x + by.x, p.y + by.y});
  return out;
}

// The offset that lies `left` to the left and `down` below on the screen
// whatever the rotation by `turns`.
Point screen_offset(float turns, float left, float down) {
  // This is the offset turned back by `turns`, so that the canvas's own turn brings it upright
  // again. At a quarter turn, left 1 and down 2 become (2, 1), which the clockwise turn maps to
  // (-1, 2): 1 left and 2 down. Shadows use it to fall the same way from differently turned props.
  const float a = kTau * turns;
  return {down * std::sin(a) - left * std::cos(a), left * std::sin(a) + down * std::cos(a)};
}

float text_width(Canvas& c, std::string_view text, TextStyle style) { return c.measure_text(text, style); }

void draw_arrow(Canvas& c, Point from, Point tip, const Rgba& colour, float width) {
  const Point shaft[] = {from, tip};
  stroke_polyline(c, shaft, colour, width);
  // The barbs lie to the left of the tip whatever the shaft's direction, so the arrow looks right
  // only when it points to the right, as its callers here make it.
  const Point head[] = {{tip.x - 3.5f, tip.y - 3}, tip, {tip.x - 3.5f, tip.y + 3.2f}};
  stroke_polyline(c, head, colour, width);
}

struct Sheet {
  Canvas& c;
  const RectF& S;
  const CardData& d;
  float sx, sy, sw, sh;

  Sheet(Canvas& canvas, const RectF& sheet, const CardData& data)
      : c(canvas), S(sheet), d(data), sx(sheet.x), sy(sheet.y), sw(sheet.w), sh(sheet.h) {}

  float mix_k(uint32_t key, uint32_t i) const { return card_hash_mix(d.seed ^ key, i); }

  void paper() const {
    // Four faint rectangles stack into a soft shadow, darkest where they overlap. They grow mostly
    // to the left and downwards: the last one reaches 6.3 past the left edge and 7.9 past the
    // bottom, but only 0.7 past the right.
    for (int k = 0; k < 4; ++k) {
      const float kf = static_cast<float>(k);
      const float l = sx - 1.8f - 1.5f * kf, t = sy + 1.2f - 0.1f * kf;
      const float r = sx + sw - 0.2f + 0.3f * kf, b = sy + sh + 2.8f + 1.7f * kf;
      c.fill_rounded_rect({l, t, r - l, b - t}, 2.8f + 0.9f * kf, 2.8f + 0.9f * kf, black(0.09f));
    }
    draw_paper_grain(c, S, 1.5f, kPaper, d.seed);
    c.draw_rounded_rect(S, 1.5f, 1.5f, black(0.16f), 0.7f);
    fill_gradient(c, S, {sx + sw, sy}, {sx, sy + sh}, {{0, white(0.22f)}, {0.5f, white(0)}, {1, black(0.10f)}});
    // The upright fold is shaded dark on its right and light on its left, with a dark and a light
    // hairline on the crease itself. The level fold at 0.56 of the height follows the same scheme.
    const float fx = sx + sw / 2;
    fill_gradient(c, {fx, sy, 30, sh}, {fx, sy}, {fx + 30, sy}, {{0, black(0.05f)}, {1, black(0)}});
    fill_gradient(c, {fx - 30, sy, 30, sh}, {fx, sy}, {fx - 30, sy}, {{0, white(0.10f)}, {1, white(0)}});
    round_line(c, {fx, sy + 1}, {fx, sy + sh - 1}, black(0.08f), 0.9f);
    round_line(c, {fx + 0.9f, sy + 1}, {fx + 0.9f, sy + sh - 1}, white(0.45f), 0.7f);
    const float hy = sy + 0.56f * sh;
    fill_gradient(c, {sx, hy, sw, 12}, {sx, hy}, {sx, hy + 12}, {{0, black(0.035f)}, {1, black(0)}});
    round_line(c, {sx + 1, hy}, {sx + sw - 1, hy}, black(0.05f), 0.9f);
    round_line(c, {sx + 1, hy + 0.9f}, {sx + sw - 1, hy + 0.9f}, white(0.35f), 0.7f);

    // The layer clips to the sheet's outline, which matters because F lies 15 below the bottom
    // edge: only the upper part of the scuff print may show on the paper. The layer must be popped
    // before anything is drawn that may cross the edge.
    c.push_layer({S, Geometry::rounded_rect(S, 1.5f, 1.5f), 1});
    fill_radial_glow(c, {sx + sw - 20, sy + 10}, 0.7f * sw, d.palette[0].with_alpha(0.12f));
    const Point F{sx + 0.36f * sw, sy + sh + 15};
    draw_arc(c, F, 26.5f, 9, 0.87f, 1.13f, kScuff.with_alpha(0.035f));
    for (uint32_t i = 0; i < 5; ++i) {
      // These angles run from the x axis with y downwards, so 0.75 turns is straight up, and the
      // five ribs from 0.62 to 0.88 fan out around it.
      const float a = kTau * (0.62f + 0.065f * static_cast<float>(i) + 0.012f * mix_k(0xB7, i));
      round_line(c, {F.x + 22 * std::cos(a), F.y + 22 * std::sin(a)}, {F.x + 31 * std::cos(a), F.y + 31 * std::sin(a)},
                 kScuff.with_alpha(0.1f), 3.4f);
    }
    draw_arc(c, F, 34, 1.1f, 0.86f, 1.14f, kScuff.with_alpha(0.05f));
    c.pop_layer();
  }

  void coffee() const {
    const Point C{sx + sw - 44, sy + sh - 46};
    // p is the angle, in turns clockwise from the top, at which the stain is heaviest; the arcs,
    // the drip and the second ring are all placed relative to it.
    const float p = mix_k(0, 2);
    const GradientStop ring[] = {
        {0, kCoffee.with_alpha(0.02f)}, {0.7f, kCoffee.with_alpha(0.02f)}, {1, kCoffee.with_alpha(0.07f)}};
    if (auto list = make_gradient_stops(ring)) c.fill_ellipse(C, 21, 21, Brush::radial(C, 21, 21, std::move(*list)));
    c.fill_ellipse(point_on_circle(C, 5.25f, p), 15.12f, 15.12f, kCoffee.with_alpha(0.025f));
    for (uint32_t k = 0; k < 4; ++k) {
      // The arcs are 0.236 long at steps of 0.229, so neighbours overlap slightly and leave no
      // seam. Together they run from p + 0.536 to p + 1.459, which leaves a small gap in the ring
      // opposite p.
      const float t0 = p + 0.536f + 0.229f * static_cast<float>(k);
      const float mid = t0 + 0.118f;
      // The distance from p is taken the short way round, at most half a turn, so f runs from 1 at
      // p to 0 opposite. For k = 0, 0.654 becomes 0.346, f is 0.308 and the arc 1.29 wide; for k =
      // 1, f is 0.766 and the width 2.03.
      float dist = std::fmod(std::fabs(mid - p), 1.0f);
      if (dist > 0.5f) dist = 1 - dist;
      const float f = 1 - 2 * dist;
      draw_arc(c, C, 21 + 1.2f * (mix_k(0, 10 + k) - 0.5f), 0.8f + 1.6f * f, t0, t0 + 0.236f,
               kCoffee.with_alpha(0.16f + 0.12f * f));
    }
    const float q = kTau * (p + 0.08f);
    // u points outwards from the ring's centre and nn lies across it, so the drip is a quad that
    // narrows from 2.6 wide at the ring to 0.8 at its end, where a small dot closes it.
    const Point u{std::sin(q), -std::cos(q)}, nn{std::cos(q), std::sin(q)};
    const Point P{C.x + 21 * u.x, C.y + 21 * u.y};
    const float len = 6 + 3 * mix_k(0, 4);
    const Point E{P.x + len * u.x, P.y + len * u.y};
    const Point drip[] = {{P.x + 1.3f * nn.x, P.y + 1.3f * nn.y},
                          {E.x + 0.4f * nn.x, E.y + 0.4f * nn.y},
                          {E.x - 0.4f * nn.x, E.y - 0.4f * nn.y},
                          {P.x - 1.3f * nn.x, P.y - 1.3f * nn.y}};
    fill_polygon(c, drip, kCoffee.with_alpha(0.2f));
    c.fill_ellipse(E, 0.9f, 0.9f, kCoffee.with_alpha(0.22f));
    const Point C2{C.x + 5, C.y - 3};
    c.draw_ellipse(C2, 21.4f, 21.4f, kCoffee.with_alpha(0.09f), 1);
    draw_arc(c, C2, 21.4f, 1.6f, p + 0.1f, p + 0.35f, kCoffee.with_alpha(0.06f));
    c.fill_ellipse({C.x - 18.9f, C.y + 17.85f}, 1.4f, 1.4f, kCoffee.with_alpha(0.16f));
  }

  // The date, the zigzag, the title and the caption; returns the list's top.
  float header() const {
    float dw = draw_ink_text(c, format_time("%a %-m/%-d", card_local_time(d.made_at)),
                             {sx + sw - 84, sy + 4, 60, 13}, ink_free(10), kInk.with_alpha(0.8f), TextAlign::Trailing);
    if (d.energy) {
      Point z[11];
      for (int k = 0; k <= 10; ++k) {
        // Odd points are peaks that grow to the right, from 2.6 high at k = 1 to 8.6 at k = 9;
        // even points rest on the base line.
        const float y = k % 2 == 0 ? sy + 27 : sy + 27 - (2.6f + 1.5f * static_cast<float>(k / 2));
        z[k] = {sx + sw - 50 + 2.6f * static_cast<float>(k), y};
      }
      stroke_polyline(c, z, kPencil.with_alpha(0.55f), 0.9f);
      // One peak is inked per energy level, and a peak takes two more points than the last: level
      // 3 inks 7 points. The cap at 11 keeps the span inside z for levels above 5, and level 0
      // leaves the pencil line bare.
      const size_t inked = std::min<size_t>(2 * size_t{*d.energy} + 1, 11);
      if (*d.energy > 0) {
        stroke_polyline(c, std::span<const Point>(z, inked), kInk, 1.5f);
        const std::vector<Point> shifted = moved(std::span<const Point>(z, inked), {0.5f, 0.3f});
        stroke_polyline(c, shifted, kInk.with_alpha(0.7f), 1);
      }
      // The zigzag and the date both end 24 from the sheet's right edge. The title has to clear
      // the wider of the two, and the zigzag is 26 wide.
      dw = std::max(dw, 26.0f);
    }
    // At leaves a gap of 8 between the title's box and the date or zigzag: the box ends 32 + dw
    // from the right edge, and they begin at 24 + dw.
    const float tx = sx + 14, ty = sy + 4, At = sw - 46 - dw;
    float size = 15;
    // Takes the largest size at which the title fits on one line. If 16 is still too wide, 15
    // stands and the box limits the title, which is why the highlighter's width is capped at At
    // below.
    for (float s : {21.0f, 20.0f, 19.0f, 18.0f, 17.0f, 16.0f})
      if (text_width(c, d.title, ink_free(s)) <= At) {
        size = s;
        break;
      }
    const float tw = std::min(text_width(c, d.title, ink_free(size)), At);
    const Point hl[] = {{tx - 3, ty + 12}, {tx + tw + 4, ty + 10.5f}, {tx + tw + 2, ty + 22}, {tx - 1, ty + 23}};
    fill_polygon(c, hl, d.palette[0].with_alpha(0.45f));
    draw_ink_text(c, d.title, {tx, ty, At, 26}, ink_free(size), kInk);

    const float Ac = sw - 26;
    float hc = 0;
    if (auto probe = c.make_text_layout(d.vibe, ink_free(11.5f), TextAlign::Leading, Ac, 1000, true)) {
      if (const auto m = (*probe)->metrics()) {
        const float lines = static_cast<float>(m->line_count);
        const float shown = m->line_count == 0 ? 1 : std::min(lines, 2.0f);
        hc = shown * m->height / std::max(lines, 1.0f);
        if (TextLayoutPtr l = make_trimmed_layout(c, d.vibe, ink_free(11.5f), Ac, hc + 0.5f))
          c.draw_text_layout({sx + 15, sy + 29}, *l, kBluePen);
      }
    }
    return sy + 29 + hc + 3;
  }

  void tapes() const {
    // Two top corners and the bottom left are taped here; the bottom right lies under the status
    // tape that `draw_setlist_card` adds later.
    draw_tape_strip(c, {sx + 3, sy + 2}, 36, 13, 0.125f, kMaskingTape, d.seed ^ 0x11u);
    draw_tape_strip(c, {sx + sw - 3, sy + 2}, 34, 13, -0.125f, kMaskingTape, d.seed ^ 0x22u);
    draw_tape_strip(c, {sx + 4, sy + sh - 1}, 32, 13, -0.115f, kMaskingTape, d.seed ^ 0x33u);
  }

  void songs(float yt) const {
    const size_t n = d.songs.size();
    const float yb = sy + sh - 15, Hl = yb - 2 - yt;
    const size_t Rc = setlist_rows_per_column(Hl);
    const std::vector<SetlistRow> rows = setlist_rows(n, d.playing_index, Rc);
    const std::vector<SongMark> marks = setlist_marks(d);
    const size_t r = rows.size();
    const bool two = r > Rc;
    // Rows are split evenly instead of filling the first column, with the odd one on the left. A
    // height of 150 holds 11 per column, so 20 rows become two columns of 10 at a pitch of 15. The
    // floor of 1 keeps the divisions by Ru valid when there are no rows.
    const size_t Ru = std::max<size_t>(1, two ? (r + 1) / 2 : r);
    const float ph = std::min(16.0f, Hl / static_cast<float>(Ru));
    const float Ac = sw - 26;
    const float cw = two ? (Ac - 12) / 2 : Ac;
    const TextStyle font = ink_free(two ? 12 : 12.5f);
    const bool failed = d.failed;
    const std::optional<uint64_t> c_index = d.playing_index;

    // What the segue pass needs to know about a song already drawn: its place in the rows, its
    // middle height, where its name ended and how far right its line may go.
    struct Drawn {
      size_t row = 0, index = 0, column = 0;
      float yc = 0, te = 0, right = 0;
    };
    std::vector<Drawn> drawn;
    for (size_t k = 0; k < r; ++k) {
      const size_t column = k / Ru, line_no = k % Ru;
      const float ox = sx + 14 + static_cast<float>(column) * (cw + 12);
      const float yk = yt + static_cast<float>(line_no) * ph, yc = yk + ph / 2;
      float right = ox + cw;
      // Low lines stop 25 short of the sheet's right edge, because the status tape later covers
      // that corner from 22 inside the edge.
      if (yk + 5 > sy + sh - 29) right = std::min(right, sx + sw - 25);
      // The number is right-aligned in a box 25 wide that ends 4 before the name, so the dots line
      // up for one and two digits.
      const float nx = ox - 6, xt = ox + 23;
      const SetlistRow& row = rows[k];
      switch (row.kind) {
        case SetlistRow::Kind::Song: {
          const size_t i = row.value;
          const bool current = c_index && *c_index == i;
          const float wn = draw_ink_text(c, std::to_string(i + 1) + ".", {nx, yk, 25, ph}, font, kInk,
                                         TextAlign::Trailing);
          // The chosen song's name gives up room on its right for what follows the circle: 22 for
          // "?!" or the pause bars, but 6 while playing, when the arrow stands on the left.
          const float v = current ? (!failed && d.is_playing ? 6.0f : 22.0f) : 0.0f;
          const float te = xt + draw_ink_text(c, d.songs[i].name, {xt, yk, right - xt - v, ph}, font, kInk);
          if (c_index && i < *c_index) {
            // The two ends of the strike move by sj in opposite directions, so the line tilts
            // slightly, by a different amount from song to song.
            const float sj = 1.2f * (card_hash_mix(0x51, d.seed ^ static_cast<uint32_t>(i)) - 0.5f);
            round_line(c, {xt + 0.5f, yc + 0.5f + sj}, {te + 1.5f, yc + 0.1f - sj}, kInk.with_alpha(0.9f), 1.4f);
          }
          if (current) {
            // L is 6 left of the number's first digit, since the number ends at nx + 25 and is wn
            // wide. The circle therefore takes in the number and the name however long they are.
            const float L = nx + 19 - wn, R = te + 4;
            const Point ctr{(L + R) / 2, yc + 0.2f};
            const float rx = (R - L) / 2 + 2, phase = 0.3f + 0.1f * mix_k(0, 5);
            Point loop[33];
            for (int m = 0; m <= 32; ++m) {
              // The loop runs 1.1 turns while its radius grows from 0.96 to 1.06 of the nominal,
              // so the ends overlap without meeting, like a circle drawn by hand.
              const float t = static_cast<float>(m) / 32, a = kTau * (1.1f * t + phase), F = 0.96f + 0.1f * t;
              loop[m] = {ctr.x + rx * F * std::cos(a), ctr.y + 6.8f * F * std::sin(a) - 1.2f * t};
            }
            stroke_polyline(c, loop, kRedPen, 1.5f);
            // A failure is shown even if the data also says it is playing, the same precedence as
            // in the width kept free above.
            if (failed) {
              draw_ink_text(c, "?!", {R + 6, yc - 8, text_width(c, "?!", ink_free(11)) + 2, 16}, ink_free(11), kRedPen);
            } else if (d.is_playing) {
              draw_arrow(c, {std::max(L - 15, nx - 5), yc + 0.6f}, {L - 3.5f, yc}, kRedPen, 1.5f);
            } else {
              c.fill_rounded_rect({R + 7, yc - 4, 2.6f, 8}, 1, 1, kRedPen);
              c.fill_rounded_rect({R + 11.2f, yc - 4, 2.6f, 8}, 1, 1, kRedPen);
            }
          } else {
            const SongMark& mark = marks[i];
            const float a = te + 7;
            switch (mark.kind) {
              case SongMark::Kind::Note:
              case SongMark::Kind::Opener: {
                // The opener shares the note's text but also gets an arrow in the left margin that
                // points at its number.
                if (mark.kind == SongMark::Kind::Opener)
                  draw_arrow(c, {nx - 5, yc + 0.6f}, {nx + 21.5f - wn, yc}, kBluePen, 1.2f);
                const float w = text_width(c, mark.note, ink_free(10));
                // A note that doesn't fit is left out whole instead of being cut; the star and the
                // bolt follow the same rule.
                if (a + w <= right - 2) draw_text_box(c, mark.note, {a, yk + 1, w + 1, ph}, ink_free(10), kBluePen);
                break;
              }
              case SongMark::Kind::Finale:
                if (a + 10 <= right) {
                  Point star[6];
                  // Each step turns by 0.8 pi, two fifths of a circle, so the line jumps to the
                  // next point but one and draws a five-pointed star; the sixth point closes it.
                  for (int m = 0; m <= 5; ++m)
                    star[m] = {te + 12 + 5 * std::sin(0.8f * std::numbers::pi_v<float> * static_cast<float>(m)),
                               yc - 5 * std::cos(0.8f * std::numbers::pi_v<float> * static_cast<float>(m))};
                  stroke_polyline(c, star, kBluePen, 1);
                }
                break;
              case SongMark::Kind::Bolt:
                if (a + 6 <= right) {
                  const Point bolt[] = {{te + 11.6f, yc - 5.6f}, {te + 7.4f, yc + 0.6f}, {te + 9.9f, yc + 0.6f},
                                        {te + 8.4f, yc + 5.6f},  {te + 12.6f, yc - 0.9f}, {te + 10.1f, yc - 0.9f}};
                  fill_polygon(c, bolt, kBluePen);
                }
                break;
              // A segue's arrow needs the end of the next song's name, which isn't known yet, so
              // it waits for the pass after this loop.
              case SongMark::Kind::Segue:
              case SongMark::Kind::Plain: break;
            }
          }
          drawn.push_back({k, i, column, yc, te, right});
          break;
        }
        case SetlistRow::Kind::PlayedRange: {
          const std::string text = "1–" + std::to_string(row.value) + "  played";
          const float wp = draw_text_box(c, text, {xt, yk, right - xt - 12, ph}, ink_free(11), kPencil);
          const Point tick[] = {{xt + wp + 8, yc}, {xt + wp + 10.5f, yc + 3}, {xt + wp + 15.5f, yc - 4}};
          stroke_polyline(c, tick, kInk, 1.4f);
          break;
        }
        case SetlistRow::Kind::More:
          draw_text_box(c, "… +" + std::to_string(row.value) + " more", {xt, yk, right - xt, ph}, ink_free(11),
                        kPencil);
          break;
        case SetlistRow::Kind::Encore: {
          const float we = text_width(c, "ENCORE", ink_free(13));
          Turned turned(c, -0.012f, {xt + we / 2, yc});
          draw_ink_text(c, "ENCORE", {xt - 2, yk - 1, we + 4, ph + 2}, ink_free(13), kRedPen);
          round_line(c, {nx + 8, yc + 0.5f}, {xt - 5, yc + 0.2f}, kRedPen, 1.3f);
          round_line(c, {xt + we + 5, yc + 0.2f}, {xt + we + 18, yc - 0.3f}, kRedPen, 1.3f);
          round_line(c, {xt - 1, yc + 6.8f}, {xt + 0.55f * we, yc + 6}, kRedPen.with_alpha(0.8f), 1);
          break;
        }
      }
    }
    // Writing the bound as j + 1 keeps an empty list from wrapping the unsigned size. An arrow is
    // drawn only between lines directly below one another in the same column, so it can't cross
    // the encore heading or jump to the second column.
    for (size_t j = 0; j + 1 < drawn.size(); ++j) {
      const Drawn &a = drawn[j], &b = drawn[j + 1];
      if (b.row != a.row + 1 || b.index != a.index + 1 || a.column != b.column) continue;
      if (marks[a.index].kind != SongMark::Kind::Segue) continue;
      const Point P0{a.te + 3, a.yc}, P3{b.te + 4, b.yc};
      const float hx = std::max(P0.x, P3.x);
      // The bend goes 9 past the longer of the two names but stays 1 inside the lines' limit. With
      // less than 4 of clearance the arrow is dropped, as it would run into the text.
      const float xc = std::min(hx + 9, std::min(a.right, b.right) - 1);
      if (xc < hx + 4) continue;
      Point pts[13];
      for (int m = 0; m <= 12; ++m) {
        const float t = static_cast<float>(m) / 12, u = 1 - t;
        // Weights of a cubic Bézier whose two control points share xc. Between equal ends the
        // curve swings out three quarters of the way to xc.
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        pts[m] = {w0 * P0.x + (w1 + w2) * xc + w3 * P3.x, w0 * P0.y + w1 * a.yc + w2 * b.yc + w3 * P3.y};
      }
      stroke_polyline(c, pts, kBluePen, 1.1f);
      const Point head[] = {{P3.x + 3.2f, P3.y - 2.6f}, P3, {P3.x + 3.4f, P3.y + 2.4f}};
      stroke_polyline(c, head, kBluePen, 1.1f);
    }
    draw_text_box(c, setlist_summary(d), {sx + 30, yb, sw - 42, 13}, ink_free(10), kPencil);
  }
};

}  // namespace

void draw_tape_strip(Canvas& c, Point ctr, float w, float h, float turns, const Rgba& colour, uint32_t seed) {
  Turned turned(c, turns, ctr);
  std::vector<Point> pts;
  // The outline goes down the right end and back up the left, so it forms one closed polygon. The
  // hash shifts the points sideways by up to 1.6, which makes the ends look torn while the long
  // sides stay straight.
  for (uint32_t k = 0; k <= 6; ++k)
    pts.push_back({ctr.x + w / 2 + 3.2f * (card_hash_mix(seed, k) - 0.5f), ctr.y - h / 2 + static_cast<float>(k) * h / 6});
  for (uint32_t k = 0; k <= 6; ++k)
    pts.push_back({ctr.x - w / 2 + 3.2f * (card_hash_mix(seed ^ 0x3Cu, k) - 0.5f),
                   ctr.y + h / 2 - static_cast<float>(k) * h / 6});
  // Chooses the shadow, fibre and sheen to suit the tape: the masking tape's channels add up to
  // 2.46 and count as light, the gaffer's to 0.345 and count as dark.
  const bool light = colour.r + colour.g + colour.b >= 1;
  fill_polygon(c, moved(pts, screen_offset(turns, 0.6f, 1)), black(light ? 0.12f : 0.35f));
  fill_polygon(c, pts, colour);
  // About one fibre per 3 units of width across the strip, at least one: a height of 13 gives 4
  // and a height of 5 gives 1. Taking the maximum with 0 first keeps a negative or NaN height out
  // of the cast.
  const size_t count = std::max<size_t>(static_cast<size_t>(std::max(0.0f, std::floor(h / 3))), 1);
  const Rgba fibre = light ? Rgba{colour.r * 0.6f, colour.g * 0.6f, colour.b * 0.6f, 0.22f} : white(0.07f);
  for (size_t i = 0; i < count && i < 64; ++i) {
    const float yi = ctr.y - h / 2 +
                     h * (static_cast<float>(i) + 0.5f + 0.3f * (card_hash_mix(seed ^ 0x61u, static_cast<uint32_t>(i)) - 0.5f)) /
                         static_cast<float>(count);
    round_line(c, {ctr.x - w / 2 + 2, yi}, {ctr.x + w / 2 - 2, yi}, fibre, 0.5f);
  }
  round_line(c, {ctr.x - w / 2 + 1.5f, ctr.y - h / 2 + 0.5f}, {ctr.x + w / 2 - 1.5f, ctr.y - h / 2 + 0.5f},
             white(light ? 0.35f : 0.12f), 0.6f);
}

void draw_spike_mark(Canvas& c, Point ctr, float turns, const Rgba& colour, uint32_t seed) {
  Turned turned(c, turns, ctr);
  const Rgba cc = lighten(colour, 0.15f);
  draw_tape_strip(c, ctr, 20, 5, 0, cc, seed);
  // The stem is a quarter turn within the mark's own turn, so its 13 units run downwards from just
  // under the crossbar's centre and form a T. The changed seed gives it differently torn ends.
  draw_tape_strip(c, {ctr.x, ctr.y + 7}, 13, 5, 0.25f, cc, seed ^ 9u);
}

void draw_guitar_pick(Canvas& c, Point ctr, float turns, const Rgba& colour, std::optional<std::string_view> text) {
  static constexpr Point kOutline[] = {
      {-6, 2.25f},       {-7.5f, -1.4930557f}, {-8, -4.5555553f}, {-7.5f, -6.9375f}, {-6, -8.638889f},
      {-3.5f, -9.659722f}, {0, -10},            {0, -10},          {3.5f, -9.659722f}, {6, -8.638888f},
      {7.5f, -6.9375f},  {8, -4.5555553f},     {7.5f, -1.4930558f}, {6, 2.25f},       {6, 2.25f},
      {4, 5.652778f},    {2, 7.694444f},       {0, 8.375f},       {-2, 7.694444f},   {-4, 5.652778f},
      {-6, 2.25f}};
  Turned turned(c, turns, ctr);
  std::vector<Point> pts, shine;
  for (const Point& o : kOutline) {
    pts.push_back({ctr.x + o.x, ctr.y + o.y});
    // The highlight is the same outline, shrunk and moved up and to the right, so it needs no
    // points of its own.
    shine.push_back({ctr.x + 0.62f * o.x + 2.5f, ctr.y + 0.5f * o.y - 3});
  }
  fill_polygon(c, moved(pts, screen_offset(turns, 1, 1.6f)), black(0.45f));
  fill_polygon(c, pts, mix(colour, kBlack, 0.12f));
  fill_polygon(c, shine, white(0.2f));
  if (!text) return;
  auto layout = c.make_text_layout(*text, text_style(10, FontFamily::Bahnschrift, 3), TextAlign::Centre, 22, 14, false);
  if (!layout) return;
  // The letters contrast with the pick: white on a dark colour, black on a light one. A fainter
  // copy half a unit to the lower right is drawn first, so it lies underneath.
  const bool dark = luminance(colour) < 0.5f;
  c.draw_text_layout({ctr.x - 10.5f, ctr.y - 11}, **layout, dark ? black(0.3f) : white(0.3f));
  c.draw_text_layout({ctr.x - 11, ctr.y - 11.5f}, **layout, dark ? white(0.85f) : black(0.75f));
}

float draw_ink_text(Canvas& c, std::string_view text, const RectF& box, TextStyle style, const Rgba& colour,
                    TextAlign align) {
  auto layout = c.make_text_layout(text, style, align, box.w, box.h, false);
  if (!layout) return 0;
  c.draw_text_layout({box.x + 0.45f, box.y}, **layout, colour);
  c.draw_text_layout({box.x, box.y}, **layout, colour);
  const auto m = (*layout)->metrics();
  if (!m) return 0;
  // Callers place strikes, circles and marks by this width, so it must be a usable number: NaN
  // becomes the box's width, and a longer text counts only up to the box. A failed layout or
  // missing metrics give 0.
  return std::isnan(m->width) ? box.w : std::min(m->width, box.w);
}

TextLayoutPtr make_trimmed_layout(Typesetter& t, std::string_view text, TextStyle style, float width, float height) {
  const auto make = [&](std::string_view s) -> TextLayoutPtr {
    auto l = t.make_text_layout(s, style, TextAlign::Leading, width, height, true);
    return l ? std::move(*l) : nullptr;
  };
  const auto fits = [&](const TextLayout& l) {
    const auto m = l.metrics();
    return m && m->height <= height + 0.5f;
  };
  TextLayoutPtr whole = make(text);
  // A null layout is returned as it is, so callers have to test the result before drawing.
  if (!whole || fits(*whole)) return whole;
  // What overflows the box is cut character by character and ends in "…".
  const size_t n = char_count(text);
  TextLayoutPtr best;
  size_t lo = 0, hi = n;
  // A binary search for the longest beginning that still fits with "…" added. Lengths below lo are
  // taken to fit and those from hi on not to, which relies on longer text being no lower. With 10
  // characters and room for 7, it tries 5, 8 and 7 and keeps 7.
  while (lo < hi) {
    const size_t k = lo + (hi - lo) / 2;
    TextLayoutPtr l = make(std::string(first_chars(text, k)) + "…");
    if (l && fits(*l)) {
      best = std::move(l);
      lo = k + 1;
    } else {
      hi = k;
    }
  }
  // If not even "…" alone fits, the untrimmed layout is returned and may overflow the box.
  return best ? std::move(best) : std::move(whole);
}

void draw_setlist_songs(Canvas& canvas, const RectF& sheet, const CardData& data) {
  // The paper has to come first as the ground for the rest, and the header before the songs
  // because it returns their top. The tapes go last so that they lie over the sheet's corners.
  Sheet s(canvas, sheet, data);
  s.paper();
  s.coffee();
  const float yt = s.header();
  s.songs(yt);
  s.tapes();
}

void draw_setlist_card(const SetlistCardArgs& args) {
  Canvas& c = args.canvas;
  const CardData& d = args.data;
  const float x = args.rect.x, y = args.rect.y, w = args.rect.w, h = args.rect.h;
  const auto mix_k = [&](uint32_t key, uint32_t i) { return card_hash_mix(d.seed ^ key, i); };
  const RectF S{x + 14, y + 10, 0.623f * w, h - 20};
  const float Sr = S.right();
  const Rgba& P0 = d.palette[0];
  const Rgba Lc{P0.r + (1 - P0.r) * 0.45f, P0.g + (1 - P0.g) * 0.45f, P0.b + (1 - P0.b) * 0.45f, 1};

  fill_gradient(c, args.rect, {x, y}, {x, y + h}, {{0, black(0.16f)}, {1, black(0.38f)}});
  // The first plank starts 6 to 14 above the card, so the boards don't line up with its top edge.
  // The limit of 64 bounds the work for a very tall rect.
  const float y0 = y - 14 + 8 * mix_k(0, 1);
  for (uint32_t i = 0; y0 + 23 * static_cast<float>(i) < y + h && i < 64; ++i) {
    const float yi = y0 + 23 * static_cast<float>(i);
    c.fill_rect({x, yi, w, 23}, black(0.04f + 0.08f * mix_k(0xA1, i)));
    // Three grain lines per plank; numbering them 3i to 3i + 2 gives neighbouring planks different
    // hash inputs and so different grain.
    for (uint32_t s = 3 * i; s < 3 * i + 3; ++s) {
      const Point a{x + 0.5f * w * mix_k(0x2F, s), yi + 4 + 15 * mix_k(0x6B, s)};
      round_line(c, a, {a.x + (0.35f + 0.5f * mix_k(0x3A, s)) * w, a.y + 1.6f * (mix_k(0x4C, s) - 0.5f)}, black(0.06f),
                 0.6f);
    }
    round_line(c, {x, yi}, {x + w, yi}, black(0.28f), 1.2f);
    round_line(c, {x, yi + 1.2f}, {x + w, yi + 1.2f}, white(0.05f), 0.6f);
    const float bx = x + (0.55f + 0.4f * mix_k(0xB0, i)) * w;
    round_line(c, {bx, yi}, {bx, yi + 23}, black(0.24f), 1);
  }
  for (uint32_t i = 0; i < 9; ++i) {
    const Point a{x + (0.6f + 0.4f * mix_k(0x5C, i)) * w, y + h * mix_k(0xC5, i)};
    const float l = 6 + 14 * mix_k(0x7E, i);
    round_line(c, a, {a.x + l, a.y + 0.18f * l}, white(0.06f), 1);
  }
  // The light is faint in the middle, brightens to a rim at 0.94 of the radius and turns to black
  // by 0.975, which gives the spot a crisp edge.
  const GradientStop spot[] = {{0, Lc.with_alpha(0.07f)},
                               {0.86f, Lc.with_alpha(0.035f)},
                               {0.94f, Lc.with_alpha(0.09f)},
                               {0.975f, black(0.15f)},
                               {1, black(0.15f)}};
  if (auto list = make_gradient_stops(spot))
    c.fill_rect(args.rect, Brush::radial({x + w - 70, y + 70}, 70, 45, std::move(*list)));
  fill_radial_glow(c, {x + w - 46, y + 22}, 150, Lc.with_alpha(0.22f));
  fill_radial_glow(c, {x + 20, y + h + 10}, 140, d.palette[1].with_alpha(0.18f));
  for (uint32_t i = 0; i < 14; ++i) {
    const float r = 0.5f + 0.7f * mix_k(0xDD, i);
    c.fill_ellipse({x + w - 120 * mix_k(0xD1, i), y + 8 + 110 * mix_k(0x1D, i)}, r, r,
                   white(0.18f + 0.2f * mix_k(0xEE, i)));
  }
  draw_spike_mark(c, {Sr + 16, y + 72}, 0.02f, d.palette[1], d.seed ^ 0x44u);
  draw_spike_mark(c, {x + w - 20, y + 98}, -0.03f, d.palette[2], d.seed ^ 0x55u);

  {
    // The cached path is relative to the card's corner and depends on the width alone, so moving
    // the card changes the transform and not the path.
    const Geometry& cable = setlist_cable(w);
    SavedTransform saved(c);
    const struct {
      Point at;
      Rgba colour;
      float width;
    } passes[] = {{{x - 1.2f, y + 1.8f}, black(0.45f), 5},
                  {{x, y}, Rgba{0.0667f, 0.0667f, 0.0784f, 1}, 4},
                  {{x + 0.6f, y - 0.8f}, Rgba{0.541f, 0.541f, 0.588f, 0.45f}, 1}};
    for (const auto& p : passes) {
      // Shadow, body and highlight start from the saved transform, so their offsets don't add up.
      // The translation stands on the left because it applies to the path before the canvas's own
      // transform.
      c.set_transform(Matrix::translation(p.at.x, p.at.y) * saved.saved());
      c.draw_geometry(cable, p.colour, p.width, &round_stroke());
    }
  }

  {
    const Point P{x + w - 70, y + 126};
    SavedTransform saved(c);
    // The plug continues the cable's final direction. The path's last control point and end differ
    // by (14, -2), which has length 14.142 and gives these two values. If the end of the curve
    // changes, this matrix and P must change with it.
    const Matrix turn{0.98994946f, -0.14142135f, 0.14142135f, 0.98994946f, 0, 0};
    c.set_transform(Matrix::translation(-P.x, -P.y) * turn * Matrix::translation(P.x, P.y) * saved.saved());
    const auto at = [&](float dx, float dy) { return Point{P.x + dx, P.y + dy}; };
    c.fill_rounded_rect({P.x - 2, P.y - 1.6f, 30, 6.4f}, 3, 3, black(0.4f));
    const Point boot[] = {at(-1, -1.9f), at(7, -2.7f), at(7, 2.7f), at(-1, 1.9f)};
    fill_polygon(c, boot, Rgba{0.090f, 0.090f, 0.106f, 1});
    const float ribs[][2] = {{1.5f, 2}, {3.5f, 2.25f}, {5.5f, 2.5f}};
    for (const auto& rb : ribs) round_line(c, at(rb[0], -rb[1]), at(rb[0], rb[1]), white(0.12f), 0.6f);
    const GradientStop chrome[] = {{0, {0.941f, 0.941f, 0.957f, 1}},
                                   {0.3f, {0.643f, 0.643f, 0.682f, 1}},
                                   {0.62f, {0.290f, 0.290f, 0.322f, 1}},
                                   {1, {0.706f, 0.706f, 0.745f, 1}}};
    fill_rect_gradient(c, {P.x + 7, P.y - 3.1f, 10, 6.2f}, at(7, -3.1f), at(7, 3.1f), chrome);
    round_line(c, at(8.6f, -3), at(8.6f, 3), black(0.28f), 0.6f);
    round_line(c, at(15.4f, -3), at(15.4f, 3), black(0.28f), 0.6f);
    round_line(c, at(7.6f, -1.9f), at(16.4f, -1.9f), white(0.75f), 0.7f);
    fill_rect_gradient(c, {P.x + 17, P.y - 1.8f, 9, 3.6f}, at(17, -1.8f), at(17, 1.8f), chrome);
    c.fill_ellipse(at(26, 0), 1.8f, 1.8f, Rgba{0.722f, 0.722f, 0.761f, 1});
    c.fill_rounded_rect({P.x + 22.6f, P.y - 1.9f, 1.3f, 3.8f}, 0.3f, 0.3f, Rgba{0.078f, 0.078f, 0.094f, 1});
    round_line(c, at(17.4f, -1), at(26.4f, -1), white(0.7f), 0.5f);
  }

  const std::string initials(first_chars(name_initials(d.title), 2));
  draw_guitar_pick(c, {x + w - 52, y + 82}, 0.07f + 0.06f * mix_k(0, 3), P0, std::string_view(initials));
  draw_guitar_pick(c, {Sr + 24, y + 138}, 0.41f, d.palette[2], std::nullopt);

  // Kept as a matrix of its own because the status tape later needs to know where the tilted
  // sheet's right edge lies.
  const Matrix sheet_turn = Matrix::rotation_turns(-0.006f, {S.x + S.w / 2, S.y + S.h / 2});
  {
    SavedTransform saved(c);
    c.set_transform(sheet_turn * saved.saved());
    draw_setlist_songs(c, S, d);
  }

  const std::string_view label = ucd::trim_white_space(d.request_label);
  // A label of nothing but white space leaves the note out altogether.
  if (!label.empty()) {
    const std::string text = "“" + std::string(label) + "”";
    const float nl = Sr + 10, nw = (x + w) - nl - 12, nt = y + 10;
    const float H = setlist_note_height(c, label, nw);
    const float turns = 0.01f + 0.008f * mix_k(0, 9);
    Turned turned(c, turns, {nl + nw / 2, nt + H / 2});
    std::vector<Point> outline;
    for (uint32_t j = 0; j <= 11; ++j)
      outline.push_back({nl + nw * static_cast<float>(j) / 11, nt + 2.4f * mix_k(0x4E, j)});
    // Copied before the bottom corners are added, so that the light line follows the torn top edge
    // and not the whole outline.
    const std::vector<Point> edge = outline;
    outline.push_back({nl + nw, nt + H});
    outline.push_back({nl, nt + H});
    fill_polygon(c, moved(outline, screen_offset(turns, 1, 1.6f)), black(0.35f));
    fill_polygon(c, outline, kPaper);
    draw_paper_grain(c, {nl, nt + 2.4f, nw, H - 2.4f}, 0, kPaper, d.seed ^ 0x4Eu);
    stroke_polyline(c, edge, white(0.7f), 0.8f);
    fill_gradient(c, {nl, nt, nw, H}, {nl + nw, nt}, {nl, nt + H}, {{0, white(0.15f)}, {1, black(0.08f)}});
    draw_tape_strip(c, {nl + nw / 2, nt + 1}, 0.64f * nw, 14, -0.012f, kMaskingTape, d.seed ^ 0x66u);
    const TextStyle req = text_style(9, FontFamily::Bahnschrift, 2);
    const float rw = c.measure_text("REQUEST", req);
    // The letter spacing of 1.2 for seven letters adds 8.4 to the measured width, so half of the
    // sum centres the word on the tape.
    draw_spaced_text(c, "REQUEST", nl + nw / 2 - (rw + 8.4f) / 2, nt + 1 - 4.5f, req,
                     Rgba{0.2955f, 0.2839f, 0.2704f, 1}, 1.2f);
    // The exact comparison works because `setlist_note_height` returns the literals 28 or 40. At
    // 28 the same quoted text was measured at size 12 against nw - 14, so it fits on one line
    // here.
    if (H == 28) {
      draw_ink_text(c, text, {nl + 7, nt + 9, nw - 14, 18}, ink_free(12), kInk);
    } else if (TextLayoutPtr l = make_trimmed_layout(c, text, ink_free(11), nw - 14, H - 10)) {
      c.draw_text_layout({nl + 7.45f, nt + 9}, *l, kInk);
      c.draw_text_layout({nl + 7, nt + 9}, *l, kInk);
    }
  }

  // The tape runs from 22 inside the sheet's right edge to 8 past the card's, whatever the widths.
  const float Lt = (x + w - Sr) + 30;
  const Point tc{Sr - 22 + Lt / 2, y + h - 28};
  draw_tape_strip(c, tc, Lt, 32, -0.007f, kGaffer, d.seed ^ 0x77u);
  const Point e0 = sheet_turn.apply({Sr, S.y}), e1 = sheet_turn.apply({Sr, S.bottom()});
  const auto edge_x = [&](float yy) {
    // Finds the x of the tilted edge at a given height by interpolating between its transformed
    // ends; the test avoids dividing by zero when both have the same y. The crease drawn with it
    // shows the tape passing over the sheet's edge.
    return e1.y == e0.y ? e0.x : e0.x + (yy - e0.y) / (e1.y - e0.y) * (e1.x - e0.x);
  };
  const float ya = y + h - 42.5f, yb = y + h - 13.5f, xa = edge_x(ya), xb = edge_x(yb);
  round_line(c, {xa, ya}, {xb, yb}, black(0.6f), 1.3f);
  round_line(c, {xa + 1.2f, ya}, {xb + 1.2f, yb}, white(0.12f), 0.7f);

  Turned turned(c, -0.007f, tc);
  // The text begins 7 to the right of the crease, measured from its further end, so that no line
  // of it touches the fold.
  const float left = std::max(xa, xb) + 7, A = (x + w - 12) - left;
  std::string status = d.status;
  // A status too wide for one line breaks at its first " · " and not wherever wrapping would fall:
  // "Paused · Track 3" becomes two lines without the dot.
  if (c.measure_text(status, ink_free(12)) > A)
    if (const size_t dot = status.find(" · "); dot != std::string::npos)
      status = status.substr(0, dot) + "\n" + status.substr(dot + std::string_view(" · ").size());
  // Shrinks the text until its wrapped height is at most 29, which stays within the tape's 32.
  // Should the smallest size still be too high, the layout below trims it to 26 and centres that
  // box on the tape.
  for (float s : {12.0f, 11.0f, 10.0f, 9.0f, kCardSentenceFloor}) {
    auto layout = c.make_text_layout(status, ink_free(s), TextAlign::Leading, A, 1000, true);
    if (!layout) return;
    const auto m = (*layout)->metrics();
    if (m && m->height <= 29) {
      c.draw_text_layout({left + 0.45f, tc.y - m->height / 2}, **layout, d.status_colour);
      c.draw_text_layout({left, tc.y - m->height / 2}, **layout, d.status_colour);
      return;
    }
  }
  if (TextLayoutPtr l = make_trimmed_layout(c, status, ink_free(kCardSentenceFloor), A, 26)) {
    c.draw_text_layout({left + 0.45f, tc.y - 13}, *l, d.status_colour);
    c.draw_text_layout({left, tc.y - 13}, *l, d.status_colour);
  }
}

}  // namespace velka
