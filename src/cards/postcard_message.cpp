// The postcard's written side: fibres, heading and date, energy marks, the
// note, the P.S., the signature, the divider, the address column with its
// stamp, postmark and handwritten lines, and the air-mail band.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/time.h"
#include "base/utf.h"
#include "cards/card_helpers.h"
#include "cards/postcard.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Paints the postcard's written half, with lengths multiplied by k. draw_postcard_message_side
// fills the left column from both ends: heading at the top, energy marks at the bottom, then note,
// P.S. and signature between them, where N moves down as text is placed and T is the lower limit.
// It then draws the divider, calls draw_postcard_address_side for the right column and paints the
// air-mail band last. That call runs an Address, whose run method fixes the order of stamp,
// postmark and written lines. Irregular details come from hashes of the card's seed.
constexpr float kTau = 2 * std::numbers::pi_v<float>;
constexpr Rgba kInk{0.227451f, 0.1803922f, 0.145098f, 1};
constexpr Rgba kBlueInk{0.1215686f, 0.1843137f, 0.3686275f, 1};
constexpr Rgba kFormRed{0.7843137f, 0.1960784f, 0.2352941f, 1};
constexpr Rgba kStampPaper{0.9882353f, 0.9764706f, 0.945098f, 1};

Rgba ink(float a) { return kInk.with_alpha(a); }
Rgba blue(float a) { return kBlueInk.with_alpha(a); }

// Two-point strokes as one hollow geometry.
void stroke_segments(Canvas& c, std::span<const std::pair<Point, Point>> segs, const Rgba& colour, float width) {
  if (segs.empty()) return;
  Path path;
  for (const auto& [a, b] : segs) path.begin(a, false).line_to(b).end(false);
  c.draw_geometry(Geometry::from_path(std::move(path)), colour, width);
}

// A wrapped block with lines h apart; its layout and line count.
struct Block {
  TextLayoutPtr layout;
  uint32_t lines = 0;
};
// The generous height of 1000 lets the count show how many lines the text needs, which callers
// compare with their room. Nothing comes back if layout or metrics fail.
std::optional<Block> wrapped_block(Typesetter& ts, std::string_view text, TextStyle style, float width, float h) {
  auto layout = ts.make_text_layout(text, style, TextAlign::Leading, width, 1000, true);
  if (!layout) return std::nullopt;
  (*layout)->set_uniform_line_spacing(h, 0.78f * h);
  const auto m = (*layout)->metrics();
  if (!m) return std::nullopt;
  return Block{std::move(*layout), m->line_count};
}

// Pads to two digits but does not shorten: 7 gives 07 and 120 stays 120, so callers cap the value
// at 99.
std::string two_digits(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02llu", static_cast<unsigned long long>(v));
  return buf;
}

// The text around the circle, each character turned to stand upright on it.
void text_on_circle(Canvas& c, std::string_view text, Point centre, float r, TextStyle style, const Rgba& colour,
                    float spacing, bool top) {
  std::vector<std::string> chars;
  std::vector<float> advances;
  float total = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    next_code_point(text, pos);
    chars.emplace_back(text.substr(start, pos - start));
    advances.push_back(c.measure_text(chars.back(), style) + spacing);
    total += advances.back();
  }
  // An advance includes the gap after its character. The last gap is not seen, so it is taken off
  // before the run is centred on the top or bottom point.
  float offset = -(total - spacing) / 2;
  const float size = style.size();
  for (size_t i = 0; i < chars.size(); ++i) {
    const float a = advances[i];
    // Arc length over radius gives radians: a character 10.5 along a circle of 21 turns by 0.5.
    // The sign flips at the bottom so that the text still reads from left to right with upright
    // letters.
    const float angle = (offset + (a - spacing) / 2) / r * (top ? 1.0f : -1.0f);
    Turned turned(c, angle / kTau, centre);
    // The canvas is already turned, so the character is placed straight above or below the centre.
    // Adding 0.35 of the size lowers the baseline until the letter's middle is about on the
    // circle.
    const float baseline = top ? centre.y - r + 0.35f * size : centre.y + r + 0.35f * size;
    auto layout = c.make_text_layout(chars[i], style, TextAlign::Centre, 2 * a, 2 * size, false);
    if (layout) {
      const auto lines = (*layout)->line_metrics();
      const auto m = (*layout)->metrics();
      const float first = !lines.empty() && m ? m->top + lines[0].baseline : size;
      c.draw_text_layout({centre.x - a, baseline - first}, **layout, colour);
    }
    offset += a;
  }
}

// Paints the address column. It keeps references to the canvas, rectangle, data and paper colour,
// so it must not outlive them; draw_postcard_address_side uses it as a local.
struct Address {
  Canvas& c;
  const RectF& A;
  const CardData& d;
  const Rgba& paper;
  float k;

  float mixh(uint32_t salt, uint32_t i) const { return card_hash_mix(d.seed ^ salt, i); }

  void handwritten(std::string_view text, float x, float line_y, float max_w, TextStyle style, const Rgba& colour,
                   uint32_t i) {
    auto layout = c.make_text_layout(text, style, TextAlign::Leading, max_w, 2 * style.size(), false);
    if (!layout) return;
    const auto lines = (*layout)->line_metrics();
    const auto m = (*layout)->metrics();
    const float baseline = !lines.empty() && m ? m->top + lines[0].baseline : style.size();
    // A hash of 0.75 tilts the line by 0.001 of a turn, and one below 0.5 tilts it the other way;
    // the sideways shift works alike. The baseline ends 1.2 k above the rule whatever the font's
    // ascent.
    Turned turned(c, (mixh(0x2Eu, i) - 0.5f) * 0.004f, {x, line_y});
    c.draw_text_layout({x + (mixh(0x1Du, i) - 0.5f) * k, line_y - 1.2f * k - baseline}, **layout, colour);
  }

  void run() {
    const float ax = A.x, ay = A.y, aw = A.w;
    const float sx = ax + aw - 42 * k, sy = ay + 0.5f * k;
    const float sw = 42 * k, sh = 50 * k;
    // The stamp's place, dashed, with the first caption that fits.
    const Rgba dash = ink(0.35f);
    // The dashed frame reaches 2.5 k left of the stamp and 11 k below it, so the frame and its
    // caption still show once the stamp is painted over it.
    const float l = sx - 2.5f * k, r = sx + 41.5f * k, t = sy + 1.5f * k, b = sy + 61 * k;
    draw_dashed_line(c, {l, t}, {r, t}, 2 * k, 1.6f * k, dash, 0.6f * k);
    draw_dashed_line(c, {l, b}, {r, b}, 2 * k, 1.6f * k, dash, 0.6f * k);
    draw_dashed_line(c, {l, t}, {l, b}, 2 * k, 1.6f * k, dash, 0.6f * k);
    draw_dashed_line(c, {r, t}, {r, b}, 2 * k, 1.6f * k, dash, 0.6f * k);
    for (const char* caption : {"PLACE STAMP HERE", "STAMP HERE", "STAMP"})
      if (c.measure_text(caption, bahn(9 * k, 0)) <= 41 * k) {
        draw_text_box(c, caption, {sx - 2.5f * k, sy + 50.8f * k, 44 * k, 10.2f * k}, bahn(9 * k, 0), ink(0.5f),
                      TextAlign::Centre);
        break;
      }
    // Waves and postmark come after the stamp, so that the cancellation lies across it.
    stamp(sx, sy, sw, sh);
    waves(sx, sy);
    postmark({sx - 11 * k, sy + 25 * k});
    draw_spaced_text(c, "ADDRESS", ax, ay + 51.5f * k, bahn(9 * k, 2), ink(0.7f), 0.8f * k);
    const PostcardState state = postcard_state(d);
    if (state == PostcardState::Failed) return_to_sender();
    lines(state);
  }

  void stamp(float sx, float sy, float sw, float sh) {
    SavedTransform saved(c);
    // The tilt is about the stamp's own centre; a hash of 0.5 gives 0.011 of a turn, nearly 4
    // degrees. Composing with the saved matrix keeps the placement already in force.
    c.set_transform(Matrix::rotation_turns(0.006f + 0.01f * card_hash_mix(d.seed, 1), {sx + sw / 2, sy + sh / 2}) *
                    saved.saved());
    c.fill_rect({sx + 0.8f * k, sy + 1.3f * k, sw, sh}, Rgba{0, 0, 0, 0.18f});
    c.fill_rect({sx, sy, sw, sh}, kStampPaper);
    // The perforation is made of discs in the paper's colour over the stamp's edge. 42 / 4.2 gives
    // 10 steps across and 50 / 4.2 rounds to 12 down; k would cancel out, so it does not appear.
    const int n = std::max(1, static_cast<int>(std::round(42 / 4.2f)));
    const int m = std::max(1, static_cast<int>(std::round(50 / 4.2f)));
    for (int j = 0; j <= n; ++j) {
      const float px = sx + static_cast<float>(j) * sw / static_cast<float>(n);
      c.fill_ellipse({px, sy}, 1.5f * k, 1.5f * k, paper);
      c.fill_ellipse({px, sy + sh}, 1.5f * k, 1.5f * k, paper);
    }
    // Starts at 1 and stops before m, because the rows above already cover the corners.
    for (int j = 1; j < m; ++j) {
      const float py = sy + static_cast<float>(j) * sh / static_cast<float>(m);
      c.fill_ellipse({sx, py}, 1.5f * k, 1.5f * k, paper);
      c.fill_ellipse({sx + sw, py}, 1.5f * k, 1.5f * k, paper);
    }
    // The stamp's little picture: sky, sun, sea, an island with a palm.
    const RectF Q{sx + 3.5f * k, sy + 3.5f * k, 35 * k, 32.5f * k};
    const Rgba &p0 = d.palette[0], &p1 = d.palette[1], &p2 = d.palette[2];
    // The clip keeps the glow, sea and fronds inside the picture. It ends before the frame is
    // drawn, or the outer half of the frame's stroke would be lost.
    c.push_layer({Q, Geometry::rectangle(Q), 1});
    const float hy = Q.y + 0.66f * Q.h;
    const GradientStop sky[] = {{0, toward_black(p1, 0.2f)}, {1, lighten(p0, 0.3f)}};
    fill_rect_gradient(c, Q, {Q.x, Q.y}, {Q.x, hy}, sky);
    const Point sun{Q.x + 0.34f * Q.w, hy};
    fill_radial_glow(c, sun, 12 * k, lighten(p0, 0.5f).with_alpha(0.7f));
    c.fill_ellipse(sun, 5 * k, 5 * k, lighten(p0, 0.65f));
    c.fill_rect({Q.x, hy, Q.w, Q.bottom() - hy}, toward_black(p2, 0.45f));
    const Rgba glint = lighten(p0, 0.6f).with_alpha(0.8f);
    for (auto [dy, half] : {std::pair{1.6f, 3.5f}, {3.2f, 2.4f}, {4.8f, 1.3f}})
      round_line(c, {sun.x - half * k, hy + dy * k}, {sun.x + half * k, hy + dy * k}, glint, 0.6f * k);
    const float bx = Q.x + 0.68f * Q.w;
    const Rgba palm = toward_black(p2, 0.78f);
    fill_rotated_ellipse(c, {bx, hy + 0.4f * k}, 7 * k, 1.7f * k, 0, mix(p0, palm, 0.45f));
    const Point T{bx - 2 * k, hy - 11.5f * k};
    const Point trunk[] = {{bx + 0.8f * k, hy + 0.4f * k}, {bx + 0.4f * k, hy - 5.5f * k}, T};
    stroke_polyline(c, trunk, palm, 1.2f * k);
    constexpr Point kFronds[][2] = {{{-3.96f, -0.94f}, {-7.2f, 2.04f}}, {{-2.64f, -3.64f}, {-4.8f, -2.16f}},
                                    {{0.33f, -4.288f}, {0.6f, -3.6f}},  {{2.97f, -2.56f}, {5.4f, -0.72f}},
                                    {{3.96f, 0.68f}, {7.2f, 3.6f}}};
    for (const auto& f : kFronds) {
      const Point frond[] = {T, {T.x + f[0].x * k, T.y + f[0].y * k}, {T.x + f[1].x * k, T.y + f[1].y * k}};
      stroke_polyline(c, frond, palm, 1.1f * k);
    }
    const Rgba bird = palm.with_alpha(0.85f);
    for (auto [fx, fy, span] : {std::tuple{0.16f, 0.2f, 2.0f}, {0.3f, 0.3f, 1.5f}}) {
      const Point cc{Q.x + fx * Q.w, Q.y + fy * Q.h};
      const Point wings[] = {{cc.x - span * k, cc.y - 0.8f * k}, cc, {cc.x + span * k, cc.y - 0.8f * k}};
      stroke_polyline(c, wings, bird, 0.6f * k);
    }
    c.pop_layer();
    c.draw_rect(Q, ink(0.7f), 0.6f * k);
    const std::string count = std::to_string(d.songs.size());
    const float wn = c.measure_text(count, bahn(11.5f * k, 3)), ws = c.measure_text("SONGS", bahn(9 * k, 2));
    // Count, gap and word are centred as one group on the stamp's middle, 21 k in, so a longer
    // count grows to both sides.
    const float start = sx + 21 * k - (1.5f * k + wn + ws) / 2, base = sy + (50 - 3.2f) * k;
    const Rgba value = toward_black(p1, 0.5f);
    draw_text_baseline(c, count, start, base, bahn(11.5f * k, 3), value);
    draw_text_baseline(c, "SONGS", start + wn + 1.5f * k, base, bahn(9 * k, 2), value);
  }

  Rgba postmark_colour() const {
    const Rgba& p1 = d.palette[1];
    return {0.4f * p1.r, 0.4f * p1.g, 0.4f * p1.b, 0.8f};
  }

  void waves(float sx, float sy) {
    const Rgba colour = postmark_colour().with_alpha(0.55f);
    const float x0 = sx + 17.5f * k, phase = kTau * card_hash_mix(d.seed, 5);
    for (int i = 0; i < 4; ++i) {
      std::vector<Point> pts;
      float x = x0;
      // Points from 17.5 k to 45 k in steps of 1.5 k make 19, six to a wave of 9 k. The 0.001
      // allows for rounding in the summed x, and the counted bound ends the loop even if x stops
      // growing.
      for (uint32_t j = 0, most = card_step_bound(x, sx + 45 * k + 0.001f, 1.5f * k); j < most && x <= sx + 45 * k + 0.001f;
           ++j, x += 1.5f * k)
        pts.push_back({x, sy + (30 + (static_cast<float>(i) - 1.5f) * 3.6f) * k +
                              1.5f * k * std::sin(kTau * (x - x0) / (9 * k) + phase)});
      stroke_polyline(c, pts, colour, 0.8f * k, nullptr);
    }
  }

  void postmark(Point C) {
    const Rgba P = postmark_colour();
    const float a = 0.3f * card_hash_mix(d.seed, 6);
    // The three arcs are shifted by the same a, so the gaps of 0.03, 0.04 and 0.05 of a turn keep
    // their sizes while the ring turns with the seed.
    for (auto [s, e] : {std::pair{0.02f, 0.3f}, {0.33f, 0.62f}, {0.66f, 0.97f}})
      draw_arc(c, C, 27 * k, 1.2f * k, s + a, e + a, P);
    c.draw_ellipse(C, 15 * k, 15 * k, P, 0.8f * k);
    const CivilTime t = card_local_time(d.made_at);
    text_on_circle(c, "VELKA", C, 21 * k, bahn(9 * k, 2), P, 1.4f * k, true);
    text_on_circle(c, format_time("%H:%M", t), C, 21 * k, bahn(9 * k, 2), P, 0.6f * k, false);
    c.fill_ellipse({C.x - 21 * k, C.y}, k, k, P);
    c.fill_ellipse({C.x + 21 * k, C.y}, k, k, P);
    draw_text_box(c, card_upper(format_time("%b %-d", t)), {C.x - 15 * k, C.y - 10.75f * k, 30 * k, 11 * k},
                  bahn(9 * k, 3), P, TextAlign::Centre);
    draw_text_box(c, format_time("%Y", t), {C.x - 15 * k, C.y - 1.25f * k, 30 * k, 11 * k}, bahn(9 * k, 2), P,
                  TextAlign::Centre);
  }

  void return_to_sender() {
    const Point cc{A.x + A.w / 2, A.y + 102 * k};
    const TextStyle style = bahn(10 * k, 3);
    const float w = c.measure_text("RETURN TO SENDER", style);
    // The 16 characters have 15 gaps. Full spacing needs w + 15 k and the border's 10 k; the test
    // asks for 1 k more, and otherwise the gaps shrink to 0.3 k.
    const float sp = (w + 26 * k <= A.w - 4 * k ? 1.0f : 0.3f) * k;
    const float tw = w + 15 * sp;
    const RectF B{cc.x - tw / 2 - 5 * k, cc.y - 9 * k, tw + 10 * k, 18 * k};
    Turned turned(c, -0.035f, cc);
    // Worn ink: the drawing layer has no gradient opacity for layers, so the
    // stamp takes the mean of the six worn stops' opacities.
    const RectF grown = B.inflated(2 * k);
    float wear = 0;
    for (uint32_t j = 0; j < 6; ++j) wear += (0.7f + 0.3f * card_hash_mix(d.seed ^ 0x1Au, j)) / 6;
    // The layer is 2 k larger than the border on each side, since half of the 1.4 k stroke falls
    // outside it and would be clipped.
    c.push_layer({grown, Geometry::rectangle(grown), wear});
    const Rgba colour = d.status_colour.with_alpha(0.75f);
    c.draw_rounded_rect(B, 3 * k, 3 * k, colour, 1.4f * k);
    const RectF in{B.x + 2.4f * k, B.y + 2.4f * k, std::max(B.w - 4.8f * k, 0.0f), std::max(B.h - 4.8f * k, 0.0f)};
    c.draw_rounded_rect(in, 1.4f * k, 1.4f * k, colour, 0.6f * k);
    draw_spaced_text(c, "RETURN TO SENDER", cc.x - tw / 2, cc.y - 5 * k, style, colour, sp);
    c.pop_layer();
  }

  void lines(PostcardState state) {
    const float ax = A.x, aw = A.w, y0 = A.y + 78 * k;
    const float f = ax + aw - 1 * k - 36 * k;
    const float top = y0 - 9.5f * k;
    // Two boxes for the current song and two for the total, with the slash between them. The last
    // ends at f + 36 k, which is 1 k short of the right edge.
    const float boxes[] = {f, f + 8 * k, f + 21 * k, f + 29 * k};
    std::string digits[4];
    if (d.playing_index) {
      // The index counts from zero, so index 6 writes 07. Capping at 99 keeps exactly two digits,
      // and without an index these two boxes stay empty.
      const std::string n = two_digits(std::min<uint64_t>(*d.playing_index + 1, 99));
      digits[0] = n.substr(0, 1);
      digits[1] = n.substr(1, 1);
    }
    const std::string total = two_digits(std::min<uint64_t>(d.songs.size(), 99));
    digits[2] = total.substr(0, 1);
    digits[3] = total.substr(1, 1);
    for (int i = 0; i < 4; ++i) {
      c.draw_rect({boxes[i], top, 7 * k, 8 * k}, kFormRed, 0.7f * k);
      draw_text_box(c, digits[i], {boxes[i] - k, top - 2 * k, 9 * k, 10 * k}, ink_free(10.5f * k), blue(1),
                    TextAlign::Centre);
    }
    draw_text_box(c, "/", {f + 15 * k, top - 1.5f * k, 6 * k, 10 * k}, ink_free(10.5f * k), blue(0.8f), TextAlign::Centre);

    // Without an index the first song is taken, to match the label for that state. An index past
    // the end or an empty list leaves this null, and the title row then stays blank.
    const CardSong* song = nullptr;
    if (d.playing_index) {
      if (*d.playing_index < d.songs.size()) song = &d.songs[*d.playing_index];
    } else if (!d.songs.empty()) {
      song = &d.songs[0];
    }
    // y, rule_end and max_w are already scaled, while size is multiplied by k at the call. The
    // first rule stops 4 k before the digit boxes.
    struct Row {
      float y, rule_end;
      std::string text;
      float size, alpha, max_w;
    } rows[] = {{y0, f - 4 * k, "To: you", 12.5f, 1, f - ax - 6 * k},
                {y0 + 17 * k, ax + aw, std::string(postcard_state_label(state)), 11, 0.85f, aw - 2 * k},
                {y0 + 34 * k, ax + aw, song ? song->name : "", 13, 1, aw - 2 * k},
                {y0 + 51 * k, ax + aw, "by " + (song ? song->singer : std::string()), 11, 0.85f, aw - 2 * k}};
    for (uint32_t i = 0; i < 4; ++i) {
      const Row& r = rows[i];
      round_line(c, {ax, r.y}, {r.rule_end, r.y}, ink(0.38f), 0.7f * k);
      handwritten(r.text, ax + k, r.y, r.max_w, ink_free(r.size * k), blue(r.alpha), i);
    }
  }
};

}  // namespace

void draw_postcard_address_side(Canvas& c, const RectF& address, const CardData& d, const Rgba& paper, float k) {
  Address a{c, address, d, paper, k};
  a.run();
}

void draw_postcard_message_side(Canvas& c, const RectF& M, const CardData& d, const Rgba& paper, float k) {
  const float mx = M.x, my = M.y, mw = M.w, mh = M.h;
  const float xmid = mx + std::round(mw / 2);
  const float L = xmid - 7 * k - (mx + 1 * k);
  const float B = my + mh - 23 * k;
  auto mixh = [&](uint32_t salt, uint32_t i) { return card_hash_mix(d.seed ^ salt, i); };

  // Paper fibres in two groups.
  {
    // The area per fibre grows with k squared, as the card's own area does. Separate salts keep a
    // fibre's properties independent; with one salt for x and y the fibres would line up on a
    // diagonal.
    const uint32_t n = specks_for_area(mw, mh, 380 * k * k);
    std::vector<std::pair<Point, Point>> light, dark;
    for (uint32_t i = 0; i < n; ++i) {
      const Point s{mx + mixh(0x51, i) * mw, my + mixh(0x15, i) * mh};
      const float a = kTau * mixh(0x33, i), len = (2 + 5 * mixh(0x77, i)) * k;
      (mixh(0x99, i) < 0.1f ? dark : light).push_back({s, {s.x + len * std::cos(a), s.y + len * std::sin(a)}});
    }
    stroke_segments(c, light, ink(0.07f), 0.5f * k);
    stroke_segments(c, dark, ink(0.12f), 0.6f * k);
  }
  fill_radial_glow(c,
                   {mx + (0.35f + 0.4f * card_hash_mix(d.seed, 3)) * mw, my + (0.3f + 0.4f * card_hash_mix(d.seed, 4)) * mh},
                   46 * k, Rgba{0.6039216f, 0.4196078f, 0.227451f, 0.09f});

  // Heading and date.
  const TextStyle heading = text_style(12.5f * k, FontFamily::Georgia, 3);
  const float hw = c.measure_text("POST CARD", heading);
  draw_spaced_text(c, "POST CARD", mx + 1 * k + (L - (hw + 8 * 2.2f * k)) / 2, my + 1 * k, heading, ink(1), 2.2f * k);
  round_line(c, {mx + k, my + 17.5f * k}, {xmid - 7 * k, my + 17.5f * k}, ink(0.6f), 0.7f * k);
  round_line(c, {mx + k, my + 19.3f * k}, {xmid - 7 * k, my + 19.3f * k}, ink(0.6f), 0.4f * k);
  const float wc = draw_spaced_text(c, "CORRESPONDENCE", mx + k, my + 21.5f * k, bahn(9 * k, 2), ink(0.7f), 0.8f * k);
  // What the label leaves for the date, less a gap of 4 k. The weekday is given up first, and if
  // the short form is still wider the date is left out.
  const float Y = L - wc - 4 * k;
  const CivilTime made = card_local_time(d.made_at);
  for (const char* pattern : {"%a %-d %b", "%-d %b"}) {
    const std::string date = format_time(pattern, made);
    if (c.measure_text(date, ink_free(10 * k)) <= Y) {
      draw_text_box(c, date, {xmid - 7 * k - Y, my + 19.5f * k, Y - 1 * k, 14 * k}, ink_free(10 * k), blue(0.7f),
                    TextAlign::Trailing);
      break;
    }
  }

  // Energy marks.
  float T = B;
  // A value outside 1 to 5 draws no row and leaves its 11 k to the text above.
  if (d.energy && *d.energy >= 1 && *d.energy <= 5) {
    const int e = *d.energy;
    const float we = draw_spaced_text(c, "ENERGY", mx + k, B - 9 * k, bahn(9 * k, 2), ink(0.7f), 0.8f * k);
    for (int j = 0; j < 5; ++j) {
      const float x = mx + k + we + 3 * k + 5.2f * k * static_cast<float>(j);
      // Hollow marks are inset by half their 0.6 k stroke: 3.4 k plus 0.6 k gives the same outer 4
      // k as a filled one.
      if (j < e)
        c.fill_rounded_rect({x, B - 6.5f * k, 4 * k, 4 * k}, 0.5f * k, 0.5f * k, toward_black(d.palette[1], 0.45f));
      else
        c.draw_rounded_rect({x + 0.3f * k, B - 6.2f * k, 3.4f * k, 3.4f * k}, 0.4f * k, 0.4f * k, ink(0.5f), 0.6f * k);
    }
    T = B - 11 * k;
  }

  // The note.
  const float N0 = my + 32.5f * k;
  // The top of the next free line. It stays at N0 when no note is drawn, so the P.S. moves up into
  // its place.
  float N = N0;
  // The signature's 15 k are held back first. A space of 40 k then holds 2 lines of 14.5 k, and
  // more than 3 are not used.
  const float body_room = std::floor((T - 15 * k - N0) / (14.5f * k));
  // A k of zero can make the quotient NaN, and converting NaN or a negative value such as -2 to an
  // unsigned type is undefined, so both become 0 before the cast.
  const uint32_t nb = static_cast<uint32_t>(std::min(3.0f, std::max(0.0f, std::isnan(body_room) ? 0.0f : body_room)));
  if (nb > 0) {
    const std::string vibe(ucd::trim_white_space(d.vibe));
    const TextStyle style = ink_free(12.5f * k);
    const float lh = 14.5f * k;
    // The vibe is measured alone first: the greeting takes a line of its own and is added only if
    // one is free, as with two lines of text and room for three.
    auto alone = wrapped_block(c, vibe, style, L, lh);
    const std::string text = alone && alone->lines < nb ? "Dear you,\n" + vibe : vibe;
    std::optional<Block> note = wrapped_block(c, text, style, L, lh);
    if (note && note->lines > nb) {
      // Searches for the longest cut that fits, counting the ellipsis. The whole text is known not
      // to fit, so hi starts there; lo starts untested at 0, which stands for the ellipsis alone.
      size_t lo = 0, hi = char_count(text);
      bool failed = false;
      while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        auto cut = wrapped_block(c, postcard_cut_text(text, mid), style, L, lh);
        // Without a measure the cut cannot be judged, so the note is dropped and its space goes to
        // the P.S.
        if (!cut) {
          failed = true;
          break;
        }
        (cut->lines <= nb ? lo : hi) = mid;
      }
      if (failed) {
        note.reset();
      } else {
        if (lo > 0) {
          // Cut at the word before when it is close by.
          std::vector<char32_t> chars;
          for (size_t pos = 0; pos < text.size();) chars.push_back(next_code_point(text, pos));
          for (size_t j = lo; j-- > 0;)
            if (ucd::is_white_space(chars[j])) {
              // Only the nearest white space counts. With lo at 40, a space at 33 is 7 back and
              // becomes the cut; one at 20 is too far, and the word is broken at 40.
              if (lo - j < 12) lo = j;
              break;
            }
        }
        note = wrapped_block(c, postcard_cut_text(text, lo), style, L, lh);
      }
    }
    if (note) {
      c.draw_text_layout({mx + k, N0}, *note->layout, blue(1));
      N = N0 + 2 * k + lh * static_cast<float>(note->lines);
    }
  }

  // P.S. and the signature.
  const float ps_room = std::floor((T - 15 * k - N) / (13 * k));
  const uint32_t np = static_cast<uint32_t>(std::min(3.0f, std::max(0.0f, std::isnan(ps_room) ? 0.0f : ps_room)));
  for (const std::string& candidate : postcard_ps_candidates(distinct_artists(d.songs))) {
    auto block = wrapped_block(c, "P.S. " + candidate, ink_free(11 * k), L, 13 * k);
    // Candidates are tried in order and the first that fits is used. With np at 0 none passes and
    // the P.S. is left out.
    if (!block || block->lines > np) continue;
    c.draw_text_layout({mx + k, N}, *block->layout, blue(0.88f));
    N += 13 * k * static_cast<float>(block->lines) + 1 * k;
    break;
  }
  // Follows the text, but no lower than the 15 k held back above, which the small gaps added to N
  // could otherwise run into.
  const float ys = std::min(T - 15 * k, N);
  const float ws = draw_text_box(c, "xo, Velka", {mx + k, ys, L - 2 * k, 15 * k}, ink_free(12.5f * k), blue(1),
                                 TextAlign::Trailing);
  draw_glyph(c, 0xEB52, {mx + k + L - 2 * k - ws - 8 * k, ys + 8 * k}, 8.5f * k, toward_black(d.palette[1], 0.25f));

  // The divider with the card's line.
  {
    const float top = my + 2 * k, bottom = my + mh - 25 * k, cc = top + 0.56f * (bottom - top);
    const TextStyle style = bahn(9 * k, 1);
    constexpr std::string_view kLine = "A GENUINE VELKA LINEN-TONE CARD";
    // The rule is broken around the words, with 4 k free at both ends; the cap keeps 20 k of the
    // height for the rule when the column is short.
    const float a = std::min(c.measure_text(kLine, style), bottom - top - 20 * k);
    round_line(c, {xmid, top + 8 * k}, {xmid, cc - a / 2 - 4 * k}, ink(0.5f), 0.8f * k);
    round_line(c, {xmid, cc + a / 2 + 4 * k}, {xmid, bottom}, ink(0.5f), 0.8f * k);
    Turned turned(c, -0.25f, {xmid, cc});
    draw_text_box(c, kLine, {xmid - a / 2, cc - 6 * k, a, 12 * k}, style, ink(0.75f), TextAlign::Centre);
  }

  draw_postcard_address_side(c, {xmid + 7 * k, my, mx + mw - xmid - 7 * k, mh - 20 * k}, d, paper, k);

  // The air-mail band.
  const float yc = my + mh - 10 * k, t = my + mh - 20 * k;
  c.fill_rounded_rect({mx + 0.6f * k, t + 0.9f * k, mw, 20 * k}, 3 * k, 3 * k, Rgba{0, 0, 0, 0.16f});
  const Rgba navy = mix(Rgba{0.09411765f, 0.1294118f, 0.2470588f, 1}, d.palette[2], 0.1f);
  c.fill_rounded_rect({mx, t, mw, 20 * k}, 3 * k, 3 * k, navy);
  c.draw_rounded_rect({mx + 1.6f * k, t + 1.6f * k, std::max(mw - 3.2f * k, 0.0f), std::max(20 * k - 3.2f * k, 0.0f)},
                      2 * k, 2 * k, Rgba{1, 1, 1, 0.28f}, 0.6f * k);
  const TextStyle label = bahn(9 * k, 3);
  const float sp = 0.3f * k;
  // Eleven characters have ten gaps and nine have eight. Both lines are centred in a common width
  // of at least 44 k.
  const float wby = c.measure_text("BY AIR MAIL", label) + 10 * sp, wpar = c.measure_text("PAR AVION", label) + 8 * sp;
  const float lw = std::max({44 * k, wby, wpar});
  const float x0 = mx + 6 * k;
  draw_spaced_text(c, "PAR AVION", x0 + (lw - wpar) / 2, yc - 8.7f * k, label, Rgba{1, 1, 1, 0.95f}, sp);
  draw_spaced_text(c, "BY AIR MAIL", x0 + (lw - wby) / 2, yc - 0.3f * k, label, Rgba{1, 1, 1, 0.95f}, sp);
  const float xs = x0 + lw + 5 * k;
  round_line(c, {xs, t + 4 * k}, {xs, t + 16 * k}, Rgba{1, 1, 1, 0.35f}, 0.7f * k);
  c.fill_ellipse({xs + 6 * k, yc}, 2.2f * k, 2.2f * k, d.status_colour);
  // The room for the status ends 11 k before the right edge: 8 k for the folded corner and 3 k of
  // air.
  const float w = mx + mw - 8 * k - 3 * k - xs - 11 * k;
  TextStyle status = bahn(10.5f * k, 1);
  if (c.measure_text(d.status, status) > w) status = status.with_size(9.5f * k);
  const RectF box{xs + 11 * k, t, w, 20 * k};
  const SentenceFit fit = fit_sentence(c, d.status, box, box.y + box.h, status, kCardSentenceFloor * k);
  if (!fit.wrap) {
    draw_text_box(c, d.status, box, fit.style, d.status_colour);
  } else if (auto two = c.make_text_layout(d.status, fit.style, TextAlign::Leading, w, 20 * k, true)) {
    // Two lines set close, so that they stay inside the label.
    (*two)->set_uniform_line_spacing(1.12f * fit.style.size(), 0.9f * fit.style.size());
    const auto m = (*two)->metrics();
    c.draw_text_layout({box.x, t + (20 * k - (m ? m->height : 0)) / 2}, **two, d.status_colour);
  }

  const float r = mx + mw, l = r - 8 * k;
  // The corner goes in order: paper over the cut, a shadow, the flap, the crease. The cut reaches
  // 0.5 k past the band's edges so that no navy fringe shows along them.
  const Point cut[] = {{l - 0.5f * k, t - 0.5f * k}, {r + 0.5f * k, t - 0.5f * k}, {r + 0.5f * k, t + 8.5f * k}};
  fill_polygon(c, cut, paper);
  const Point shadow[] = {{l, t + k}, {l + k, t + 9.2f * k}, {r + 0.2f * k, t + 8.6f * k}};
  fill_polygon(c, shadow, Rgba{0, 0, 0, 0.2f});
  const Point flap[] = {{l, t}, {l, t + 8 * k}, {r, t + 8 * k}};
  fill_polygon(c, flap, toward_black(paper, 0.08f));
  round_line(c, {l + 0.4f * k, t + 0.4f * k}, {r - 0.4f * k, t + 7.6f * k}, Rgba{1, 1, 1, 0.7f}, k);
}

}  // namespace velka
