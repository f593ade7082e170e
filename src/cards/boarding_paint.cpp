// The boarding pass's painter: bands, paper, class band, codes and times,
// the route with its plane, title, stamp, detail columns, footer and stub.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "base/time.h"
#include "cards/boarding.h"
#include "cards/card_helpers.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kDark{0.1216f, 0.1059f, 0.0902f, 1};
constexpr Rgba kGrey{0.4314f, 0.4039f, 0.3686f, 1};
constexpr Rgba kGold{0.8471f, 0.6980f, 0.3608f, 1};
constexpr Rgba kCream{0.9804f, 0.9725f, 0.9529f, 1};
constexpr Rgba kStatusGrey{0.3229f, 0.2996f, 0.2712f, 1};

struct TextRun {
  TextStyle style;
  std::string text;
  Rgba colour;
};

// Runs side by side 3.5 apart on one baseline, from x or ending at x.
float draw_text_runs(Canvas& c, std::span<const TextRun> runs, float x, float baseline, bool right) {
  // Every width is measured before the first draw, because a right-aligned row needs its total to
  // find where it starts.
  std::vector<float> widths;
  float total = 0;
  for (const TextRun& r : runs) {
    widths.push_back(c.measure_text(r.text, r.style));
    total += widths.back();
  }
  // There is one gap fewer than runs, so widths 20, 30 and 40 give 90 + 7 = 97. The check keeps
  // size() - 1 from wrapping round when the span is empty.
  if (runs.size() > 1) total += 3.5f * static_cast<float>(runs.size() - 1);
  float at = right ? x - total : x;
  for (size_t i = 0; i < runs.size(); ++i) {
    draw_text_baseline(c, runs[i].text, at, baseline, runs[i].style, runs[i].colour);
    at += widths[i] + 3.5f;
  }
  // body hands the totals of its two rows to stamp, which looks for room between them.
  return total;
}

// The outline points along +x with its nose at (1, 0) and its wings mirrored about that axis. Each
// point is scaled by size, turned by angle in radians and then moved to centre, so size is the
// distance from centre to nose. As y grows downward, a negative angle lifts the nose.
void fill_plane_silhouette(Canvas& c, Point centre, float size, float angle, const Rgba& colour) {
  constexpr Point kUnit[] = {{1, 0},          {0.86f, -0.1f},   {0.22f, -0.11f}, {-0.18f, -0.9f}, {-0.36f, -0.9f},
                             {-0.14f, -0.11f}, {-0.68f, -0.08f}, {-0.84f, -0.38f}, {-0.98f, -0.38f}, {-0.9f, 0},
                             {-0.98f, 0.38f},  {-0.84f, 0.38f},  {-0.68f, 0.08f},  {-0.14f, 0.11f},  {-0.36f, 0.9f},
                             {-0.18f, 0.9f},   {0.22f, 0.11f},   {0.86f, 0.1f},    {1, 0}};
  const float ca = std::cos(angle), sa = std::sin(angle);
  std::vector<Point> pts;
  for (Point p : kUnit)
    pts.push_back({centre.x + size * (p.x * ca - p.y * sa), centre.y + size * (p.x * sa + p.y * ca)});
  fill_polygon(c, pts, colour);
}

// hw and hh are half the width and half the height, so the shape spans twice each of them.
void diamond(Canvas& c, Point centre, float hw, float hh, const Rgba& colour) {
  const Point pts[] = {{centre.x, centre.y - hh}, {centre.x + hw, centre.y}, {centre.x, centre.y + hh},
                       {centre.x - hw, centre.y}};
  fill_polygon(c, pts, colour);
}

// One pass being drawn. The canvas, rect, pass, card data and palette colours are held by
// reference, so a Painter must not outlive the call that made it. draw_boarding_card fills it with
// a plain brace list, so the order of the fields here and the order of the values there must
// change together.
struct Painter {
  Canvas& c;
  const RectF& rect;
  float x, y, W, H, S, R;
  const BoardingPass& pass;
  const CardData& d;
  BoardingState state;
  const Rgba &p1, &p2, &p3;

  // Lays down the coloured ground: 28 units of header, a footer from 160 to the bottom, and the
  // stub right of the split. The stub is filled 112 wide whatever S is, which matches the split
  // that draw_boarding_prelude picks. The stops are translucent, so what lies beneath shows
  // through.
  void bands() {
    const GradientStop header[] = {{0, scaled(p1, 0.5f).with_alpha(0.74f)}, {1, scaled(p2, 0.45f).with_alpha(0.7f)}};
    fill_rect_gradient(c, {x, y, S - x, 28}, {x, y}, {S, y}, header);
    const GradientStop footer[] = {{0, scaled(p1, 0.38f).with_alpha(0.8f)}, {1, scaled(p2, 0.34f).with_alpha(0.76f)}};
    fill_rect_gradient(c, {x, y + 160, S - x, H - 160}, {x, y}, {S, y}, footer);
    // The stops at 0.4 and 0.5 sit close together, so the stub darkens quickly just above its
    // middle instead of evenly down its height.
    const GradientStop stub[] = {{0, scaled(p2, 0.4f).with_alpha(0.66f)},
                                 {0.4f, scaled(p1, 0.36f).with_alpha(0.68f)},
                                 {0.5f, scaled(p1, 0.28f).with_alpha(0.84f)},
                                 {1, scaled(p1, 0.22f).with_alpha(0.88f)}};
    fill_rect_gradient(c, {S, y, 112, H}, {S, y}, {S, y + H}, stub);
    struct Wave {
      float base, phase;
    };
    for (const Wave& wv : {Wave{y + 7, 0}, Wave{y + 14, 1.7f}, Wave{y + 21, 3.4f}}) {
      std::vector<Point> pts;
      // 19 points make 18 pieces, so the first point lies on the left edge and the last on the
      // split. With a swing of 2.5 about y + 21, the lowest wave reaches y + 23.5 and stays inside
      // the header.
      for (int i = 0; i <= 18; ++i) {
        const float X = x + (S - x) * static_cast<float>(i) / 18;
        pts.push_back({X, wv.base + 2.5f * std::sin((X - x) / 14 + wv.phase)});
      }
      for (size_t i = 1; i < pts.size(); ++i) round_line(c, pts[i - 1], pts[i], white(0.16f), 0.6f);
    }
    const Rgba accent = lighten(p3, 0.25f);
    // A 1.5 wide line centred on 27.25 ends at 28, exactly where the paper begins, so the paper
    // drawn afterwards doesn't cover it.
    round_line(c, {x, y + 27.25f}, {S, y + 27.25f}, accent, 1.5f);
    round_line(c, {x, y + 160.75f}, {S, y + 160.75f}, accent.with_alpha(0.7f), 1);
  }

  // Fills the middle part from y + 28 to y + 160, then adds the faint mark, the class band down
  // the left edge and the inner shadows. It has to run before header and body, which print on top
  // of it.
  void paper() {
    draw_paper_grain(c, {x, y + 28, S - x, 132}, 0, pass.paper, d.seed);
    const Rgba mark = scaled(p1, 0.45f).with_alpha(0.05f);
    draw_arc(c, {S - 54, y + 114}, 44, 9, 0.08f, 0.92f, mark);
    draw_arc(c, {S - 54, y + 114}, 30, 1.5f, 0.6f, 1.45f, mark);
    c.fill_ellipse({S - 48, y + 110}, 7, 7, mark);

    // Energy 5 gets a gold band. Otherwise the third palette colour is darkened by 12%, and its
    // alpha moves 12% of the way to opaque: 0.5 becomes 0.56, while 1 stays 1.
    const Rgba band = d.energy && *d.energy == 5
                          ? kGold
                          : Rgba{p3.r * 0.88f, p3.g * 0.88f, p3.b * 0.88f, p3.a + 0.12f * (1 - p3.a)};
    c.fill_rect({x, y + 28, 11, 132}, band);
    round_line(c, {x + 11, y + 28}, {x + 11, y + 160}, black(0.18f), 0.7f);
    // The lettering follows the band's brightness, so it stays readable on gold or a pale palette
    // as well as on a dark one.
    const Rgba on_band = luminance(band) > 0.5f ? kDark.with_alpha(0.86f) : kWhite;
    const std::string cls = boarding_class(d.energy);
    {
      // The pivot is the middle of the band: 5.5 is half its width of 11, and 94 is 28 plus half
      // of 132. The text is laid out level around that point and the turn stands it on end. The
      // braces end the turn's lifetime before the two diamonds are drawn upright.
      Turned turned(c, -0.25f, {x + 5.5f, y + 94});
      // measure_text knows nothing of the letter spacing, so 1.6 per letter is added before
      // halving: 11.2 for the seven letters of ECONOMY. Counting bytes works because the class
      // names are plain ASCII.
      const float w = c.measure_text(cls, bahn(9, 3));
      draw_spaced_text(c, cls, x + 5.5f - (w + 1.6f * static_cast<float>(cls.size())) / 2, y + 89, bahn(9, 3),
                       on_band, 1.6f);
    }
    diamond(c, {x + 5.5f, y + 37}, 1.65f, 2.2f, on_band);
    diamond(c, {x + 5.5f, y + 151}, 1.65f, 2.2f, on_band);

    const GradientStop top[] = {{0, black(0.13f)}, {1, black(0)}};
    fill_rect_gradient(c, {x, y + 28, S - x, 5}, {x, y + 28}, {x, y + 33}, top);
    // The same stops serve the lower edge with the direction swapped, so the dark end lies on y +
    // 160 and the shadow fades upward.
    fill_rect_gradient(c, {x, y + 156, S - x, 4}, {x, y + 160}, {x, y + 156}, top);
    const GradientStop side[] = {{0, black(0.08f)}, {1, black(0)}};
    fill_rect_gradient(c, {S - 6, y + 28, 6, 132}, {S, y}, {S - 6, y}, side);
  }

  // Prints the airline line on the header band and the FROM and TO labels at the top of the paper.
  // Right-aligned texts subtract their own width from S - 14, because draw_spaced_text only draws
  // from a left edge.
  void header() {
    draw_arc(c, {x + 29, y + 14}, 6.5f, 2, 0.12f, 0.95f, kWhite);
    c.fill_ellipse({x + 30, y + 13}, 2.6f, 2.6f, lighten(p3, 0.25f));
    draw_spaced_text(c, "VELKA AIR", x + 41, y + 7.5f, bahn(13, 3), kWhite, 2);
    constexpr std::string_view kPass = "BOARDING PASS · 登机牌";
    const float w = c.measure_text(kPass, bahn(10, 2));
    // 30.4 is the letter spacing of the whole label, 19 characters at 1.6. A change to the text or
    // its spacing needs this number changed too; the 2.4 for TO is likewise 2 at 1.2.
    draw_spaced_text(c, kPass, S - 14 - (w + 30.4f), y + 9, bahn(10, 2), white(0.94f), 1.6f);
    draw_spaced_text(c, "FROM", x + 22, y + 31, bahn(9, 2), kGrey, 1.2f);
    const float tw = c.measure_text("TO", bahn(9, 2));
    draw_spaced_text(c, "TO", S - 14 - (tw + 2.4f), y + 31, bahn(9, 2), kGrey, 1.2f);
  }

  // Prints the paper's contents from top to bottom. Widths measured on the way decide what comes
  // later: the two codes set the ends of the route, and the time rows and the title set the place
  // of the stamp.
  void body() {
    const float wF = draw_text_box(c, pass.from_code, {x + 21, y + 40, 80, 32}, bahn(28, 3), kDark);
    draw_text_box(c, pass.to_code, {S - 98, y + 40, 85, 32}, bahn(28, 3), pass.ink, TextAlign::Trailing);
    const float wT = c.measure_text(pass.to_code, bahn(28, 3));
    const uint64_t n = pass.song_count;

    const CivilTime dep = card_local_time(d.made_at);
    // The arrival allows 210 seconds a song, so 20 songs land 4200 seconds, or 70 minutes, after
    // departure. Boarding is 1200 seconds, or 20 minutes, before it.
    const CivilTime arr = card_local_time(d.made_at, 210 * static_cast<int64_t>(n));
    const CivilTime boards = card_local_time(d.made_at, -1200);
    const TextRun dep_runs[] = {{bahn(9, 2), "DEP", kGrey},
                                {bahn(11, 2), format_time("%H:%M", dep), kDark},
                                {bahn(9.5f, 0), format_time("%a %d %b", dep), kGrey}};
    const float wDEP = draw_text_runs(c, dep_runs, x + 22, y + 81, false);
    const TextRun arr_runs[] = {{bahn(9.5f, 0), std::to_string(n) + " stops ·", kGrey},
                                {bahn(9, 2), "ARR", kGrey},
                                {bahn(11, 2), format_time("%H:%M", arr), kDark},
                                {bahn(9.5f, 0), "est.", kGrey}};
    const float wARR = draw_text_runs(c, arr_runs, S - 14, y + 81, true);

    // The route runs between the two codes with 14 units clear at each end. With x = 0, S = 388, a
    // 50 wide departure code and a 60 wide destination code, ea is 86, eb is 300 and rw is 214.
    // The cap of 84 keeps a wide destination code from being counted beyond its 85 wide box.
    const float ea = x + 22 + wF + 14, eb = S - 14 - std::min(wT, 84.0f) - 14, rw = eb - ea;
    route(ea, rw);

    // The line under the codes.
    std::string under;
    if (state == BoardingState::AtTheGate) {
      under = "Now boarding · " + std::string(card_song_name(d, 0));
    } else {
      // Reading the index without a check relies on boarding_state giving InFlight or Holding only
      // when playing_index is set.
      const size_t i = static_cast<size_t>(*d.playing_index);
      const std::string word = state == BoardingState::InFlight ? "In flight" : "Holding";
      const std::string title(card_song_name(d, i));
      const std::string artist(card_song_singer(d, i));
      under = word + " · " + title + " — " + artist;
      // The artist is the first thing to go when the line is wider than its box, which reaches 4
      // units past the route at both ends.
      if (c.measure_text(under, segoe(9, 1)) > rw + 8) under = word + " · " + title;
    }
    draw_text_box(c, under, {ea - 4, y + 36, rw + 8, 11}, segoe(9, 1), kStatusGrey, TextAlign::Centre);

    // Title.
    const float A = (S - 14) - (x + 22);
    // The sizes are tried from the largest down and the first that fits wins. A title too wide
    // even at 12.5 keeps 12.5, and its width is then limited by the box.
    float size = 12.5f;
    for (float s : {17.0f, 15.5f, 14.0f, 13.0f, 12.5f})
      if (c.measure_text(d.title, segoe(s, 3)) <= A) {
        size = s;
        break;
      }
    const float wT2 = draw_text_box(c, d.title, {x + 22, y + 84, A, 22}, segoe(size, 3), kDark);
    const float op = c.measure_text("OPERATED BY", bahn(9, 2)), qq = c.measure_text("QQ Music", bahn(11.5f, 2));
    // The operator line shares the title's row, so it appears only if the title leaves its two
    // texts, their gap and 24 units of air. With texts of 50 and 45, more than 126 units must be
    // free.
    if (A - wT2 > op + qq + 7 + 24) {
      const TextRun runs[] = {{bahn(9, 2), "OPERATED BY", kGrey}, {bahn(11.5f, 2), "QQ Music", kDark}};
      draw_text_runs(c, runs, S - 14, y + 100.5f, true);
    }
    stamp(wDEP, wARR, A, wT2);
    draw_dashed_line(c, {x + 22, y + 125}, {S - 14, y + 125}, 2, 2, kGrey.with_alpha(0.5f), 0.8f);
    details(boards);
  }

  // A shallow arch over t from 0 to 1: both ends lie at y + 60, and the middle rises by 28 * 0.25
  // = 7 to y + 53.
  Point route_point(float ea, float rw, float t) const { return {ea + rw * t, y + 60 - 28 * t * (1 - t)}; }

  // Draws the line, the stops, the two end marks and then the plane, each on top of the one
  // before. q is the share of the route already flown.
  void route(float ea, float rw) {
    const uint64_t n = pass.song_count;
    const bool chosen = d.playing_index.has_value();
    // An index past the end counts as the last song, and a single song leaves q at 0 instead of
    // dividing by zero. Index 4 of 9 songs gives 4 / 8 = 0.5.
    const float q = chosen && n >= 2
                        ? static_cast<float>(std::min<uint64_t>(*d.playing_index, n - 1)) / static_cast<float>(n - 1)
                        : 0.0f;
    // The flown part is solid, and after it only the even pieces are drawn, which makes the
    // dashes. With q = 0.5, pieces 0 to 15 are solid and 16, 18 and so on are grey. The 0.001
    // absorbs rounding where a piece ends right at q.
    for (int k = 0; k < 32; ++k) {
      const float t0 = static_cast<float>(k) / 32, t1 = static_cast<float>(k + 1) / 32;
      if (chosen && t1 <= q + 0.001f)
        round_line(c, route_point(ea, rw, t0), route_point(ea, rw, t1), pass.ink.with_alpha(0.75f), 1.4f);
      else if (k % 2 == 0)
        round_line(c, route_point(ea, rw, t0), route_point(ea, rw, t1), kGrey.with_alpha(0.32f), 0.7f);
    }
    for (uint64_t i = 0; i < n; ++i) {
      // The stops are spaced with the same division as q, so the chosen song's dot falls exactly
      // under the plane.
      const float t = n == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1);
      const Point p = route_point(ea, rw, t);
      if (chosen && t <= q + 0.001f)
        c.fill_ellipse(p, 1.7f, 1.7f, pass.ink);
      else
        c.fill_ellipse(p, 1.3f, 1.3f, kGrey.with_alpha(0.8f));
    }
    const Point o = route_point(ea, rw, 0), e = route_point(ea, rw, 1);
    // The end marks come after the dots and cover the first and last of them: an open ring for the
    // departure, a solid disc with a paper hole for the destination.
    c.fill_ellipse(o, 3.2f, 3.2f, pass.paper);
    c.draw_ellipse(o, 3.2f, 3.2f, kDark, 1.2f);
    c.fill_ellipse(e, 3.4f, 3.4f, pass.ink);
    c.fill_ellipse(e, 1.3f, 1.3f, pass.paper);

    // With no chosen song the plane waits 13 units along the line, but never beyond the middle. A
    // width of 200 gives t = 0.065, and a width of 20 gives 0.65, which is cut to 0.5. The inner
    // max prevents a division by zero or by a negative width.
    const float t = chosen ? q : std::min(13 / std::max(rw, 1.0f), 0.5f);
    // This is the direction of route_point's curve: the height changes by -28 * (1 - 2t) while x
    // changes by rw. The plane climbs in the first half, is level at t = 0.5 and descends
    // afterwards.
    const float angle = std::atan2(-28 * (1 - 2 * t), rw);
    const Point p = route_point(ea, rw, t);
    // A disc of paper colour clears the line and dots behind the plane, so they don't run through
    // its outline.
    c.fill_ellipse(p, 7.5f, 7.5f, pass.paper);
    if (state == BoardingState::InFlight) {
      fill_plane_silhouette(c, p, 7.5f, angle, pass.ink);
    } else if (state == BoardingState::Holding) {
      SavedTransform saved(c);
      // rotation_turns takes turns, so the radians are divided by a full circle. The rotation is
      // combined with the transform already in force, which keeps whatever placement the canvas
      // had.
      c.set_transform(Matrix::rotation_turns(angle / (2 * std::numbers::pi_v<float>), p) * saved.saved());
      constexpr float kTau = 2 * std::numbers::pi_v<float>;
      for (int j = 0; j < 20; ++j) {
        constexpr int kSteps = 4;
        Point arc[kSteps + 1];
        for (int s = 0; s <= kSteps; ++s) {
          // The loop around the plane is cut into 40 equal parts and each dash covers every other
          // one: dash 0 runs from 0 to 1/40 of a turn, dash 1 from 2/40 to 3/40.
          const float f = (2 * static_cast<float>(j) + static_cast<float>(s) / kSteps) / 40;
          arc[s] = {p.x + 11 * std::cos(kTau * f), p.y + 4.5f * std::sin(kTau * f)};
        }
        stroke_polyline(c, arc, kGrey.with_alpha(0.6f), 0.8f);
      }
      // The turn must be undone first, since the silhouette applies the angle itself and would
      // otherwise be tilted twice.
      c.set_transform(saved.saved());
      fill_plane_silhouette(c, p, 7, angle, kGrey);
    } else {
      fill_plane_silhouette(c, p, 7, angle, kDark.with_alpha(0.85f));
    }
  }

  // Prints the tilted state stamp if there is room for it. It is drawn as three outlines, the
  // text, and then flecks of paper colour that make the ink look worn.
  void stamp(float wDEP, float wARR, float A, float wT2) {
    const char* text = state == BoardingState::InFlight  ? "BOARDED"
                       : state == BoardingState::Holding ? "ON HOLD"
                                                         : "CHECKED IN";
    const TextStyle style = bahn(10.5f, 3);
    // The width is the text, 1.4 of spacing a letter, and 7 units of padding on both sides. Byte
    // length equals letter count because the three texts are ASCII.
    const float sw = c.measure_text(text, style) + 1.4f * static_cast<float>(std::string_view(text).size()) + 14;
    const auto centre = boarding_stamp_centre(x, y, S, wDEP, wARR, A, wT2, sw);
    if (!centre) return;
    const float cx = centre->x, cy = centre->y;
    Turned turned(c, -9.0f / 360, *centre);
    const Rgba colour = scaled(p2, 0.65f);
    const float left = cx - sw / 2, top = cy - 8.75f;
    c.draw_rounded_rect({left + 0.6f, top + 0.6f, sw, 17.5f}, 3, 3, colour.with_alpha(0.287f), 0.6f);
    c.draw_rounded_rect({left, top, sw, 17.5f}, 3, 3, colour.with_alpha(0.82f), 1.4f);
    // The inner frame is set in by 2.2 on each side, so its height is 17.5 - 4.4 = 13.1.
    c.draw_rounded_rect({left + 2.2f, top + 2.2f, std::max(sw - 4.4f, 0.0f), 13.1f}, 1.8f, 1.8f,
                        colour.with_alpha(0.41f), 0.6f);
    // The text starts at 7.7, not 7, because spacing also follows the last letter. The extra 0.7,
    // half of 1.4, leaves equal margins left and right.
    draw_spaced_text(c, text, left + 7.7f, cy - 5.775f, style, colour.with_alpha(0.82f), 1.4f);
    // The seed gives 12 to 18 flecks. Mixing it with a different constant for radius, x and y
    // keeps the three from moving in step, and the same playlist wears the same way at every
    // paint.
    const uint32_t spots = d.seed % 7u + 12u;
    for (uint32_t i = 0; i < spots; ++i) {
      const float r = 0.5f + 0.6f * card_hash_mix(d.seed ^ 0x77u, i);
      c.fill_ellipse({left + card_hash_mix(d.seed ^ 0x5ECu, i) * sw, top + card_hash_mix(d.seed ^ 0xC5Eu, i) * 17.5f},
                     r, r, pass.paper.with_alpha(0.85f));
    }
  }

  // Prints the five detail columns and, to their right, the code strip. A column's w is its pitch,
  // the distance to the next column.
  void details(const CivilTime& boards) {
    struct Column {
      const char* label;
      float w;
      std::string value;
    };
    // The letter runs from A to F by the seed, followed by the artist count: a remainder of 2 and
    // 7 artists make C7.
    const std::string gate = std::string(1, static_cast<char>('A' + d.seed % 6u)) + std::to_string(pass.artist_count);
    const Column cols[] = {{"FLIGHT", 50, pass.flight},
                           {"GATE", 34, gate},
                           {"SEAT", 36, pass.seat},
                           {"BOARDS", 44, format_time("%H:%M", boards)},
                           {"ZONE", 34, d.energy ? std::to_string(*d.energy) : "Any"}};
    float cx = x + 22;
    for (size_t i = 0; i < std::size(cols); ++i) {
      if (i > 0) round_line(c, {cx - 5, y + 130}, {cx - 5, y + 154}, kGrey.with_alpha(0.3f), 0.8f);
      draw_spaced_text(c, cols[i].label, cx, y + 129, bahn(9, 2), kGrey, 0.9f);
      // The value box is 6 narrower than the column, which ends it 1 unit before the divider at cx
      // - 5. The seat, at index 2, takes the pass's ink colour.
      draw_text_box(c, cols[i].value, {cx, y + 138, cols[i].w - 6, 18}, bahn(15, 3), i == 2 ? pass.ink : kDark);
      cx += cols[i].w;
    }
    round_line(c, {cx - 5, y + 130}, {cx - 5, y + 154}, kGrey.with_alpha(0.3f), 0.8f);

    // The code strip right of the columns.
    const float E = S - 14, x0 = E - std::min(E - (x + 220), 74.0f), r0 = E - 16.2f;
    auto bar = [&](float a, float b, float top, float h) {
      if (b > a) c.fill_rect({a, top, b - a, h}, kDark);
    };
    for (auto [a, b] : {std::pair{0.0f, 7.2f}, {8.1f, 9.0f}, {9.9f, 10.8f}, {11.7f, 12.6f}})
      bar(x0 + a, x0 + b, y + 130, 24);
    for (auto [a, b] : {std::pair{0.0f, 6.3f}, {7.2f, 8.1f}, {10.8f, 11.7f}, {12.6f, 13.5f}, {15.3f, 16.2f}})
      bar(r0 + a, r0 + b, y + 130, 24);
    // The columns add up to 198, so with the 22 margin they end at x + 220, where the strip may
    // begin; a new column width must be carried over to that number. At the full 74 units, L to M
    // is 39.8 wide. On a narrow pass L reaches M and the rows between the end bars are left out.
    const float L = x0 + 16.65f, M = r0 - 1.35f;
    if (L < M)
      for (uint32_t r = 0; r < 6; ++r) {
        // Each of the six rows mixes its number into the seed, so the rows differ. They are 4 high
        // and together fill the 24 of the end bars.
        const uint32_t sA = d.seed ^ 0x417u ^ (977u * r), sB = d.seed ^ 0x5E4Du ^ (131u * r);
        float X = L;
        // The step of 1.8 is the narrowest bar plus the narrowest gap, 0.9 each, so the bound
        // can't cut a row short. For 39.8 units it allows 24 steps.
        for (uint32_t j = 0, most = card_step_bound(L, M, 1.8f); j < most && X < M; ++j) {
          const float bw = (std::floor(2.6f * card_hash_mix(sA, j)) + 1) * 0.9f;
          // The last bar is cut at M, so it can't run into the right end bars.
          bar(X, std::min(X + bw, M), y + 130 + 4 * static_cast<float>(r), 4);
          X += bw + (std::floor(2.2f * card_hash_mix(sB, j)) + 1) * 0.9f;
        }
      }
  }

  void footer() {
    const float m = y + 160 + (H - 160) / 2;
    const float wP = draw_spaced_text(c, "PASSENGER", x + 22, m - 4.5f, bahn(9, 2), white(0.68f), 1);
    const float wY = draw_text_box(c, "YOU", {x + 26 + wP, m - 8, 40, 16}, bahn(13, 3), kWhite);
    // The footer is set from left to right, and each item's measured width places the next one.
    // The diamond, the dot and the status line all hang off this X.
    const float X = x + 26 + wP + wY;
    diamond(c, {X + 6.5f, m}, 2.55f, 3.4f, kGold);
    c.fill_ellipse({X + 18.5f, m}, 3, 3, d.status_colour);
    if (d.is_playing) c.draw_ellipse({X + 18.5f, m}, 5.5f, 5.5f, d.status_colour.with_alpha(0.45f), 1);
    // The whole footer's height, for a status that needs two lines.
    draw_sentence(c, d.status, {X + 27.5f, m - 12, (S - 14) - (X + 27.5f), 24}, segoe(10, 1), d.status_colour,
                  TextAlign::Leading, kCardSentenceFloor);
  }

  void stub() {
    // The text column keeps 12 units from the split and 22 from the right edge, where the upright
    // notice runs. A 112 wide stub leaves 78.
    const float u = S + 12, iw = R - 22 - u;
    // A stub line's two texts never meet: the one that yields is cut short
    // of the other by its box.
    const float airline = draw_spaced_text(c, "VELKA AIR", u, y + 8, bahn(9, 2), white(0.88f), 1.4f);
    // draw_spaced_text returns 0 when it can't lay the text out, and the flight number then gets
    // the whole line.
    const float flight_x = airline > 0 ? u + airline + 1 : u;
    draw_text_box(c, pass.flight, {flight_x, y + 7, std::max(0.0f, u + iw - flight_x), 11}, bahn(9.5f, 0),
                  white(0.74f), TextAlign::Trailing);
    draw_spaced_text(c, "SEAT", u, y + 24, bahn(9, 2), white(0.74f), 1.2f);
    draw_text_box(c, pass.seat, {u - 1, y + 31, 0.6f * iw, 28}, bahn(28, 3), kWhite);
    char seq[16];
    std::snprintf(seq, sizeof seq, "SEQ %03u", d.seed % 180u + 1u);
    const std::string lines[] = {std::string(boarding_seat_position(pass.seat_letter)),
                                 d.energy ? "ZONE " + std::to_string(*d.energy) : "ZONE ANY", seq};
    for (int i = 0; i < 3; ++i)
      draw_text_box(c, lines[i], {u, y + 31 + 9.5f * static_cast<float>(i), iw, 10}, bahn(9, 0), white(0.74f),
                    TextAlign::Trailing);
    draw_text_box(c, pass.seat_letter ? "ROW " + std::to_string(pass.row) : "ROW —", {u, y + 60, iw, 10.5f},
                  bahn(9, 0), white(0.74f), TextAlign::Trailing);
    for (int k = 0; k < 6; ++k) {
      // The seats are 7.8 apart, with 4.5 more after the third for the aisle: the third starts at
      // u + 15.6 and the fourth at u + 27.9.
      const float xk = u + 7.8f * static_cast<float>(k) + (k >= 3 ? 4.5f : 0.0f);
      if (pass.seat_letter && *pass.seat_letter - 'A' == k)
        c.fill_rounded_rect({xk, y + 62, 6.5f, 6.5f}, 1.5f, 1.5f, lighten(p1, 0.25f));
      else
        c.draw_rounded_rect({xk + 0.4f, y + 62.4f, 5.7f, 5.7f}, 1.3f, 1.3f, white(0.55f), 0.8f);
    }
    // The time is drawn first because its width decides how much of the line is left for the route
    // on its left.
    const float departure = draw_text_box(c, format_time("%H:%M", card_local_time(d.made_at)), {u, y + 72, iw, 13},
                                          bahn(11.5f, 0), white(0.74f), TextAlign::Trailing);
    draw_text_box(c, std::string(pass.from_code) + " → " + pass.to_code,
                  {u, y + 72, departure > 0 ? std::max(0.0f, iw - departure - 2) : iw, 13}, bahn(11.5f, 2), kWhite);

    // The square code.
    const RectF sq{u + (iw - 48) / 2, y + 88, 48, 48};
    c.fill_rounded_rect(sq, 4, 4, kCream);
    // 21 modules share 41 units, which with 3.5 of margin on both sides makes 48. Each module is
    // drawn 0.05 larger so that no hairline shows between neighbours.
    const float m = 41.0f / 21;
    for (int k = 0; k < 21; ++k)
      for (int l = 0; l < 21; ++l)
        if (boarding_module(d.seed, k, l))
          c.fill_rect({sq.x + 3.5f + static_cast<float>(l) * m, sq.y + 3.5f + static_cast<float>(k) * m, m + 0.05f,
                       m + 0.05f},
                      kDark);

    caption(u, iw);
    char etkt[40];
    std::snprintf(etkt, sizeof etkt, "ETKT 618 %04u %04u", d.seed % 10000u, (d.seed >> 9) % 10000u);
    draw_text_box(c, etkt, {u, y + 168, iw, 11}, bahn(9, 0), white(0.62f), TextAlign::Centre);
    {
      // The pivot is the centre of the 132 by 11 box below, so the notice turns in place.
      Turned turned(c, -0.25f, {R - 9, y + H / 2 + 6});
      draw_text_box(c, "NON-TRANSFERABLE · GATE CLOSES 15 MIN", {R - 75, y + H / 2 + 0.5f, 132, 11}, bahn(9, 0),
                    white(0.52f), TextAlign::Centre);
    }
  }

  // Prints the request in quotation marks under the square code, on at most two lines. It
  // estimates how many characters fit, lays them out, and shortens the text while it still takes
  // more than two lines.
  void caption(float u, float iw) {
    const std::string_view cap = d.request_label;
    if (ucd::trim_white_space(cap).empty()) return;
    const TextStyle style = ink_free(10);
    const std::string whole = "“" + std::string(cap) + "”";
    size_t budget = std::max<size_t>(char_count(cap), 1);
    const float width = c.measure_text(whole, style);
    // Never cuts below 4, which is three characters and the ellipsis.
    auto floor4 = [](size_t v) { return v < 5 ? size_t{4} : v; };
    // The guess allows for 1.8 lines, since wrapping wastes some room. With iw = 78, a 300 wide
    // quote of 50 characters gives 1.8 * 78 * 50 / 300, so 23.
    if (width > 1.8f * iw)
      budget = floor4(static_cast<size_t>(std::floor(1.8f * iw * static_cast<float>(budget) / width)));
    for (int attempt = 0; attempt < 4; ++attempt) {
      const std::string text = "“" + truncate_with_ellipsis(cap, budget) + "”";
      auto layout = c.make_text_layout(text, style, TextAlign::Centre, iw, 26, true);
      if (!layout) return;
      const auto metrics = (*layout)->metrics();
      if (!metrics) return;
      if (metrics->line_count > 2) {
        // Each retry drops a fifth, so 23 goes to 18, 14 and then 11. If the fourth try still
        // takes too many lines, the uncut quote goes into a one-line box after the loop.
        budget = floor4(4 * budget / 5);
        continue;
      }
      c.draw_text_layout({u, metrics->line_count == 2 ? y + 139 : y + 145}, **layout, white(0.9f));
      return;
    }
    draw_text_box(c, whole, {u, y + 145, iw, 13}, style, white(0.9f), TextAlign::Centre);
  }
};

}  // namespace

// Order matters here: paper covers the ground that bands laid, header and body print on the paper,
// and the notches and perforation go last because they cross the seam between pass and stub.
void draw_boarding_card(Canvas& c, const RectF& rect, float split, const BoardingPass& pass, const CardData& d) {
  Painter p{c,
            rect,
            rect.x,
            rect.y,
            rect.w,
            rect.h,
            split,
            rect.x + rect.w,
            pass,
            d,
            boarding_state(d),
            d.palette[0],
            d.palette[1],
            d.palette[2]};
  p.bands();
  p.paper();
  p.header();
  p.body();
  p.footer();
  p.stub();
  // The notches are whole circles centred on the card's top and bottom edges. The clip set by
  // draw_boarding_prelude hides the outer halves.
  c.fill_ellipse({split, rect.y}, 7, 7, kBlack);
  c.fill_ellipse({split, rect.y + rect.h}, 7, 7, kBlack);
  float t = rect.y + 11.3f;
  // The count limit ends the loop even if the coordinates are so large that adding 5.8 no longer
  // changes t. At a height of 200 the dots run from 11.3 to 188.7, which makes 31.
  for (uint32_t i = 0, most = card_step_bound(t, rect.y + rect.h - 11.3f, 5.8f); i < most && t <= rect.y + rect.h - 11.3f;
       ++i, t += 5.8f)
    c.fill_ellipse({split, t}, 1.3f, 1.3f, kBlack);
}

void draw_boarding_prelude(Canvas& c, const RectF& rect, const CardData& d) {
  const float split = rect.x + rect.w - 112;
  const BoardingPass pass = boarding_pass(d);
  // The clip must exist before anything is drawn, and it is lifted when it goes out of scope after
  // the painter returns.
  CardClip clip(c, rect);
  draw_boarding_card(c, rect, split, pass, d);
}

}  // namespace velka
