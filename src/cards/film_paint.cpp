// The film card's painter: beam and vignettes inside the card's outline,
// the strip (base, soundtrack, wear, frames, holes, splices, title card and
// edge print), then the rating plate, credits, title, status and STARRING
// lines.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "cards/card_helpers.h"
#include "cards/film.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kWarm{1, 0.92f, 0.76f, 1};
constexpr Rgba kBase{0.0196f, 0.0157f, 0.0118f, 1};
constexpr Rgba kEdgeInk{0.96f, 0.56f, 0.24f, 0.95f};
constexpr Rgba kGrease{0.949f, 0.929f, 0.894f, 0.8f};
constexpr Rgba kFrameText{1, 0.957f, 0.839f, 1};
Rgba warm(float a) { return kWarm.with_alpha(a); }

// A letter-spaced text whose text line (its middle less half the size) is y.
float spaced(Canvas& c, std::string_view text, float x, float y, TextStyle style, const Rgba& colour, float spacing) {
  return draw_spaced_text(c, text, x, y, style, colour, spacing);
}

// Counts one gap per character, the last included, so seven characters at spacing 1 add 7 rather
// than 6. Centring code relies on this total, so the style and spacing passed here must match
// those of the later draw.
float spaced_width(Canvas& c, std::string_view text, TextStyle style, float spacing) {
  return c.measure_text(text, style) + spacing * static_cast<float>(char_count(text));
}

// A text over its shadow at (+0.6, +0.9).
void shadowed_box(Canvas& c, std::string_view text, const RectF& box, TextStyle style, const Rgba& colour,
                  const Rgba& shadow, TextAlign align) {
  // The shadow goes down first so that the text covers it. Box size and alignment are the same for
  // both, which keeps the offset constant however the text is aligned.
  draw_text_box(c, text, {box.x + 0.6f, box.y + 0.9f, box.w, box.h}, style, shadow, align);
  draw_text_box(c, text, box, style, colour, align);
}

// Builds a ragged outline of 30 points, 12 degrees apart, with the first point not repeated at the
// end. The integer division i / 3 gives three neighbouring points the same coarse term, making
// broad lumps, while the second hash varies every point. With hashes from 0 to 1 the radius runs
// from 0.7 to 1.25 times the nominal one, and 0.9 flattens it vertically.
std::vector<Point> film_circle_points(float radius, uint32_t seed, uint32_t salt, Point c) {
  std::vector<Point> pts;
  pts.reserve(30);
  for (uint32_t i = 0; i < 30; ++i) {
    const float t = 2 * kPi * static_cast<float>(i) / 30;
    const float ri = radius * (0.7f + 0.25f * card_hash_mix(seed ^ salt, i / 3) +
                               0.3f * card_hash_mix(seed ^ salt ^ 0x77u, i));
    pts.push_back({c.x + ri * std::cos(t), c.y + 0.9f * ri * std::sin(t)});
  }
  return pts;
}

// What the strip's steps share.
struct Strip {
  // The canvas and the inputs are held by reference, so a Strip must not outlive the arguments it
  // was built from; draw_film_strip uses it as a temporary within one statement.
  Canvas& c;
  const RectF& card;
  const FilmBands& b;
  const FilmRow& row;
  const CardData& d;
  // k scales vertical measures and is 1 when the frame band is 46 high; p is the pitch of the
  // holes, o the x from which they are phased, H the strip's height and cr the card's right edge.
  float k, p, o, H, cr;
  bool failed, playing;

  Strip(Canvas& canvas, const RectF& card_rect, const FilmBands& bands, const FilmRow& film_row, const CardData& data)
      : c(canvas), card(card_rect), b(bands), row(film_row), d(data), k(bands.frame_band.h / 46), p(bands.pitch),
        o(film_row.origin), H(bands.strip_bottom - bands.strip_top), cr(card_rect.x + card_rect.w),
        failed(data.failed), playing(data.is_playing) {}

  // The part of a frame that is cut out of the base. It gives up 3 units on each side, so two
  // touching frames leave a bar of film 6 wide between their windows. The frame has to be wider
  // than 6 for the window to have any width.
  static RectF window(const FilmFrame& f) { return {f.rect.x + 3, f.rect.y, f.rect.w - 6, f.rect.h}; }
  // The kind is tested first so that a leader or end frame can't match through its index, and
  // row.current is read only when has_current says that there is one.
  bool is_current(const FilmFrame& f) const {
    return f.kind == FilmFrameKind::Song && row.has_current && f.index == row.current;
  }

  void drop_shadow() const {
    fill_gradient(c, {card.x, b.strip_bottom, card.w, 7 * k}, {0, b.strip_bottom}, {0, b.strip_bottom + 7 * k},
                  {{0, black(0.45f)}, {1, black(0)}});
  }

  // Colours the light behind each song window, so it has to run before film_base, whose cut-out
  // windows leave these tints visible. A current song is glowing or dimmed, the songs before it
  // turn cold, and the rest turn amber.
  void tints() const {
    for (const FilmFrame& f : row.frames) {
      if (f.kind != FilmFrameKind::Song) continue;
      const RectF w = window(f);
      c.push_clip(w);
      float side = 0.35f, bottom = 0.8f;
      if (is_current(f)) {
        side = 0.3f;
        bottom = 0.6f;
        if (playing) {
          // The additive mode is put back straight after the glow, because the shading below must
          // darken the window and black added to a colour changes nothing.
          const PrimitiveBlend was = c.primitive_blend();
          c.set_primitive_blend(PrimitiveBlend::Add);
          fill_radial_glow(c, {w.x + w.w / 2, w.y + w.h / 2}, 0.6f * w.w, warm(0.1f));
          c.set_primitive_blend(was);
        } else {
          c.fill_rect(w, black(0.3f));
        }
      } else if (row.has_current && f.index < row.current) {
        side = 0.25f;
        c.fill_rect(w, Rgba{0.039f, 0.055f, 0.094f, 0.38f});
        c.fill_rect(w, Rgba{0.361f, 0.478f, 0.6f, 0.1f});
      } else {
        // This branch takes the songs after the current one, and every song when none is current,
        // since the test before it requires has_current.
        c.fill_rect(w, Rgba{0.851f, 0.475f, 0.165f, 0.3f});
        c.fill_rect(w, Rgba{0.169f, 0.102f, 0.055f, 0.18f});
        c.fill_rect(w, black(0.22f));
      }
      // Side shading takes a fifth of the window but stops growing at 12: a window 50 wide gets
      // 10, and from 60 upwards it stays 12.
      const float e = std::min(0.2f * w.w, 12.0f);
      fill_gradient(c, {w.x, w.y, e, w.h}, {w.x, 0}, {w.x + e, 0}, {{0, black(side)}, {1, black(0)}});
      // The gradient runs from the right edge inwards, against the x axis, so the dark stop lies
      // on the outer edge as it does on the left.
      fill_gradient(c, {w.x + w.w - e, w.y, e, w.h}, {w.x + w.w, 0}, {w.x + w.w - e, 0},
                    {{0, black(side)}, {1, black(0)}});
      fill_gradient(c, {w.x, w.y + 0.35f * w.h, w.w, 0.65f * w.h}, {0, w.y + 0.35f * w.h}, {0, w.y + w.h},
                    {{0, black(0)}, {1, black(bottom)}});
      c.pop_clip();
    }
  }

  // The current song as one word of a cache key, with all bits set when there is none, so that "no
  // current song" and "song 0" give different keys.
  uint32_t current_word() const { return row.has_current ? static_cast<uint32_t>(row.current) : 0xFFFFFFFFu; }

  // Fills the film stock as one shape with the windows left open. The shape depends on the layout
  // and not on the colours, so it is kept in the shared geometry cache and built only when the key
  // isn't found.
  void film_base() const {
    const uint64_t n = d.songs.size();
    // The leading 2 keeps these entries apart from the soundtrack's, which start with 3 in the
    // same cache. Floats go in by their bits, so any change of value misses. The bands are not in
    // the key: it relies on them following from the card rectangle, as they do in draw_film_card.
    // Anything new that shapes the geometry must be added here.
    FilmGeometryCache::Key key{2,
                               std::bit_cast<uint32_t>(card.x),
                               std::bit_cast<uint32_t>(card.y),
                               std::bit_cast<uint32_t>(card.w),
                               std::bit_cast<uint32_t>(card.h),
                               std::bit_cast<uint32_t>(o),
                               current_word(),
                               static_cast<uint32_t>(n),
                               static_cast<uint32_t>(n >> 32)};
    FilmGeometryCache& cache = film_geometry_cache();
    const std::vector<Geometry>* geometry = cache.find(key);
    if (!geometry) {
      std::vector<Geometry> parts;
      // One unit wider than the card on either side, which puts the ends of the rectangle outside
      // the card's edges.
      parts.push_back(Geometry::rectangle({card.x - 1, b.strip_top, card.w + 2, b.strip_bottom - b.strip_top}));
      for (const FilmFrame& f : row.frames) parts.push_back(Geometry::rounded_rect(window(f), 2, 2));
      std::vector<Geometry> value;
      // Under the alternate rule a point inside both the rectangle and a window is enclosed twice
      // and stays unfilled. That is what opens the windows, so the windows must not overlap one
      // another.
      value.push_back(Geometry::group(FillMode::Alternate, std::move(parts)));
      geometry = &cache.insert(std::move(key), std::move(value));
    }
    for (const Geometry& g : *geometry) c.fill_geometry(g, Rgba{0.055f, 0.047f, 0.04f, 0.94f});
  }

  // Draws the sound band from up to two cached paths, then its two border lines and, while a
  // visible song plays, a lit line at the middle of the highlight.
  void soundtrack() const {
    const RectF& s = b.soundtrack_band;
    c.fill_rect(s, black(0.55f));
    const float centre = s.y + s.h / 2, half = s.h / 2 - 0.5f;
    const float level = film_level_factor(d.energy);
    const uint64_t n = d.songs.size();
    // Holds the values that the path builder draws on: the band's place, the level derived from
    // the energy, the current song, the song count in two halves, and the seed. A change in one of
    // them yields a new entry instead of a stale trace.
    FilmGeometryCache::Key key{3,
                               std::bit_cast<uint32_t>(card.x),
                               std::bit_cast<uint32_t>(card.w),
                               std::bit_cast<uint32_t>(s.y),
                               std::bit_cast<uint32_t>(s.h),
                               std::bit_cast<uint32_t>(o),
                               std::bit_cast<uint32_t>(level),
                               current_word(),
                               static_cast<uint32_t>(n),
                               static_cast<uint32_t>(n >> 32),
                               d.seed};
    FilmGeometryCache& cache = film_geometry_cache();
    const std::vector<Geometry>* paths = cache.find(key);
    if (!paths) paths = &cache.insert(std::move(key), build_soundtrack_paths(row, d, level, card, half, centre));
    // The list may hold no path or just one, so each index is checked before use. The order
    // matters, because position alone decides which path is white and which is warm.
    if (!paths->empty()) c.fill_geometry((*paths)[0], white(0.55f));
    if (paths->size() > 1) c.fill_geometry((*paths)[1], warm(0.9f));
    c.draw_line({card.x, s.y + 0.3f}, {card.x + card.w, s.y + 0.3f}, white(0.08f), 0.5f, &round_stroke());
    c.draw_line({card.x, s.bottom() - 0.3f}, {card.x + card.w, s.bottom() - 0.3f}, white(0.08f), 0.5f,
                &round_stroke());
    if (row.current_visible && playing) {
      const float cx = row.highlight.x + row.highlight.w / 2;
      fill_radial_glow(c, {cx, centre}, 8, warm(0.4f));
      round_line(c, {cx, s.y - 1}, {cx, s.bottom() + 1}, warm(0.8f), 2);
    }
  }

  void wear() const {
    const RectF& fb = b.frame_band;
    const uint32_t seed = d.seed;
    // Every scratch starts in the left 60 percent of the band and is 25 to 75 percent of its width
    // long for hashes from 0 to 1. It can therefore run past the card's right edge, where the clip
    // set in draw_film_card cuts it off.
    for (uint32_t i = 0; i < 3; ++i) {
      const float y = fb.y + 4 + card_hash_mix(seed ^ 0x5Cu, i) * (fb.h - 8);
      const float xa = fb.x + card_hash_mix(seed ^ 0x3Au, i) * 0.6f * fb.w;
      const float xb = xa + (0.25f + 0.5f * card_hash_mix(seed ^ 0x7Eu, i)) * fb.w;
      round_line(c, {xa, y}, {xb, y}, white(0.13f), 0.5f);
    }
    for (uint32_t i = 0; i < 7; ++i) {
      const Point at{fb.x + card_hash_mix(seed ^ 0x1Du, i) * fb.w, fb.y + card_hash_mix(seed ^ 0xD1u, i) * fb.h};
      const float r = 0.5f + 0.7f * card_hash_mix(seed ^ 0x99u, i);
      // Indices 0, 3 and 6 give light specks and the other four dark ones.
      c.fill_ellipse(at, r, r, i % 3 == 0 ? white(0.45f) : black(0.55f));
    }
    // The hair lies in the first or second frame clear of the card's ends.
    size_t candidate = 0;
    for (const FilmFrame& f : row.frames) {
      if (f.kind != FilmFrameKind::Song || is_current(f)) continue;
      const RectF w = window(f);
      if (!(w.x > fb.x + 20 && w.x + w.w < fb.x + fb.w - 20)) continue;
      // The counter is compared before it is raised, so an even seed takes the first eligible
      // frame and an odd seed the second. With an odd seed and a single eligible frame no hair is
      // drawn.
      if (candidate++ != (seed & 1u)) continue;
      const float u3 = card_hash_mix(seed ^ 0x4Au, 3), u4 = card_hash_mix(seed ^ 0x4Au, 4),
                  u5 = card_hash_mix(seed ^ 0x4Au, 5);
      // The angle is measured from the vertical, as the sine feeds x and the cosine y. Odd seeds
      // give 0.2 to 0.9 radians and even seeds 0.9 to 1.6, so the latter lie flatter.
      const float a = (seed & 1u) ? 0.9f - 0.7f * u5 : 0.9f + 0.7f * u5;
      const Point p0{w.x + (0.2f + 0.6f * u3) * w.w, f.rect.y + 2};
      const float len = 22 + 12 * u4;
      const Point dv{len * std::sin(a), 0.55f * len * std::cos(a)};
      // A vector at right angles to the hair. The control points at one third and two thirds of
      // its length are pushed along it in opposite directions, which bends the hair into an S.
      const Point nv{6 * -dv.y / len, 6 * dv.x / len};
      const Point p1{p0.x + dv.x / 3 + nv.x, p0.y + dv.y / 3 + nv.y};
      const Point p2{p0.x + 2 * dv.x / 3 - nv.x, p0.y + 2 * dv.y / 3 - nv.y};
      const Point p3{p0.x + dv.x, p0.y + dv.y};
      Point pts[17];
      // Samples a cubic Bézier curve at 17 points, both ends included. At j = 8, t is 0.5 and the
      // weights are 1/8, 3/8, 3/8 and 1/8.
      for (int j = 0; j <= 16; ++j) {
        const float t = static_cast<float>(j) / 16, u = 1 - t;
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        pts[j] = {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
      }
      stroke_polyline(c, pts, black(0.55f), 0.55f);
      break;
    }
  }

  // --- frame contents ---

  void leader(const FilmFrame& f) const {
    const RectF w = window(f);
    c.push_layer({w, Geometry::rounded_rect(w, 2, 2), 1});
    float ax = w.x;
    // Without a current song the leader opens with a white start panel, and ax moves to its end so
    // that the countdown is centred in what remains. Otherwise the countdown has the whole window.
    if (!row.has_current) {
      // The window starts 3 inside the frame, so taking 3 off makes the panel end exactly four
      // pitches from the frame's left edge.
      const float head = 4 * p - 3;
      c.fill_rect({w.x, w.y, head, w.h}, white(0.9f));
      const float cy = w.y + w.h / 2;
      const Rgba ink{0.078f, 0.071f, 0.063f, 1};
      const TextStyle st = bahn(10, 3);
      // The factors 7 and 5 are the letter counts of the two words, one gap for each letter. The
      // extra 0.4 is half a gap and makes up for the one after the last letter, which would
      // otherwise pull the word to the left.
      spaced(c, "PICTURE", w.x + 0.4f + (head - (c.measure_text("PICTURE", st) + 0.8f * 7)) / 2, cy - 10.5f, st, ink,
             0.8f);
      spaced(c, "START", w.x + 0.4f + (head - (c.measure_text("START", st) + 0.8f * 5)) / 2, cy + 0.5f, st, ink,
             0.8f);
      round_line(c, {w.x + 4, w.y + 6}, {w.x + 4 * p - 7, w.y + 6}, ink.with_alpha(0.6f), 0.6f);
      round_line(c, {w.x + 4, w.y + w.h - 6}, {w.x + 4 * p - 7, w.y + w.h - 6}, ink.with_alpha(0.6f), 0.6f);
      ax = w.x + head;
    }
    const RectF a{ax, w.y, w.x + w.w - ax, w.h};
    const Point ctr{a.x + a.w / 2, a.y + a.h / 2};
    c.fill_rect(a, Rgba{0.557f, 0.545f, 0.518f, 0.94f});
    draw_arc(c, ctr, 0.19f * a.h, 0.38f * a.h, 0, 0.3f, black(0.22f));
    round_line(c, {a.x, ctr.y}, {a.x + a.w, ctr.y}, black(0.55f), 0.8f);
    round_line(c, {ctr.x, a.y}, {ctr.x, a.y + a.h}, black(0.55f), 0.8f);
    c.draw_ellipse(ctr, 0.38f * a.h, 0.38f * a.h, black(0.7f), 1.2f);
    c.draw_ellipse(ctr, 0.4636f * a.h, 0.4636f * a.h, white(0.55f), 0.8f);
    // The number comes from the card's seed, so repainting the same card doesn't change it.
    draw_text_box(c, std::to_string(film_countdown_number(d.seed)), {ctr.x - 20, ctr.y - 15, 40, 30}, bahn(25, 3),
                  black(0.85f), TextAlign::Centre);
    fill_gradient(c, a, {a.x, 0}, {a.x + a.w, 0},
                  {{0, black(0.3f)}, {0.2f, black(0)}, {0.8f, black(0)}, {1, black(0.3f)}});
    c.pop_layer();
  }

  // Builds a burn from the outside in: dark glow, scorched outline, orange glow, bright hole and
  // its own glow, then a ring and six small bubbles. Each later layer is smaller or covers the one
  // before, so the order makes the look. The radii don't scale with the card, and the clip keeps
  // them inside the window.
  void burn(const RectF& w) const {
    const float bx = 0.62f + 0.1f * card_hash_mix(d.seed ^ 0xB0u, 1);
    const float by = 0.28f + 0.1f * card_hash_mix(d.seed ^ 0xB0u, 2);
    const Point bc{w.x + bx * w.w, w.y + by * w.h};
    c.push_clip(w);
    fill_radial_glow(c, bc, 28, Rgba{0.227f, 0.051f, 0, 0.7f});
    fill_polygon(c, film_circle_points(16, d.seed, 0xB2, bc), Rgba{0.290f, 0.086f, 0.012f, 0.55f});
    fill_radial_glow(c, bc, 20, Rgba{1, 0.541f, 0.165f, 0.6f});
    fill_polygon(c, film_circle_points(8.5f, d.seed, 0xB3, bc), Rgba{1, 0.965f, 0.886f, 0.95f});
    fill_radial_glow(c, bc, 10, Rgba{1, 0.945f, 0.788f, 0.9f});
    c.draw_ellipse(bc, 22, 22, Rgba{0.102f, 0.024f, 0, 0.55f}, 1);
    for (uint32_t j = 0; j < 6; ++j) {
      const float a = 2 * kPi * card_hash_mix(d.seed ^ 0xB4u, j);
      const float r = 15 + 6 * card_hash_mix(d.seed ^ 0xB5u, j);
      const float rr = 0.8f + 1.2f * card_hash_mix(d.seed ^ 0xB6u, j);
      c.draw_ellipse({bc.x + r * std::cos(a), bc.y + 0.9f * r * std::sin(a)}, rr, rr,
                     Rgba{0.165f, 0.039f, 0, 0.7f}, 0.6f);
    }
    c.pop_clip();
  }

  void song(const FilmFrame& f) const {
    const RectF w = window(f);
    const float bottom = w.y + w.h;
    const float l0 = card.x + 6, r0 = card.x + 6 + std::max(0.0f, card.w - 12);
    // Text is laid out in the visible part of the window, 6 in from the card's sides. On a card
    // from 0 to 300, a window from 260 to 340 leaves 260 to 294, so vw is 34.
    const float vl = std::max(l0, w.x), vr = std::min(r0, w.x + w.w), vw = vr - vl;
    const std::string_view title = card_song_name(d, f.index), artist = card_song_singer(d, f.index);
    const bool current = is_current(f);
    if (current) {
      // Painted before the corner marks and the texts so that they stay legible on top of it.
      if (failed) burn(w);
      const float in = 4 * k, arm = 6 * k;
      const Rgba mark = white(0.75f);
      const float l = w.x + in, r = w.x + w.w - in, t = w.y + in, bt = bottom - in;
      round_line(c, {l, t}, {l + arm, t}, mark, 0.9f);
      round_line(c, {l, t}, {l, t + arm}, mark, 0.9f);
      round_line(c, {r, t}, {r - arm, t}, mark, 0.9f);
      round_line(c, {r, t}, {r, t + arm}, mark, 0.9f);
      round_line(c, {l, bt}, {l + arm, bt}, mark, 0.9f);
      round_line(c, {l, bt}, {l, bt - arm}, mark, 0.9f);
      round_line(c, {r, bt}, {r - arm, bt}, mark, 0.9f);
      round_line(c, {r, bt}, {r, bt - arm}, mark, 0.9f);
      shadowed_box(c, film_scene_label(f.index), {w.x + 13, w.y + 3 * k, 0.6f * w.w, 12 * k}, bahn(9.5f, 2),
                   white(0.92f), black(0.69f), TextAlign::Leading);
      // Failure wins over playing, so a card with both flags set shows the failure glyph.
      const char32_t glyph = failed ? 0xE7BA : playing ? 0xF5B0 : 0xF8AE;
      draw_glyph(c, glyph, {w.x + w.w - 15, w.y + 9 * k}, 8, white(0.92f));
      const TextStyle ts = segoe(12, 2);
      const std::string noted = "♪ " + std::string(title) + " ♪";
      // The notes are dropped when the decorated title is wider than the text box. The view may
      // point into noted, which therefore has to live until the title is drawn.
      const std::string_view shown = c.measure_text(noted, ts) <= vw - 10 ? std::string_view(noted) : title;
      shadowed_box(c, shown, {vl + 5, bottom - 27 * k, vw - 10, 15 * k}, ts, kFrameText, black(0.75f),
                   TextAlign::Centre);
      shadowed_box(c, artist, {vl + 5, bottom - 13.5f * k, vw - 10, 12 * k}, segoe(10, 0), kFrameText.with_alpha(0.86f),
                   black(0.645f), TextAlign::Centre);
      // The half-unit inset keeps the stroke, 1 wide and centred on its path, within the window.
      c.draw_rounded_rect({w.x + 0.5f, w.y + 0.5f, std::max(0.0f, w.w - 1), std::max(0.0f, w.h - 1)}, 2, 2,
                          warm(playing ? 0.85f : 0.35f), 1);
    } else if (vw >= 60) {
      // Other songs show their names only with at least 60 units in view, so a frame cut off by
      // the card's edge stays without text.
      shadowed_box(c, title, {vl + 4, bottom - 25 * k, vw - 8, 13 * k}, segoe(10, 2), kFrameText.with_alpha(0.95f),
                   black(0.7125f), TextAlign::Centre);
      shadowed_box(c, artist, {vl + 4, bottom - 12.5f * k, vw - 8, 11 * k}, segoe(9, 0), kFrameText.with_alpha(0.75f),
                   black(0.5625f), TextAlign::Centre);
    }
    // Marks the last two songs: of five, those with index 3 and 4. Adding to the index avoids
    // size() - 2, which would wrap round for a single song because the type is unsigned.
    if (f.index + 2 >= d.songs.size()) {
      // In the current frame the dot moves down by 12 * k to clear the status glyph in the same
      // corner.
      const Point at{w.x + w.w - 8, w.y + 8 * k + (current ? 12 * k : 0)};
      c.fill_ellipse(at, 3.2f, 3.2f, white(0.92f));
      c.draw_ellipse(at, 3.2f, 3.2f, black(0.55f), 0.8f);
    }
  }

  void end_frame(const FilmFrame& f) const {
    const RectF w = window(f);
    c.fill_rounded_rect(w, 2, 2, kBase.with_alpha(0.9f));
    draw_text_box(c, "The End", {w.x, w.y + 0.18f * w.h, w.w, 20}, text_style(14, FontFamily::Georgia, 0, true),
                  Rgba{0.953f, 0.914f, 0.847f, 0.95f}, TextAlign::Centre);
    const std::string scenes = std::to_string(d.songs.size()) + " SCENES";
    const TextStyle st = bahn(9, 2);
    spaced(c, scenes, w.x + (w.w - spaced_width(c, scenes, st, 1)) / 2, w.y + 0.7f * w.h - 4.5f, st, white(0.6f), 1);
  }

  void frames() const {
    for (const FilmFrame& f : row.frames) {
      switch (f.kind) {
        case FilmFrameKind::Leader: leader(f); break;
        case FilmFrameKind::Song: song(f); break;
        case FilmFrameKind::End: end_frame(f); break;
      }
    }
  }

  // --- edges ---

  void splices() const {
    // A splice lies on the left edge of its song's frame, with tape reaching 7 units to each side.
    // It is painted after the sprocket holes, so the holes under the tape are filled in again
    // here.
    const auto [s1, s2] = film_splice_songs(row, d.seed);
    for (const FilmFrame& f : row.frames) {
      if (f.kind != FilmFrameKind::Song || (f.index != s1 && f.index != s2)) continue;
      const float fx = f.rect.x;
      c.fill_rounded_rect({fx - 7, b.strip_top + 1, 14, H - 2}, 0.5f, 0.5f, Rgba{0.957f, 0.906f, 0.769f, 0.16f});
      if (p > 0) {
        // Finds the holes whose centres, o + (n + 0.5) * p, fall under the tape. With p = 10, o =
        // 0 and fx = 40, lo is ceil(2.8) = 3 and hi is floor(4.2) = 4, giving centres at 35 and
        // 45. The test for p > 0 guards the division, and the loop stops after eight holes however
        // small the pitch is.
        const double lo = std::ceil((fx - 7 - o) / p - 0.5), hi = std::floor((fx + 7 - o) / p - 0.5);
        for (double n = lo; n <= hi && n - lo < 8; n += 1) {
          const float left = (static_cast<float>(n) + 0.5f) * p + o - 0.28f * p;
          for (float cy : {b.top_holes_y, b.bottom_holes_y})
            c.fill_rounded_rect({left, cy - 0.25f * p, 0.56f * p, 0.5f * p}, 1.4f, 1.4f, black(0.7f));
        }
      }
      round_line(c, {fx - 7, b.strip_top + 1}, {fx - 7, b.strip_bottom - 1}, white(0.32f), 0.6f);
      round_line(c, {fx + 7, b.strip_top + 1}, {fx + 7, b.strip_bottom - 1}, white(0.32f), 0.6f);
      round_line(c, {fx - 6.1f, b.strip_top + 2}, {fx - 6.1f, b.strip_bottom - 2}, white(0.4f), 0.5f);
      round_line(c, {fx, b.frame_band.y}, {fx, b.frame_band.bottom()}, white(0.35f), 0.8f);
      // The grease-pencil cross goes on the second splice only, and is left out on the current
      // frame or within 20 units of the card's right edge.
      if (f.index == s2 && !is_current(f) && fx + 20 < cr) {
        const float cy = b.frame_band.y + 9 * k;
        const Point a[] = {{fx - 5.5f, cy - 3.85f}, {fx - 0.6f, cy + 0.9f}, {fx + 6.325f, cy + 4.675f}};
        const Point bb[] = {{fx + 4.4f, cy - 5.775f}, {fx + 0.8f, cy - 0.4f}, {fx - 5.225f, cy + 6.05f}};
        stroke_polyline(c, a, kGrease, 1.5f);
        stroke_polyline(c, bb, kGrease, 1.3f);
      }
    }
  }

  void light_leaks() const {
    const float ly = b.strip_top + 0.35f * H;
    for (const FilmFrame& f : row.frames) {
      if (f.kind == FilmFrameKind::Leader)
        fill_radial_glow(c, {f.rect.x, ly}, 0.6f * f.rect.w, Rgba{1, 0.416f, 0.122f, 0.26f});
      else if (f.kind == FilmFrameKind::End)
        fill_radial_glow(c, {f.rect.x + f.rect.w, ly}, 0.6f * f.rect.w, Rgba{1, 0.416f, 0.122f, 0.26f});
    }
  }

  void spill() const {
    // The glow just above and below the strip stands for light from a running film, so it needs
    // the current song to be both in view and playing.
    if (!row.current_visible || !playing) return;
    const PrimitiveBlend was = c.primitive_blend();
    c.set_primitive_blend(PrimitiveBlend::Add);
    const float hx = row.highlight.x + row.highlight.w / 2;
    draw_radial_glow(c, {hx, row.highlight.y - 4 * k}, 0.55f * row.highlight.w, 11 * k, warm(0.25f));
    draw_radial_glow(c, {hx, b.soundtrack_band.bottom() + 4 * k}, 0.55f * row.highlight.w, 11 * k, warm(0.25f));
    c.set_primitive_blend(was);
  }

  // Works out the title plate first, because the edge print has to leave a gap for it, then prints
  // the edge texts and paints the plate last. Without a plate it ends after the edge print.
  void edge_print_and_title_card() const {
    const FilmTitleCard kind = film_title_card(row, failed, playing);
    const std::string_view text = film_title_card_text(kind);
    float tw = 0, tl = 0, tt = 0, th = 0, tr = 0, tc = 0, r = 0;
    if (kind != FilmTitleCard::None) {
      RectF win;
      if (kind == FilmTitleCard::ComingSoon) {
        for (const FilmFrame& f : row.frames)
          if (f.kind == FilmFrameKind::Song && f.index == 0) win = window(f);
      } else {
        win = row.highlight;
      }
      // The plate is the text plus 12 on each side. This width is measured with the style and
      // spacing used for drawing; changing one without the other would put the text off centre.
      tw = spaced_width(c, text, bahn(9, 3), 1);
      tl = win.x + (win.w - (tw + 24)) / 2;
      tt = b.strip_top - 2 * k;
      th = b.top_edge.h + 4 * k;
      tr = tl + tw + 24;
      tc = tt + th / 2;
      r = th / 2;
    }

    const std::vector<std::string> texts = film_edge_texts(d);
    std::vector<float> widths;
    // Widths are kept in the order of texts, as the entries returned by film_edge_print refer back
    // to texts by index.
    for (const std::string& t : texts) widths.push_back(spaced_width(c, t, bahn(9, 2), 0.6f));
    std::optional<std::pair<float, float>> gap;
    // Leaves 6 units free on both sides of the plate. An empty gap means that the edge print may
    // use the whole row.
    if (kind != FilmTitleCard::None) gap = std::pair{tl - 6, tr + 6};
    const float ty = b.top_edge.y + b.top_edge.h / 2 - 4.5f;
    for (const FilmEdgePrint& e : film_edge_print(widths, o + 6, card.x, cr, gap, tr))
      spaced(c, texts[e.text], e.x, ty, bahn(9, 2), kEdgeInk, 0.6f);

    if (kind == FilmTitleCard::None) return;
    const TextStyle st = bahn(9, 3);
    if (kind == FilmTitleCard::ComingSoon) {
      // This variant is only an outlined dark plate, so it returns before the bulbs and lamps. The
      // rectangle is inset by half the stroke width.
      const RectF in{tl + 0.5f, tt + 0.5f, std::max(0.0f, tw + 23), std::max(0.0f, th - 1)};
      c.fill_rounded_rect(in, r, r, Rgba{0.055f, 0.047f, 0.039f, 0.9f});
      c.draw_rounded_rect(in, r, r, kEdgeInk, 1);
      spaced(c, text, tl + 12.5f, tc - 4.5f, st, kEdgeInk, 1);
      return;
    }
    struct Look {
      Rgba fill, ink;
    };
    const Look look = kind == FilmTitleCard::NowShowing
                          ? Look{{1, 0.886f, 0.604f, 1}, {0.165f, 0.090f, 0, 1}}
                      : kind == FilmTitleCard::Intermission
                          ? Look{{0.851f, 0.831f, 0.792f, 1}, {0.110f, 0.102f, 0.090f, 1}}
                          : Look{{0.941f, 0.627f, 0.251f, 1}, {0.165f, 0.071f, 0, 1}};
    const bool lit = kind == FilmTitleCard::NowShowing;
    if (lit) fill_radial_glow(c, {tl + (tw + 24) / 2, tc}, 0.75f * (tw + 24), warm(0.3f));
    c.fill_rounded_rect({tl, tt, tw + 24, th}, r, r, look.fill);
    c.draw_rounded_rect({tl + 0.4f, tt + 0.4f, std::max(0.0f, tw + 23.2f), std::max(0.0f, th - 0.8f)}, r, r,
                        Rgba{0.165f, 0.090f, 0, 1}, 0.8f);
    const float bl = tl + r + 1, br = tr - r - 1;
    // Counts the 6-unit steps that fit between the rounded ends; there is one more bulb than
    // steps. With bl = 10 and br = 75 it is floor(10.83) = 10, so 11 bulbs run from 12.5 to 72.5,
    // centred. A plate too short for a step gets one bulb in the middle, and 64 caps the count.
    const int bulbs = std::clamp(static_cast<int>(std::floor((br - bl) / 6)), 0, 64);
    const Rgba bulb{1, 0.702f, 0.278f, 1};
    for (int j = 0; j <= bulbs; ++j) {
      const float bx = (bl + br - 6 * static_cast<float>(bulbs)) / 2 + 6 * static_cast<float>(j);
      for (float by : {tt + 2.1f, tt + th - 2.1f}) {
        if (!lit) {
          c.fill_ellipse({bx, by}, 1.2f, 1.2f, look.ink.with_alpha(0.28f));
        } else if (j % 2) {
          fill_radial_glow(c, {bx, by}, 4, bulb.with_alpha(0.5f));
          c.fill_ellipse({bx, by}, 1.5f, 1.5f, bulb);
        } else {
          c.fill_ellipse({bx, by}, 1.5f, 1.5f, bulb.with_alpha(0.35f));
        }
      }
    }
    for (float lx : {tl + 0.42f * th, tr - 0.42f * th}) {
      if (lit) {
        fill_radial_glow(c, {lx, tc}, 4.5f, bulb.with_alpha(0.6f));
        c.fill_ellipse({lx, tc}, 1.9f, 1.9f, kFrameText);
      } else {
        c.fill_ellipse({lx, tc}, 1.8f, 1.8f, look.ink.with_alpha(0.4f));
      }
    }
    // The 12 units of padding plus half a letter gap, which balances the gap counted after the
    // last letter.
    spaced(c, text, tl + 12.5f, tc - 4.5f, st, look.ink, 1);
  }

  void bottom_margin() const {
    const float cy = b.bottom_edge.y + b.bottom_edge.h / 2, ty = cy - 4.5f;
    const TextStyle st = bahn(9, 2);
    for (const FilmFrame& f : row.frames) {
      if (f.kind == FilmFrameKind::Song) {
        const size_t m = f.index + 1;
        const std::string number = std::to_string(m);
        const float wm = spaced(c, number, f.rect.x + 5, ty, st, kEdgeInk, 0.6f);
        const float mid = f.rect.x + f.rect.w / 2;
        const float wa = spaced(c, number + "A", mid, ty, st, kEdgeInk, 0.6f);
        // Even song numbers get a barcode that starts 6 after the "A" label and ends at least 8
        // before the frame's edge, at most 22 wide. For a narrow frame the width passed can drop
        // to zero or below.
        if (m % 2 == 0)
          draw_barcode(c, {mid + wa + 6, cy - 2.5f * k, std::min(f.rect.x + f.rect.w - (mid + wa) - 14, 22.0f), 5 * k},
                       static_cast<uint32_t>(m) ^ d.seed, kEdgeInk.with_alpha(0.8f));
        if (is_current(f)) {
          const Point g{f.rect.x + 5 + wm / 2, cy + 0.3f};
          const float rx = wm / 2 + 5.5f, ry = 5.6f * k;
          Point pts[29];
          for (uint32_t i = 0; i < 29; ++i) {
            // The pencil loop sweeps 1.12 turns, so its end runs past its start, and the slowly
            // growing radius keeps the two from coinciding. The cosine term in y tilts the loop.
            const float t = static_cast<float>(i) / 28, a = 2 * kPi * 1.12f * t + 2.2f;
            const float ri = 1 + 0.09f * (card_hash_mix(d.seed ^ 0x6Eu, i) - 0.5f) + 0.05f * t;
            pts[i] = {g.x + rx * ri * std::cos(a), g.y + ry * ri * std::sin(a) - 0.06f * rx * std::cos(a)};
          }
          stroke_polyline(c, pts, kGrease, 1.2f);
        }
      } else {
        const bool lead = f.kind == FilmFrameKind::Leader;
        // Each list goes from longest to shortest, since the loop below prints the first text that
        // fits the frame less 22 units and then stops. If none fits, the margin stays blank.
        static constexpr std::string_view kLeader[] = {"HEAD ▸ PICTURE START", "PICTURE START", "START"};
        static constexpr std::string_view kEnd[] = {"TAIL ◂ END OF REEL", "END OF REEL"};
        const std::span<const std::string_view> ladder =
            lead ? std::span<const std::string_view>(kLeader) : std::span<const std::string_view>(kEnd);
        for (std::string_view t : ladder)
          if (spaced_width(c, t, st, 0.6f) <= f.rect.w - 22) {
            spaced(c, t, f.rect.x + 6, ty, st, kEdgeInk, 0.6f);
            break;
          }
      }
    }
  }

  // Darkens both ends of the strip, draws its edge lines and lays a faint diagonal sheen over
  // everything, which is why it comes last.
  void finish() const {
    fill_gradient(c, {card.x, b.strip_top, 28, H}, {card.x, 0}, {card.x + 28, 0},
                  {{0, kBase.with_alpha(0.85f)}, {1, kBase.with_alpha(0)}});
    fill_gradient(c, {cr - 28, b.strip_top, 28, H}, {cr, 0}, {cr - 28, 0},
                  {{0, kBase.with_alpha(0.85f)}, {1, kBase.with_alpha(0)}});
    round_line(c, {card.x, b.strip_top + 0.4f}, {cr, b.strip_top + 0.4f}, white(0.22f), 0.7f);
    round_line(c, {card.x, b.strip_bottom - 0.4f}, {cr, b.strip_bottom - 0.4f}, white(0.14f), 0.7f);
    fill_gradient(c, {card.x, b.strip_top, card.w, H}, {card.x + 0.45f * card.w, b.strip_top},
                  {card.x + 0.62f * card.w, b.strip_bottom}, {{0, white(0)}, {0.5f, white(0.06f)}, {1, white(0)}});
  }

  // The order is the layering. Tints go under the base to show through its windows; frames cover
  // the wear; holes come before the splices that tape over them; and the edge texts follow the
  // light effects so that these don't wash over them. With an empty row film_splice_songs is not
  // called at all.
  void draw() const {
    drop_shadow();
    if (!row.frames.empty()) tints();
    film_base();
    soundtrack();
    wear();
    frames();
    draw_film_sprocket_holes(c, card, b, o);
    if (!row.frames.empty()) {
      splices();
      light_leaks();
    }
    spill();
    edge_print_and_title_card();
    bottom_margin();
    finish();
  }
};

}  // namespace

// Fades from the full colour at the centre through 60 percent of its alpha halfway to nothing at
// the rim. The last stop keeps the same colour with zero alpha, so the fade doesn't shift towards
// black. If no stop list can be made, nothing is drawn.
void draw_radial_glow(Canvas& c, Point centre, float rx, float ry, const Rgba& colour) {
  const GradientStop stops[] = {{0, colour}, {0.5f, colour.times_alpha(0.6f)}, {1, colour.with_alpha(0)}};
  auto list = make_gradient_stops(stops);
  if (!list) return;
  c.fill_ellipse(centre, rx, ry, Brush::radial(centre, rx, ry, std::move(*list)));
}

// The builder's list is read by position: the holes themselves, then two sets of edge lines, dark
// and light. Each set may be absent and is checked separately. Strip passes the row's origin as
// the phase, the same value that splices uses to find the holes.
void draw_film_sprocket_holes(Canvas& c, const RectF& card, const FilmBands& b, float phase) {
  const std::vector<Geometry> g =
      build_sprocket_hole_rects(card.x, card.w, b.top_holes_y, b.bottom_holes_y, b.pitch, phase);
  if (!g.empty()) {
    c.fill_geometry(g[0], kBlack);
    c.draw_geometry(g[0], white(0.16f), 0.5f);
  }
  if (g.size() > 1) c.draw_geometry(g[1], black(0.6f), 0.6f);
  if (g.size() > 2) c.draw_geometry(g[2], white(0.16f), 0.6f);
}

// Sets no clip of its own, although the base, scratches and glows can reach past the card; the
// caller has to set one, as draw_film_card does.
void draw_film_strip(Canvas& canvas, const RectF& card, const FilmBands& bands, const FilmRow& row,
                     const CardData& data) {
  Strip(canvas, card, bands, row, data).draw();
}

// Paints from back to front: beam and vignettes within the rounded outline, the strip under its
// own clip, then the texts. The scale k comes from the height alone, while side margins such as 18
// stay fixed.
void draw_film_card(Canvas& c, const RectF& rect, const CardData& d) {
  const float x = rect.x, y = rect.y, w = rect.w, h = rect.h, k = h / kCardDesignHeight;
  const FilmBands bands = film_bands(rect);
  const FilmRow row = layout_film_rows(x, w, bands, d);
  // Dims the beam and its dust when nothing plays: the strongest beam stop falls from 0.12 to
  // 0.054.
  const float b = d.is_playing ? 1.0f : 0.45f;

  c.push_layer({rect, Geometry::rounded_rect(rect, 18, 18), 1});
  if (row.current_visible) {
    const RectF& hl = row.highlight;
    fill_radial_glow(c, {hl.x + 0.5f * hl.w, hl.y + 0.5f * hl.h}, 1.2f * hl.w, warm(d.is_playing ? 0.45f : 0.14f));
    // The beam starts outside the card, beyond its top right corner, and widens to the highlight's
    // upper edge. The layer's rounded outline cuts off the part outside.
    const Point apex{x + w + 20, y - 10}, f1{hl.x + 6, hl.y}, f2{hl.x + hl.w - 6, hl.y};
    const GradientStop beam[] = {{0, warm(0)}, {0.3f, warm(0.02f * b)}, {1, warm(0.12f * b)}};
    if (auto list = make_gradient_stops(beam))
      c.fill_geometry(Geometry::from_path(polygon_path({apex, f1, f2})),
                      Brush::linear(apex, {(f1.x + f2.x) / 2, hl.y}, std::move(*list)));
    for (uint32_t i = 0; i < 4; ++i) {
      // Each speck sits on a line from the apex to a point on the highlight's upper edge. With
      // hashes from 0 to 1, s stays between 0.2 and 0.8, which keeps the speck within the beam.
      const float t = 0.45f + 0.45f * card_hash_mix(d.seed ^ 0xd5u, i);
      const float s = 0.2f + 0.6f * card_hash_mix(d.seed ^ 0x5du, i);
      const Point target{f1.x + s * (f2.x - f1.x), hl.y};
      c.fill_ellipse({apex.x + t * (target.x - apex.x), apex.y + t * (target.y - apex.y)}, 0.8f, 0.8f,
                     white(0.45f * b));
    }
  }
  fill_gradient(c, {x, y, w, 66 * k}, {x, y}, {x, y + 66 * k},
                {{0, black(0.45f)}, {0.55f, black(0.4f)}, {1, black(0.22f)}});
  fill_gradient(c, {x, y + 152 * k, w, h - 152 * k}, {x, y + 152 * k}, {x, y + h},
                {{0, black(0.1f)}, {1, black(0.55f)}});
  c.pop_layer();

  // The band runs from 60 * k to 166 * k and is somewhat looser than a fit to the card's sides
  // alone: it leaves a limited height for the shadow and the spilled light.
  c.push_clip({x, y + 60 * k, w, 106 * k});
  draw_film_strip(c, rect, bands, row, d);
  c.pop_clip();

  // The rating plate and the energy dots.
  const float L = x + w - 18 - 54 * k, T = y + 10 * k;
  const FilmRating rating = film_rating(d.energy);
  c.fill_rounded_rect({L, T, 54 * k, 35 * k}, 2.5f, 2.5f, black(0.45f));
  c.draw_rounded_rect({L + 0.5f, T + 0.5f, std::max(54 * k - 1, 0.0f), std::max(35 * k - 1, 0.0f)}, 2.5f, 2.5f,
                      white(0.8f), 1);
  c.fill_rounded_rect({L + 1.5f, T + 1.5f, std::max(54 * k - 3, 0.0f), std::max(11 * k - 3, 0.0f)}, 1.2f, 1.2f,
                      white(0.88f));
  const TextStyle rated = bahn(9, 3);
  // Five letters at 1.4 give the 7 added to the width, and 0.7 is half a gap, so the visible word
  // is centred on the plate.
  spaced(c, "RATED", L + (54 * k - (c.measure_text("RATED", rated) + 7)) / 2 + 0.7f, T + 5.5f * k - 4.5f, rated,
         Rgba{0.067f, 0.067f, 0.067f, 1}, 1.4f);
  draw_text_box(c, rating.code, {L, T + 10 * k, 54 * k, 16 * k}, bahn(15, 3), kWhite, TextAlign::Centre);
  const int lit = film_lit_dots(d.energy);
  for (int i = 0; i < 5; ++i) {
    // The five dots lie at -14, -7, 0, 7 and 14 from the plate's middle; the first lit ones are
    // filled and the others are rings.
    const Point at{L + 27 * k + 7 * static_cast<float>(i - 2), T + 30 * k};
    if (i < lit) c.fill_ellipse(at, 1.7f, 1.7f, Rgba{1, 0.886f, 0.604f, 1});
    else c.draw_ellipse(at, 1.6f, 1.6f, white(0.55f), 0.7f);
  }

  // The dark glow the caption line will sit on.
  const float measured = c.measure_text(d.vibe, text_style(11.5f, FontFamily::Georgia, 0, true));
  // Half the caption's width, limited to the card less its margins; a measurement that is not a
  // number counts as the full width. For a caption 200 wide, cap is 100 and the glow of radius 122
  // reaches 22 past either end.
  const float cap = (std::isnan(measured) ? w - 36 : std::min(w - 36, measured)) / 2;
  draw_radial_glow(c, {x + 18 + cap, y + 46 * k + 8.25f * k}, cap + 22, 13 * k, black(0.3f));

  // The studio and the credits.
  const TextStyle credit = bahn(9.5f, 2);
  // S is the width used by the studio name. The credits start right after it and have to fit into
  // Q - S, where Q ends 12 short of the rating plate.
  const float S = spaced(c, "VELKA PICTURES", x + 18, y + 15 * k - 4.75f, credit, lighten(d.palette[0], 0.25f), 1.2f);
  const float Q = (L - 12) - (x + 18);
  if (auto credits = film_credits_line(c, d.request_label, d.songs.size(), rating.tagline, Q - S))
    spaced(c, *credits, x + 18 + S, y + 15 * k - 4.75f, credit, white(0.72f), 1.2f);

  // The size is chosen for the width Q, so the title is measured against the same box that both
  // the shadow and the text use.
  const TextStyle title = bahn(film_title_size(c, d.title, Q), 3);
  draw_text_box(c, d.title, {x + 18.6f, y + 18 * k + 0.9f, Q, 29 * k}, title, black(0.75f));
  draw_text_box(c, d.title, {x + 18, y + 18 * k, Q, 29 * k}, title, Rgba{0.984f, 0.965f, 0.925f, 1});

  draw_glyph(c, film_status_glyph(d), {x + 23, y + 169.5f * k}, 9, d.status_colour);
  // V, the width returned for the status, decides how much room is left for the STARRING line on
  // the same row, so the status must be drawn first.
  const float V = draw_sentence(c, d.status, {x + 33, y + 162 * k, 0.62f * (w - 52), 15 * k}, segoe(11, 1),
                                d.status_colour, TextAlign::Leading, kCardSentenceFloor);

  const std::vector<std::string_view> artists = distinct_artists(d.songs);
  const float limit = (x + w - 18) - (x + 33 + V + 14);
  if (auto starring = film_starring_text(artists, c, limit)) {
    // Measured with the same style and 0.8 spacing as the draw, so that subtracting it from the
    // right margin aligns the line to the right.
    const float sw = c.measure_text(*starring, credit) + 0.8f * static_cast<float>(char_count(*starring));
    spaced(c, *starring, x + w - 18 - sw, y + 169.5f * k - 4.75f, credit, Rgba{0.953f, 0.914f, 0.847f, 0.7f}, 0.8f);
  }
}

}  // namespace velka
