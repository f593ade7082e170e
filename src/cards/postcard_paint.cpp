// The postcard's frame and picture side: the air-mail ring, the paper with
// the torn picture window, engraved lines, "Greetings from", the title with
// its extrusion, outlines and gradient fill, the route of the songs, the
// caption and the printer's line.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cards/card_helpers.h"
#include "cards/postcard.h"
#include "gfx/fills.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr Rgba kCream{1, 0.9568627f, 0.8627451f, 1};
constexpr Rgba kFrameWhite{0.9843137f, 0.9686275f, 0.9254902f, 1};

Rgba cream(float a) { return kCream.with_alpha(a); }

// A list with fewer than two points adds nothing, so the path can end up with no figures at all, a
// case draw_polylines checks for. The filled flag also closes the figure.
void add_figure(Path& path, std::span<const Point> pts, bool filled) {
  if (pts.size() < 2) return;
  path.begin(pts[0], filled);
  for (size_t i = 1; i < pts.size(); ++i) path.line_to(pts[i]);
  path.end(filled);
}

// Several polylines as one alternate-filled geometry (hollow and open when
// not filled), filled and or stroked.
void draw_polylines(Canvas& c, std::span<const std::vector<Point>> lists, const std::optional<Rgba>& fill,
                    const std::optional<std::pair<Rgba, float>>& stroke) {
  // The presence of a fill decides the shape too: with a fill the figures are closed areas,
  // without one they are open lines. With alternate filling, an outline lying inside another
  // becomes a hole, which is how the paper gets its picture window.
  Path path;
  path.fill_mode = FillMode::Alternate;
  for (const auto& pts : lists) add_figure(path, pts, fill.has_value());
  if (path.figures.empty()) return;
  const Geometry g = Geometry::from_path(std::move(path));
  if (fill) c.fill_geometry(g, *fill);
  if (stroke) c.draw_geometry(g, stroke->first, stroke->second);
}

// Scales a unit outline by s around the centre. The nose is at +x and the lower half mirrors the
// upper, so with s = 6.5k the nose reaches 6.5k to the right of the centre.
void draw_plane_mark(Canvas& c, Point centre, float s, const std::optional<Rgba>& fill, const Rgba& stroke,
                     float width) {
  constexpr Point kUnit[] = {{1, 0},          {0.70f, -0.14f}, {0.12f, -0.14f}, {-0.30f, -0.80f}, {-0.46f, -0.80f},
                             {-0.22f, -0.14f}, {-0.62f, -0.14f}, {-0.80f, -0.44f}, {-0.94f, -0.44f}, {-0.86f, 0},
                             {-0.94f, 0.44f},  {-0.80f, 0.44f},  {-0.62f, 0.14f},  {-0.22f, 0.14f},  {-0.46f, 0.80f},
                             {-0.30f, 0.80f},  {0.12f, 0.14f},   {0.70f, 0.14f}};
  std::vector<Point> pts;
  for (Point p : kUnit) pts.push_back({centre.x + s * p.x, centre.y + s * p.y});
  // An unfilled figure stays open, so the first point is repeated to draw the last edge back to
  // the nose.
  if (!fill) pts.push_back(pts.front());
  const std::vector<Point> lists[] = {std::move(pts)};
  draw_polylines(c, lists, fill, std::pair{stroke, width});
}

// The colour of a stop list at a position, straight alpha, clamped.
Rgba colour_at(std::span<const GradientStop> stops, float t) {
  // The list must hold at least one stop, with positions in rising order. Positions before the
  // first or after the last stop take the end colours; with stops at 0 and 1, t = 0.25 gives a mix
  // a quarter of the way from the first to the second.
  if (t <= stops.front().position) return stops.front().colour;
  for (size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].position) {
      const float span = stops[i].position - stops[i - 1].position;
      return mix(stops[i - 1].colour, stops[i].colour, span > 0 ? (t - stops[i - 1].position) / span : 0);
    }
  return stops.back().colour;
}

// Holds references to the canvas, the picture rectangle and the card data, so it must not outlive
// the draw call that fills it. It is initialised by position, so the field order matters. Lengths
// are design units multiplied by k.
struct Picture {
  Canvas& c;
  const RectF& P;
  const CardData& d;
  float k;
  bool failed;

  // Rows of broken, very faint lines. Everything random comes from the seed and the row or segment
  // number, so a card repaints with the same lines; each choice XORs its own constant into the
  // seed to keep the choices independent.
  void engraving() {
    std::vector<std::vector<Point>> groups[3];
    const uint32_t seed = d.seed;
    float y = P.y + 1 * k;
    // The bound uses 2k, the base advance between rows. Rows usually lie further apart than that,
    // so the test on y normally ends the loop first.
    const uint32_t rows = card_step_bound(y, P.bottom(), 2 * k);
    for (uint32_t r = 0; r < rows && y < P.bottom(); ++r) {
      // The cast drops the fraction: a hash value of 0.5 gives 1.5, cut to 1, plus 2 makes three
      // segments.
      const uint32_t n = static_cast<uint32_t>(3 * card_hash_mix(seed ^ 0x5EEDu, r)) + 2;
      const float w = P.w / static_cast<float>(n);
      float x0 = P.x;
      // The remainder keeps the index inside the three groups even if the product reaches 3.
      auto& group = groups[static_cast<uint32_t>(3 * card_hash_mix(seed ^ 0xA1u, r)) % 3];
      for (uint32_t j = 0; j < n; ++j) {
        // Steps of 7 per row give each segment its own number as long as a row has no more than
        // seven segments.
        const uint32_t q = 7 * r + j;
        // The last segment runs to the right edge; the others vary around the even width w and are
        // clamped to that edge.
        const float x1 =
            j + 1 == n ? P.right() : std::min(P.right(), x0 + (0.75f + 0.5f * card_hash_mix(seed ^ 0x5E9Au, q)) * w);
        group.push_back({{x0, y}, {x1, y}});
        x0 = x1 + (3 + 5 * card_hash_mix(seed ^ 0x5E74u, q)) * k;
        // The gaps push later segments to the right. Without this stop, a segment starting past
        // the edge would be drawn backwards to it.
        if (x0 >= P.right()) break;
      }
      y += (2 + 0.6f * card_hash_mix(seed ^ 0xB2u, r)) * k;
    }
    // Rows are gathered by opacity so that each opacity needs just one stroked geometry, not one
    // per row.
    const float alphas[] = {0.015f, 0.03f, 0.045f};
    for (int g = 0; g < 3; ++g)
      draw_polylines(c, groups[g], std::nullopt, std::pair{Rgba{1, 1, 1, alphas[g]}, 0.5f * k});
  }

  // Darkens the picture towards the top and bottom so that cream text stands out, then adds 4k
  // rims along the top and left edges, like the shadow of the paper's cut edge. The two points
  // given to each gradient set its direction.
  void shading() {
    const float band = 34 * k;
    const GradientStop top[] = {{0, black(0.42f)}, {1, black(0)}};
    fill_rect_gradient(c, {P.x, P.y, P.w, band}, {P.x, P.y}, {P.x, P.y + band}, top);
    const GradientStop bottom[] = {{0, black(0)}, {1, black(0.5f)}};
    fill_rect_gradient(c, {P.x, P.bottom() - band, P.w, band}, {P.x, P.bottom() - band}, {P.x, P.bottom()}, bottom);
    const GradientStop rim[] = {{0, black(0.4f)}, {1, black(0)}};
    fill_rect_gradient(c, {P.x, P.y, P.w, 4 * k}, {P.x, P.y}, {P.x, P.y + 4 * k}, rim);
    const GradientStop left[] = {{0, black(0.35f)}, {1, black(0)}};
    fill_rect_gradient(c, {P.x, P.y, 4 * k, P.h}, {P.x, P.y}, {P.x + 4 * k, P.y}, left);
  }

  void greeting() {
    const RectF g{P.x + 10 * k, P.y + 6 * k, P.w - 20 * k, 20 * k};
    const TextStyle style = text_style(14 * k, FontFamily::Georgia, 3, true);
    draw_text_box(c, "Greetings from", {g.x + 0.8f * k, g.y + k, g.w, g.h}, style, black(0.6f));
    // Drawn after the offset dark copy so that it lies on top. The returned width places the start
    // of the rule that follows the words.
    const float tw = draw_text_box(c, "Greetings from", g, style, kCream);
    const float e = g.x + tw + 6 * k, r = P.right() - 10 * k, y = P.y + 17 * k;
    // The rule and its diamond are drawn only if more than 14k is left beside the words. The line
    // stops 5k early because the diamond fills that last stretch.
    if (r - e > 14 * k) {
      round_line(c, {e, y}, {r - 5 * k, y}, cream(0.75f), 0.8f * k);
      const Point head[] = {{r - 5 * k, y}, {r - 2.5f * k, y - 2.2f * k}, {r, y}, {r - 2.5f * k, y + 2.2f * k}};
      fill_polygon(c, head, cream(0.9f));
    }
  }

  void title() {
    const std::string text = card_upper(ucd::trim_white_space(d.title));
    if (text.empty()) return;
    // The box starts 27k down and its height leaves at least 37k below for the route and caption:
    // a picture 120k high gives 56k, and from 134k upwards the height stays at 70k.
    const RectF T{P.x + 13 * k, P.y + 27 * k, P.w - 26 * k, std::min(70 * k, P.h - 64 * k)};
    const PostcardTitleFit fit = postcard_title_size(c, text, T);
    const float z = fit.size * k;
    const TextStyle style = text_style(z, FontFamily::Bahnschrift, 3);
    // Called twice: the first layout stays without colour ranges for the extrusion and outlines,
    // while the second gets the fill colours. Both use the same spacing, so their glyphs line up.
    auto make = [&]() -> TextLayoutPtr {
      auto layout = c.make_text_layout(text, style, TextAlign::Centre, T.w, 4 * T.h, true);
      if (!layout) return nullptr;
      (*layout)->set_uniform_line_spacing(0.96f * z, 0.8f * z);
      return std::move(*layout);
    };
    TextLayoutPtr layout = make();
    if (!layout) return;
    const auto m = layout->metrics();
    const float lh = m ? m->height : 0;
    // Depth follows the fitted size: 30 or more gives 1, 18 gives 0.6, and very small titles stop
    // at 0.55.
    const float t = std::min(1.0f, std::max(0.55f, fit.size / 30));
    // The title sits 4k below the top of its box. If less than 4k is spare it moves up, even above
    // the box top when the text is taller than the box.
    const float y0 = T.y + std::min(4 * k, T.h - lh) + 0.04f * z;
    const Point o{T.x, y0};
    // Five copies step down and to the right; at t = 1 the offsets run from 1.65k to 5.05k.
    for (int i = 1; i <= 5; ++i) {
      const float dd = (0.8f + 0.85f * static_cast<float>(i) * t) * k;
      c.draw_text_layout({o.x + dd, o.y + dd}, *layout, toward_black(d.palette[0], 0.82f));
    }
    constexpr Point kDirs[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-0.7f, -0.7f}, {0.7f, -0.7f}, {-0.7f, 0.7f}, {0.7f, 0.7f}};
    // Eight shifted copies imitate an outline, with 0.7 on the diagonals to keep the distance
    // nearly even. The wide cream pass must come before the narrow dark one, or it would cover it.
    const float outer = 2.2f * std::max(t, 0.75f) * k, inner = 0.8f * std::max(t, 0.75f) * k;
    for (Point dir : kDirs) c.draw_text_layout({o.x + dir.x * outer, o.y + dir.y * outer}, *layout, kCream);
    for (Point dir : kDirs)
      c.draw_text_layout({o.x + dir.x * inner, o.y + dir.y * inner}, *layout, toward_black(d.palette[0], 0.7f));

    // The fill: each word (or letter) in one palette colour's band from
    // light to dark, repeated on every line. The drawing layer colours text
    // ranges only with solid colours, so the band is laid down in thin
    // strips, each clipped to its slice of the line.
    TextLayoutPtr fill = make();
    if (!fill) return;
    const std::vector<std::vector<GradientStop>> bands = {palette_gradient_stops(d.palette[0]),
                                                          palette_gradient_stops(d.palette[1]),
                                                          palette_gradient_stops(d.palette[2])};
    // The brush number of each range indexes bands, hence the band count passed here.
    const auto ranges = postcard_title_ranges(text, bands.size());
    const float line_h = 0.96f * z;
    constexpr int kStrips = 12;
    const float strip = line_h / kStrips;
    const float bottom = y0 + lh;
    for (int s = 0; s < kStrips; ++s) {
      // Samples the gradient at the middle of the strip, so the twelve samples run from about 0.04
      // to 0.96.
      const float f = (static_cast<float>(s) + 0.5f) / kStrips;
      // The ranges are recoloured before the strip is drawn. One recolouring serves the same slice
      // of every line, because the inner loop moves down by whole lines.
      for (const PostcardColourRange& r : ranges) fill->set_colour(r.range, colour_at(bands[r.brush], f));
      float top = y0 + static_cast<float>(s) * strip;
      for (uint32_t i = 0, most = card_step_bound(top, bottom, line_h); i < most && top < bottom; ++i, top += line_h) {
        // The extra 0.05 of height overlaps the next strip to hide seams, and the 4k on each side
        // leaves room for glyphs that reach past the box.
        c.push_clip({T.x - 4 * k, top, T.w + 8 * k, strip + 0.05f});
        c.draw_text_layout(o, *fill, d.palette[0]);
        c.pop_clip();
      }
    }
  }

  void route() {
    const size_t n = d.songs.size();
    const float xL = P.x + 14 * k, xR = P.right() - 20 * k, yR = P.bottom() - 26 * k;
    // Distance between stops: seven songs make six gaps. With fewer than two songs it is 0, which
    // avoids dividing by zero and puts everything at the left end.
    const float h = n >= 2 ? (xR - xL) / static_cast<float>(n - 1) : 0;
    // A playing index past the end is held at the last song; with nothing playing, the plane waits
    // at the first stop.
    const size_t p = d.playing_index ? static_cast<size_t>(std::min<uint64_t>(*d.playing_index, n ? n - 1 : 0)) : 0;
    const float xp = xL + static_cast<float>(p) * h;
    if (d.playing_index) round_line(c, {xL, yR}, {xp, yR}, cream(0.9f), k);
    draw_dashed_line(c, {xp + 7 * k, yR}, {xR, yR}, 2.4f * k, 2.2f * k,
                     failed ? d.status_colour.with_alpha(0.95f) : cream(0.6f), 0.9f * k);
    // Dot radius follows the spacing within 0.9k to 1.7k, so stops 5k apart give 1.4k. Below 6k of
    // spacing the stops ahead become small rings and those already passed are left to the solid
    // line.
    const float r = std::min(1.7f, std::max(0.9f, 0.28f * h / k)) * k;
    const bool roomy = h >= 6 * k;
    for (size_t i = 0; i < std::max<size_t>(n, 1); ++i) {
      const float xi = xL + static_cast<float>(i) * h;
      // Keeps dots and ticks clear of the plane. With no songs, the single pass falls on the
      // plane's own position and ends here.
      if (std::abs(xi - xp) < 8 * k) continue;
      // Ticks mark the fifth, tenth and later fifth stops, just below the dots.
      if ((i + 1) % 5 == 0) round_line(c, {xi, yR + r + 1.2f * k}, {xi, yR + r + 2.7f * k}, cream(0.75f), 0.7f * k);
      if (d.playing_index && i < p) {
        if (roomy) c.fill_ellipse({xi, yR}, r, r, kCream);
      } else if (roomy) {
        c.fill_ellipse({xi, yR}, r + 0.1f * k, r + 0.1f * k, black(0.55f));
        c.draw_ellipse({xi, yR}, r - 0.1f * k, r - 0.1f * k, cream(0.85f), 0.8f * k);
      } else {
        c.draw_ellipse({xi, yR}, 1.1f * k, 1.1f * k, cream(0.85f), 0.6f * k);
      }
    }
    // A failed card gets a larger, hollow plane in the status colour, and returning here leaves
    // out the trail and the filled plane.
    if (failed) {
      draw_plane_mark(c, {xp, yR}, 7.475f * k, std::nullopt, d.status_colour, 0.7f * k);
      return;
    }
    if (d.is_playing && d.playing_index) {
      const GradientStop trail[] = {{0, Rgba{1, 1, 1, 0.7f}}, {1, Rgba{1, 1, 1, 0}}};
      // The offsets are top edges of bars 0.7k thick, so the two streaks lie evenly above and
      // below the route. Their gradient runs from the plane backwards, fading to nothing.
      for (float dy : {-2.25f, 1.55f})
        fill_rect_gradient(c, {xp - 16.85f * k, yR + dy * k, 11 * k, 0.7f * k}, {xp - 5.85f * k, yR},
                           {xp - 16.85f * k, yR}, trail);
    }
    draw_plane_mark(c, {xp, yR}, 6.5f * k, d.playing_index ? lighten(d.palette[0], 0.35f) : cream(0.75f),
                    black(0.75f), 0.9f * k);
  }

  void caption() {
    const std::string_view caption = ucd::trim_white_space(d.request_label);
    if (caption.empty()) return;  // no empty pair of quotes
    const std::string text = "“" + std::string(caption) + "”";
    const RectF box{P.x + 10 * k, P.bottom() - 16 * k, P.w - 26 * k, 13 * k};
    TextStyle style = text_style(10.5f * k, FontFamily::Georgia, 0, true);
    // A caption too wide for the box gets one smaller size; there is no further step.
    if (c.measure_text(text, style) > box.w) style = style.with_size(9.5f * k);
    draw_text_box(c, text, box, style, cream(0.92f));
  }

  void printer_line() {
    char text[48];
    // The remainder limits the number to four digits, padded with zeros: seed 123456 prints 3456
    // and seed 42 prints 0042.
    std::snprintf(text, sizeof text, "Nº %04u · VELKA PRESS", d.seed % 10000u);
    const TextStyle style = text_style(9 * k, FontFamily::Bahnschrift, 1);
    const float w = c.measure_text(text, style);
    const Point pivot{P.right() - 6.5f * k, P.bottom() - 4 * k - w / 2};
    Turned turned(c, -0.25f, pivot);
    const RectF box{pivot.x - w / 2, pivot.y - 6 * k, w, 12 * k};
    draw_text_box(c, text, {box.x + 0.6f * k, box.y + 0.6f * k, box.w, box.h}, style, black(0.5f), TextAlign::Centre);
    draw_text_box(c, text, box, style, cream(0.68f), TextAlign::Centre);
  }
};

}  // namespace

// Paints from back to front: ring, paper, picture contents, then the message side. The inner
// rectangle is held at zero size if the margins exceed the card.
void draw_postcard_card(Canvas& c, const RectF& rect, const PostcardLayout& layout, const CardData& d) {
  const float k = layout.k, m = layout.margin;
  CardClip clip(c, rect);
  const RectF inner{rect.x + m, rect.y + m, std::max(rect.w - 2 * m, 0.0f), std::max(rect.h - 2 * m, 0.0f)};

  // The air-mail ring: stripes inside the band between the outline and the
  // inset rounded rectangle.
  {
    const std::vector<Point> ring[] = {rounded_rect_points(rect, 18 * k), rounded_rect_points(inner, 12 * k)};
    Path path;
    for (const auto& pts : ring) add_figure(path, pts, true);
    // The two outlines serve as the layer's mask, so the stripes below can be plain parallelograms
    // across the whole card. The matching pop must come before the paper is drawn.
    c.push_layer({rect, Geometry::from_path(std::move(path)), 1});
    c.fill_rect(rect, kFrameWhite);
    const Rgba even = toward_black(d.palette[0], 0.1f), odd = toward_black(d.palette[1], 0.1f);
    const float H = rect.h;
    // Stripes lean by the card's full height, so they start that far left of the card to cover its
    // top left corner. Each is 7k wide in a period of 11.5k, leaving 4.5k of white.
    for (uint32_t n = 0, most = card_step_bound(rect.x - H, rect.right(), 11.5f * k); n < most; ++n) {
      const float x0 = rect.x - H + 11.5f * k * static_cast<float>(n);
      if (x0 >= rect.right()) break;
      const Point stripe[] = {{x0, rect.bottom()}, {x0 + 7 * k, rect.bottom()}, {x0 + 7 * k + H, rect.y}, {x0 + H, rect.y}};
      fill_polygon(c, stripe, n % 2 == 0 ? even : odd);
    }
    c.pop_layer();
  }

  // Paper everywhere inside the ring except the torn picture window.
  {
    const std::vector<Point> parts[] = {rounded_rect_points(inner, 12 * k), deckled_rect_points(layout.picture)};
    draw_polylines(c, parts, layout.paper, std::nullopt);
  }
  c.draw_rounded_rect({rect.x + 8.2f * k, rect.y + 8.2f * k, std::max(rect.w - 16.4f * k, 0.0f),
                       std::max(rect.h - 16.4f * k, 0.0f)},
                      11 * k, 11 * k, Rgba{0.227451f, 0.1803922f, 0.145098f, 0.1f}, 2.4f * k);

  Picture picture{c, layout.picture, d, k, d.failed};
  // Lines and shading go first so that they stay beneath the text and the route.
  picture.engraving();
  picture.shading();
  picture.greeting();
  picture.title();
  picture.route();
  picture.caption();
  picture.printer_line();
  draw_postcard_message_side(c, layout.message, d, layout.paper, k);
}

}  // namespace velka
