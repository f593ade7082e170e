// The magazine card's painter: scrims, spine and folded corner inside the
// card's outline, then masthead, issue block, tagline, banner, cover lines,
// status, track bars and footer, names, barcode plate and the price burst.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/time.h"
#include "base/utf.h"
#include "cards/card_helpers.h"
#include "cards/magazine.h"
#include "gfx/fills.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Paints the magazine card back to front, at fixed offsets from the card's edges.
// draw_magazine_card builds a Magazine, which refers to the canvas, rectangle and data and holds
// the edges, tint and counts derived from them, then calls its const painters in order. The scrims
// and folded corner go down first, inside a rounded clip, and text and ornaments follow. The
// masthead and issue block return measured widths that tagline needs to tell whether it fits
// between them, so both must run before it. The burst comes last and lies over its neighbours.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};

enum class Shadow : uint8_t { None, Both, SecondOnly };

// The text over its shadows: black at (+1, +1.6) with 0.3 of its alpha and
// at (+0.5, +0.8) with 0.6 of it.
float shadowed(Canvas& c, std::string_view text, const RectF& box, TextStyle style, const Rgba& colour,
               TextAlign align, Shadow shadow) {
  // The shadows go down before the text so that they lie beneath it, and their strength follows
  // the text's alpha: text at 0.9 gets shadows of 0.27 and 0.54, so faded text does not sit on a
  // heavy blot.
  if (shadow == Shadow::Both)
    draw_text_box(c, text, {box.x + 1, box.y + 1.6f, box.w, box.h}, style, black(0.3f * colour.a), align);
  if (shadow != Shadow::None)
    draw_text_box(c, text, {box.x + 0.5f, box.y + 0.8f, box.w, box.h}, style, black(0.6f * colour.a), align);
  return draw_text_box(c, text, box, style, colour, align);
}

// A sentence of the program's own over the same shadows, smaller rather
// than cut.
void shadowed_sentence(Canvas& c, std::string_view text, const RectF& box, TextStyle style, const Rgba& colour) {
  const TextStyle fitted = fit_sentence(c, text, box, box.y + box.h, style, kCardSentenceFloor).style;
  shadowed(c, text, box, fitted, colour, TextAlign::Leading, Shadow::Both);
}

void fill_radial_shadow(Canvas& c, const RectF& rect, Point centre, float rx, float ry) {
  // The outermost stop is fully transparent, so the shadow fades out at the ellipse's rim instead
  // of ending in an edge. A failed stop list only costs the shadow.
  const GradientStop stops[] = {{0, black(0.35f)}, {0.55f, black(0.21f)}, {1, black(0)}};
  auto list = make_gradient_stops(stops);
  if (!list) return;
  c.fill_rect(rect, Brush::radial(centre, rx, ry, std::move(*list)));
}

std::vector<Point> star_points(Point c) {
  std::vector<Point> pts;
  for (int j = 0; j < 72; ++j) {
    // Points stand 5 degrees apart and alternate between radius 28 at even j and 23.52 at odd j,
    // which makes 36 tips. The count must stay even, or two outer points would meet where the
    // outline closes.
    const float a = 2 * kPi * static_cast<float>(j) / 72, r = j % 2 ? 23.52f : 28;
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pts;
}

struct Magazine {
  Canvas& c;
  const RectF& r;
  const CardData& d;
  float L, T, W, H, R, B;
  Rgba tint;
  size_t n, m;

  Magazine(Canvas& canvas, const RectF& rect, const CardData& data)
      : c(canvas), r(rect), d(data), L(rect.x), T(rect.y), W(rect.w), H(rect.h), R(rect.right()),
        B(rect.bottom()), tint(lighten(data.palette[0], 0.25f)), n(data.songs.size()),
        m(distinct_artists(data.songs).size()) {}

  void line(Point a, Point b, const Rgba& colour, float width) const {
    c.draw_line(a, b, colour, width, &round_stroke());
  }

  void clip_group() const {
    // The layer clips what follows to the 18-unit rounded corners until pop_layer at the end. The
    // two calls must stay paired, or the masthead and the rest would be drawn inside the clip too.
    c.push_layer({r, Geometry::rounded_rect(r, 18, 18), 1});
    const GradientStop vertical[] = {
        {0, black(0.55f)}, {0.3f, black(0.1f)}, {0.55f, black(0)}, {0.85f, black(0.25f)}, {1, black(0.5f)}};
    fill_rect_gradient(c, r, {L, T}, {L, B}, vertical);
    const GradientStop side[] = {{0, black(0.45f)}, {0.52f, black(0)}, {0.72f, black(0)}, {1, black(0.3f)}};
    fill_rect_gradient(c, r, {L, T}, {R, T}, side);
    fill_radial_shadow(c, r, {R - 66, T + 88}, 90, 52);
    fill_radial_shadow(c, r, {L + 106, T + 150}, 140, 48);
    // The stops at 0.38 and 0.39 almost coincide, so the sheen breaks off along a hard diagonal
    // instead of fading out.
    const GradientStop sheen[] = {{0, white(0.11f)}, {0.38f, white(0.03f)}, {0.39f, white(0)}, {1, white(0)}};
    fill_rect_gradient(c, r, {L, T}, {L + 0.45f * W, B}, sheen);
    c.draw_line({L, T + 0.6f}, {R, T + 0.6f}, white(0.25f), 1);
    line({L + 3.4f, T}, {L + 3.4f, B}, black(0.35f), 1.2f);
    line({L + 4.6f, T}, {L + 4.6f, B}, white(0.16f), 0.8f);
    {
      SavedTransform saved(c);
      const Point p{L + 8.5f, T + 92};
      // A quarter turn back about p stands the 140 by 12 box upright, so that it covers T + 22 to
      // T + 162 along the spine. The inner scope ends the saved transform before the corner is
      // drawn, which needs the unturned axes.
      c.set_transform(Matrix::rotation_turns(-0.25f, p) * saved.saved());
      draw_text_box(c, magazine_spine_text(c, d), {p.x - 70, p.y - 6, 140, 12}, bahn(9, 2), white(0.55f),
                    TextAlign::Centre);
    }
    // The fold is built in order: black over the cut corner, a shadow, then the flap, which is the
    // cut triangle mirrored across its diagonal. Another order would put the shadow on top of the
    // paper.
    const Point cut[] = {{L, B - 14}, {L + 14, B}, {L, B}};
    fill_polygon(c, cut, kBlack);
    const Point flap_shadow[] = {{L, B - 15.2f}, {L + 15.2f, B}, {L + 15.2f, B - 15.2f}};
    fill_polygon(c, flap_shadow, black(0.35f));
    const Rgba paper = mix(kWhite, d.palette[0], 0.15f);
    const GradientStop flap[] = {{0, mix(paper, kBlack, 0.3f)}, {0.6f, paper}, {1, mix(paper, kWhite, 0.5f)}};
    if (auto list = make_gradient_stops(flap))
      c.fill_geometry(Geometry::from_path(polygon_path({{L, B - 14}, {L + 14, B}, {L + 14, B - 14}})),
                      Brush::linear({L + 7, B - 7}, {L + 14, B - 14}, std::move(*list)));
    c.draw_line({L, B - 14}, {L + 14, B}, black(0.35f), 0.6f);
    c.pop_layer();
  }

  float masthead() const {
    const std::string_view name = magazine_masthead(d.seed);
    const Rgba& p1 = d.palette[1];
    draw_spaced_text(c, name, L + 17, T + 10, bahn(46, 3), {0.7f * p1.r, 0.7f * p1.g, 0.7f * p1.b, 0.95f}, 1.5f);
    // The white copy's width places the mark after the name and is handed to tagline as its left
    // limit.
    const float mw = draw_spaced_text(c, name, L + 15, T + 8, bahn(46, 3), kWhite, 1.5f);
    draw_text_box(c, "®", {L + 15 + mw, T + 12, 10, 10}, text_style(9), white(0.8f));
    return mw;
  }

  float issue_block() const {
    char issue[16];
    std::snprintf(issue, sizeof issue, "ISSUE %03u", static_cast<unsigned>(magazine_issue(d.seed)));
    const std::string date = card_upper(format_time("%B %Y", card_local_time(d.made_at)));
    const std::string price = "¥" + std::to_string(magazine_price(d.seed)) + " · " + (d.energy ? "ENERGY" : "ALL MOODS");
    // The widest of the three lines becomes the block's width. With an energy value the price line
    // counts 46 more, because it is shifted left by the same 46 to make room for the dots.
    const float wr = std::max({c.measure_text(issue, bahn(16, 3)), c.measure_text(date, bahn(10, 2)),
                               c.measure_text(price, bahn(10, 2)) + (d.energy ? 46.0f : 0.0f)});
    shadowed(c, issue, {R - 176, T + 10, 160, 18}, bahn(16, 3), kWhite, TextAlign::Trailing, Shadow::Both);
    shadowed(c, date, {R - 176, T + 27, 160, 12}, bahn(10, 2), white(0.9f), TextAlign::Trailing, Shadow::Both);
    shadowed(c, price, {R - 176 - (d.energy ? 46.0f : 0.0f), T + 39, 160, 12}, bahn(10, 2), white(0.9f),
             TextAlign::Trailing, Shadow::Both);
    if (d.energy)
      for (int i = 0; i < 5; ++i) {
        // Centres run from R - 53.5 to R - 19.5, so the last dot ends at R - 16.5, just within the
        // margin. An energy of 3 fills dots 0 to 2 and leaves 3 and 4 hollow.
        const Point p{R - 53.5f + 8.5f * static_cast<float>(i), T + 45};
        if (i < *d.energy)
          c.fill_ellipse(p, 3, 3, kWhite);
        else
          c.draw_ellipse(p, 2.6f, 2.6f, white(0.7f), 0.8f);
      }
    return wr;
  }

  void tagline(float mw, float wr) const {
    const auto [first, second] = magazine_tagline(d.seed);
    std::vector<std::pair<std::string, Rgba>> lines{{std::string(first), tint}, {std::string(second), kWhite}};
    if (mw < 150) lines.push_back({"VOL. " + std::to_string(magazine_volume(d.seed)), white(0.7f)});
    const float tx = L + 15 + mw + 12;
    float tw = 0;
    for (const auto& l : lines) tw = std::max(tw, c.measure_text(l.first, bahn(10, 3)));
    // The tagline is dropped whole unless 10 units stay free before the issue block. With mw 140,
    // tw 90 and wr 130 the card must be at least 413 wide: 15 + 140 + 12 + 90 + 10 + 130 + 16.
    if (R - 16 - wr < tx + tw + 10) return;
    const float y0 = lines.size() == 2 ? T + 22 : T + 16;
    for (size_t i = 0; i < lines.size(); ++i)
      shadowed(c, lines[i].first, {tx, y0 + 11 * static_cast<float>(i), tw + 2, 12}, bahn(10, 3), lines[i].second,
               TextAlign::Leading, Shadow::Both);
  }

  void rules_and_banner() const {
    line({L + 16, T + 54}, {R - 16, T + 54}, white(0.55f), 0.8f);
    line({L + 16, T + 56.2f}, {R - 16, T + 56.2f}, white(0.3f), 0.5f);
    line({L + 16, T + 54}, {L + 44, T + 54}, d.palette[0], 2);
    const std::string text = "SPECIAL ISSUE: " + card_upper(d.request_label);
    const float bw = std::min(c.measure_text(text, bahn(9.5f, 3)), 192.0f) + 14;
    const Point shadow[] = {{L + 16.8f, T + 60.2f}, {L + 20.8f + bw, T + 60.2f}, {L + 16.8f + bw, T + 73.2f},
                            {L + 13.8f, T + 73.2f}};
    fill_polygon(c, shadow, black(0.4f));
    const Point banner[] = {{L + 16, T + 59}, {L + 20 + bw, T + 59}, {L + 16 + bw, T + 72}, {L + 13, T + 72}};
    fill_polygon(c, banner, d.palette[1]);
    draw_text_box(c, text, {L + 21, T + 59, bw - 8, 13}, bahn(9.5f, 3), magazine_ink(d.palette[1]));
  }

  void coverlines() const {
    // The fit is passed as a callback under a key of title and vibe. Anything else it came to
    // depend on would have to join the key, or a cached result could be stale.
    const CoverLines& lines =
        coverline_cache().get({d.title, d.vibe}, [&] { return fit_magazine_coverlines(c, d.title, d.vibe); });
    const bool two = lines.deck_lines >= 2;
    // A two-line deck starts 11 higher and takes the same 11 from the headline's height: 116 - 39
    // and 127 - 50 both give 77, so the headline's space begins at the same level.
    const float e = two ? 116 : 127, hb = two ? 39 : 50;
    auto layout = c.make_text_layout(lines.headline, text_style(lines.headline_size, FontFamily::Georgia, 3),
                                     TextAlign::Leading, 206, hb, true);
    if (layout) {
      const auto metrics = (*layout)->metrics();
      if (metrics) {
        const float top = T + e - 2 - metrics->height;
        // The kicker needs a one-line headline and room below the banner. With e at 127, a height
        // of 30 puts it at T + 82, while a height of 42 would put it at T + 70, so it is left out.
        if (lines.headline_lines == 1 && top - 13 >= T + 73)
          draw_spaced_text(c, "COVER STORY — " + std::to_string(n) + " TRACKS", L + 16, top - 13, bahn(9, 3), tint,
                           1.2f);
        // The shadow is drawn before the accent range is coloured, because both draws share one
        // layout and the range would tint the shadow as well.
        c.draw_text_layout({L + 16.8f, top + 1.2f}, **layout, black(0.6f));
        const TextRange accent = magazine_accent_range(lines.headline);
        if (accent.length > 0) (*layout)->set_colour(accent, tint);
        c.draw_text_layout({L + 16, top}, **layout, kWhite);
      }
    }
    if (lines.deck.empty()) return;
    draw_text_box(c, "“", {L + 15.5f, T + e - 2.2f, 12, 22}, text_style(24, FontFamily::Georgia, 3),
                  black(0.6f * tint.a));
    draw_text_box(c, "“", {L + 15, T + e - 3, 12, 22}, text_style(24, FontFamily::Georgia, 3), tint);
    auto deck = c.make_text_layout(lines.deck, georgia_italic(11), TextAlign::Leading, lines.deck_width,
                                   static_cast<float>(lines.deck_lines) * 14, true);
    if (!deck) return;
    c.draw_text_layout({L + 29, T + e + 1.6f}, **deck, black(0.3f));
    c.draw_text_layout({L + 28.5f, T + e + 0.8f}, **deck, black(0.6f));
    c.draw_text_layout({L + 28, T + e}, **deck, white(0.9f));
  }

  void status() const {
    c.fill_ellipse({L + 19, T + 151}, 3, 3, d.status_colour);
    shadowed_sentence(c, magazine_status_text(d.status), {L + 26, T + 144, 196, 14},
                      text_style(10, FontFamily::SegoeUi, 2), magazine_status_colour(d));
  }

  void bars_and_footer() const {
    for (const MagazineBar& bar : magazine_bars(L, T, n, d.playing_index)) {
      const Rgba colour = bar.state == MagazineBar::State::Current  ? tint
                          : bar.state == MagazineBar::State::Played ? white(0.75f)
                                                                    : white(0.35f);
      c.fill_rounded_rect(bar.rect, 0.4f, 0.4f, colour);
    }
    const size_t k = std::max<size_t>(n, 1);
    // A song gets 5 units until 64 are used up: 12 songs take 60 and leave the footer 140 wide,
    // while 32 songs get 2 each and leave 136. Counting an empty list as one song keeps the
    // division defined.
    const float step = std::min(64.0f / static_cast<float>(k), 5.0f);
    const float fx = L + 16 + static_cast<float>(k) * step + 6, fw = (L + 222) - fx;
    const std::string label = d.playing_index ? "p." + std::to_string(*d.playing_index + 1) : "IN THIS ISSUE";
    const float lw = shadowed(c, label, {fx, T + 160, fw, 12}, bahn(10, 3), tint, TextAlign::Leading, Shadow::SecondOnly);
    std::string second;
    if (d.playing_index) {
      // An index past the end leaves this text empty, so the page number stands alone.
      if (*d.playing_index < n) second = d.songs[*d.playing_index].name;
    } else {
      second = std::to_string(n) + " songs, " + std::to_string(m) + " artists";
    }
    shadowed(c, second, {fx + lw + 4, T + 159.5f, fw - lw - 4, 12}, georgia_italic(10), white(0.92f),
             TextAlign::Leading, Shadow::SecondOnly);
  }

  void names() const {
    const std::vector<std::string> names = magazine_names(d);
    const std::string* current =
        d.playing_index && *d.playing_index < n ? &d.songs[*d.playing_index].singer : nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
      const float ny = T + 58 + 29 * static_cast<float>(i);
      const float nw = shadowed(c, card_upper(names[i]), {R - 128, ny, 112, 15}, bahn(13, 3), kWhite,
                                TextAlign::Trailing, Shadow::SecondOnly);
      // With an index past the end, the marker goes to an unnamed row instead of a singer's.
      const bool marked = d.playing_index && (current ? names[i] == *current : names[i].empty());
      if (marked) {
        // The name is right-aligned, so its width decides where the marker goes: 80 wide gives R -
        // 104. The cap at the box's 112 keeps it from moving left of R - 136.
        const float mx = R - 16 - std::min(nw, 112.0f) - 8;
        if (d.is_playing) {
          const Point tri[] = {{mx, ny + 4}, {mx + 5, ny + 7.5f}, {mx, ny + 11}};
          fill_polygon(c, tri, kWhite);
        } else {
          c.fill_rounded_rect({mx, ny + 4, 1.6f, 7}, 0.3f, 0.3f, white(0.8f));
          c.fill_rounded_rect({mx + 3, ny + 4, 1.6f, 7}, 0.3f, 0.3f, white(0.8f));
        }
      }
      std::string teaser(magazine_teaser(d.seed, static_cast<uint32_t>(i)));
      // The second name may advertise its first song. The search stops at that song even when its
      // name is empty or the line is wider than the box's 106, and the seeded teaser then stays.
      if (i == 1) {
        for (const CardSong& s : d.songs)
          if (s.singer == names[i]) {
            const std::string inside = "inside “" + s.name + "”";
            if (!s.name.empty() && c.measure_text(inside, georgia_italic(10.5f)) <= 106) teaser = inside;
            break;
          }
      }
      const float tw = i == 0 ? 124 : 106;
      shadowed(c, teaser, {R - 16 - tw, ny + 14, tw, 14}, georgia_italic(10.5f), white(0.85f), TextAlign::Trailing,
               Shadow::SecondOnly);
    }
    const float j = static_cast<float>(names.size());
    // Rows are 29 apart, so two names put this line at T + 117, ending at T + 129 above the
    // barcode plate; a further name moves it 29 down.
    shadowed(c, magazine_more_line(n, m, names.size()), {R - 120, T + 58 + 29 * j + 1, 104, 12}, bahn(10, 3), tint,
             TextAlign::Trailing, Shadow::SecondOnly);
  }

  void barcode_plate() const {
    const float px = R - 104, py = T + 132;
    c.fill_rounded_rect({px + 1, py + 1.5f, 88, 40}, 2, 2, black(0.45f));
    c.fill_rounded_rect({px, py, 88, 40}, 2, 2, kWhite);
    const Rgba ink = black(0.9f);
    draw_text_box(c, card_upper(format_time("ON SALE %a %d %b", card_local_time(d.made_at))), {px + 3, py + 0.5f, 82, 10},
                  bahn(9, 0), ink);
    draw_text_box(c, "¥" + std::to_string(magazine_price(d.seed)), {px + 3, py + 9, 30, 10}, bahn(9, 3), ink);
    draw_text_box(c, magazine_until_text(d.made_at), {px + 20, py + 9, 65, 10}, bahn(9, 0), ink, TextAlign::Trailing);
    c.draw_line({px + 3, py + 19}, {px + 85, py + 19}, black(0.25f), 0.5f, &round_stroke());
    draw_barcode(c, {px + 4, py + 20.5f, 52, 10.5f}, d.seed, ink);
    draw_barcode(c, {px + 60, py + 23, 14, 8}, magazine_issue(d.seed) ^ d.seed, ink);
    draw_text_box(c, magazine_barcode_digits(d.seed), {px + 3, py + 30.5f, 56, 9.5f}, bahn(9, 0), ink,
                  TextAlign::Centre);
    char issue[8];
    std::snprintf(issue, sizeof issue, "%02u", static_cast<unsigned>(magazine_issue(d.seed)));
    draw_text_box(c, issue, {px + 58, py + 30.5f, 16, 9.5f}, bahn(9, 0), ink, TextAlign::Centre);
    const Rgba inks[] = {{0, 0.682353f, 0.937255f, 0.7f}, {0.92549f, 0, 0.54902f, 0.7f}, {1, 0.94902f, 0, 0.7f},
                         {0, 0, 0, 0.7f}};
    for (int i = 0; i < 4; ++i) c.fill_rect({R - 31.5f + 3 * static_cast<float>(i), py + 34, 3, 3}, inks[i]);
  }

  void burst() const {
    const Point C{L + 259, T + 136};
    // The shadow star is made around a shifted centre before the turn, so its offset stays down
    // and to the right whatever the burst's angle.
    std::vector<Point> shadow = star_points({C.x + 1.2f, C.y + 2});
    fill_polygon(c, shadow, black(0.45f));
    if (d.playing_index) {
      c.draw_ellipse(C, 31, 31, white(0.25f), 1);
      // Index 2 of 12 songs gives 3 / 12, a quarter of the ring. The floor of 1 avoids dividing by
      // zero when there are no songs.
      const float share = static_cast<float>(*d.playing_index + 1) / static_cast<float>(std::max<size_t>(n, 1));
      draw_arc(c, C, 31, 1.6f, 0, share, white(0.85f));
    }
    // The angle is in radians and Turned takes turns, hence the division. It acts until the end of
    // the method, so the star, highlight and words tilt together.
    Turned turned(c, magazine_burst_angle(d.seed) / (2 * kPi), C);
    fill_polygon(c, star_points(C), d.palette[0]);
    fill_rotated_ellipse(c, {C.x - 7.84f, C.y - 14}, 14, 5.6f, -0.06f, white(0.16f));
    const Rgba ink = magazine_ink(d.palette[0]);
    std::string top = "ALL-NEW", middle = std::to_string(n), bottom = "TRACKS";
    if (d.playing_index) {
      top = d.is_playing ? "NOW PLAYING" : "PAUSED ON";
      middle = "#" + std::to_string(*d.playing_index + 1);
      bottom = "OF " + std::to_string(n);
    }
    draw_text_box(c, top, {C.x - 23.8f, C.y - 17, 47.6f, 10}, bahn(9, 2), ink, TextAlign::Centre);
    draw_text_box(c, middle, {C.x - 23.8f, C.y - 10.5f, 47.6f, 21}, bahn(19, 3), ink, TextAlign::Centre);
    c.draw_line({C.x - 8, C.y + 8.5f}, {C.x + 8, C.y + 8.5f}, ink.with_alpha(0.6f), 0.7f, &round_stroke());
    draw_text_box(c, bottom, {C.x - 23.8f, C.y + 8, 47.6f, 10}, bahn(9, 2), ink, TextAlign::Centre);
  }
};

}  // namespace

void draw_magazine_card(Canvas& canvas, const RectF& rect, const CardData& data) {
  const Magazine card(canvas, rect, data);
  card.clip_group();
  const float mw = card.masthead();
  const float wr = card.issue_block();
  card.tagline(mw, wr);
  card.rules_and_banner();
  card.coverlines();
  card.status();
  card.bars_and_footer();
  card.names();
  card.barcode_plate();
  card.burst();
}

}  // namespace velka
