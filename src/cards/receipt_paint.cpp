// The receipt card's painter: the header column, the turned paper with its
// wear, the printed lines, the rubber stamp and the tape.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "cards/receipt.h"
#include "gfx/fills.h"
#include "gfx/text.h"

namespace velka {

namespace {

// Paints the whole receipt card from the geometry, state and fitted header texts computed
// elsewhere. draw_receipt_prelude clips to the card, draws the header column straight, then turns
// the canvas and paints shadow, paper and fold. In that turned frame a Printer puts down the lines
// from top to bottom, then wear and stamp, and the tape goes on last. Order matters throughout,
// since later marks cover earlier ones. Variation comes from hashes of the card's seed, so a card
// looks the same at each repaint.
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kPaper{0.956863f, 0.941176f, 0.901961f, 1};
constexpr Rgba kInk{0.164706f, 0.149020f, 0.133333f, 1};
constexpr Rgba kTickPen{0.180392f, 0.309804f, 0.658824f, 0.85f};
constexpr Rgba kStripe{0.85098f, 0.4f, 0.494118f, 0.55f};

Rgba ink(float a) { return kInk.with_alpha(a); }

// There is no default case, so a compiler can warn when a state is added; NothingChosen leaves the
// switch for the final return.
char32_t state_icon(ReceiptState s) {
  switch (s) {
    case ReceiptState::Failed:
      return 0xE7BA;
    case ReceiptState::Playing:
      return 0xEC4F;
    case ReceiptState::OnHold:
      return 0xF8AE;
    case ReceiptState::NothingChosen:
      break;
  }
  return 0xF5B0;
}

// Pads to two digits but does not cut longer values; the buffer holds any 32-bit number.
std::string two_digits(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u", v);
  return buf;
}

// A dashed separator across the width, with an optional label in a gap at
// its middle.
void draw_receipt_row(Canvas& c, float x, float width, float y, std::optional<std::string_view> label, float cwid,
                      float k, const Rgba& colour) {
  auto dashes = [&](float a, float b) { draw_dashed_line(c, {a, y}, {b, y}, 2.6f * k, 1.8f * k, colour, 0.8f * k); };
  if (!label) {
    dashes(x, x + width);
    return;
  }
  // The label's width comes from its column count, which matches the print because the font is
  // monospace. The dashes stop 4k short of it on both sides.
  const float t = static_cast<float>(text_columns(*label)) * cwid, m = x + width / 2;
  dashes(x, m - t / 2 - 4 * k);
  dashes(m + t / 2 + 4 * k, x + width);
  draw_text_box(c, *label, {m - t / 2, y - 5.2f * k, t + cwid, 10 * k}, text_style(9 * k, FontFamily::CascadiaMono),
                kInk);
}

// Holds references to the canvas, rect, geometry and card, so it must not outlive the call that
// builds it. It is filled by position, so the field order must match the initializer in
// draw_receipt_prelude. x_l, tw and cwid are already scaled, while the offsets passed to box and
// print are design units that get multiplied by k. y is the card's top, not the paper's, which
// lies 6k higher.
struct Printer {
  Canvas& c;
  const RectF& rect;
  const ReceiptGeometry& g;
  const CardData& d;
  ReceiptState state;
  float k, x_l, tw, cwid, y;
  size_t cols;

  // Uneven print strength by line number: a hash of 0 gives 0.82 and 1 gives full ink. Calls with
  // the same i share a shade, as the energy line and its pips do with 11.
  float alpha(uint32_t i) const { return 0.82f + 0.18f * card_hash_mix(d.seed ^ 29u, i); }
  TextStyle mono(float size, uint8_t step = 0) const { return text_style(size * k, FontFamily::CascadiaMono, step); }
  // One column wider than the text area, so a full line with a slight measuring difference still
  // has room.
  RectF box(float top, float height) const { return {x_l, y + top * k, tw + cwid, height * k}; }
  void print(std::string_view text, float top, float height, const Rgba& colour,
             TextAlign align = TextAlign::Leading) const {
    draw_text_box(c, text, box(top, height), mono(9), colour, align);
  }

  // Vertical positions are fixed design offsets, so a short playlist leaves blank rows instead of
  // moving the totals up. Two results are carried to the end: the chosen row's band for wear and
  // the width of the minutes for stamp.
  void run() {
    const CivilTime made = card_local_time(d.made_at);
    const size_t n = d.songs.size();
    const size_t artists = distinct_artists(d.songs).size();

    // Logo and shop name.
    const TextStyle name_style = mono(10.5f, 3);
    const float name_w = c.measure_text("VELKA SOUND SHOP", name_style);
    // Centres logo and name as one group: the measured text, 1.1k of spacing for its 16 characters
    // and 14k for the glyph. A different shop name needs a different 16.
    const float lx = x_l + (tw - (name_w + 16 * 1.1f * k + 14 * k)) / 2;
    draw_glyph(c, 0xEC4F, {lx + 5 * k, y + 8.8f * k}, 9 * k, kInk);
    draw_spaced_text(c, "VELKA SOUND SHOP", lx + 14 * k, y + (8.8f - 5.25f) * k, name_style, kInk, 1.1f * k);

    const std::string street = receipt_street(d.request_label, cols);
    // The remainder plus 11 lies between 11 and 99, so the house number has two digits, as the
    // street's column budget expects.
    print(std::to_string(d.seed % 89u + 11u) + " " + street + " AVE", 14.2f, 9.3f, ink(alpha(1)), TextAlign::Centre);
    print(pad_two_columns(format_time("%d/%m/%y %H:%M", made), "CASHIER: MOOD", cols), 23.3f, 9.3f, ink(alpha(2)));

    const ReceiptWindow win = receipt_window(n, d.playing_index);
    // Named strings because draw_receipt_row receives views of them; a temporary would be gone
    // before the call.
    const std::string earlier = "… " + std::to_string(win.above) + " EARLIER";
    const std::string more = "… " + std::to_string(win.below) + " MORE";
    draw_receipt_row(c, x_l, tw, y + 37.5f * k, win.above ? std::optional<std::string_view>(earlier) : std::nullopt,
                     cwid, k, ink(0.55f));
    // Stays empty when no visible row is the chosen one, which makes wear draw its streak in one
    // piece.
    std::optional<RectF> chosen_row;
    for (size_t i = 0; i < win.shown; ++i) {
      // receipt_window keeps first + shown within the song count, so idx is a valid index.
      const size_t idx = win.first + i;
      const float yi = y + (40.6f + 10.4f * static_cast<float>(i)) * k;
      const std::string row = receipt_song_row(idx, d.songs[idx].name, d.songs[idx].singer, cols);
      const RectF text_box{x_l, yi, tw + cwid, 10.4f * k};
      const TextStyle style = mono(9);
      if (d.playing_index && *d.playing_index == idx) {
        const RectF band{g.paper.x + 2 * k, yi - 0.2f * k, 11 * k + tw, 9.6f * k};
        chosen_row = band;
        c.fill_rounded_rect(band, k, k, kInk);
        draw_glyph(c, d.is_playing ? 0xF5B0 : 0xF8AE, {g.paper.x + 6.4f * k, yi + 5.2f * k}, 5.5f * k, kPaper);
        draw_text_box(c, row, text_box, style, kPaper);
        // A second print 0.4k to the right thickens the strokes, making the light text on the dark
        // band look bold.
        draw_text_box(c, row, {x_l + 0.4f * k, yi, tw + cwid, 10.4f * k}, style, kPaper);
        continue;
      }
      // Songs before the chosen one get a pen tick of two strokes meeting at mid. The hash shifts
      // the outer ends by up to 0.4k for hashes from 0 to 1, so the ticks differ from row to row.
      if (d.playing_index && idx < *d.playing_index) {
        const float cy = yi + 5.2f * k;
        const float j = (card_hash_mix(d.seed ^ static_cast<uint32_t>(idx), 1) - 0.5f) * 0.8f;
        const Point mid{g.paper.x + 5.2f * k, cy + 1.8f * k};
        round_line(c, {g.paper.x + 3.6f * k, cy - 0.2f * k + j * k}, mid, kTickPen, 1.1f * k);
        round_line(c, mid, {g.paper.x + 8.6f * k, cy - 2.6f * k - j * k}, kTickPen, 1.1f * k);
      }
      // The shade follows the position in the window, not the song's index, so rows use numbers 3
      // to 7.
      draw_text_box(c, row, text_box, style, ink(alpha(static_cast<uint32_t>(3 + i))));
    }
    draw_receipt_row(c, x_l, tw, y + 97 * k, win.below ? std::optional<std::string_view>(more) : std::nullopt, cwid,
                     k, ink(0.55f));

    print(pad_two_columns("SUBTOTAL", std::to_string(n) + " SONGS", cols), 101.4f, 9.3f, ink(alpha(9)));
    print(pad_two_columns("ARTISTS", std::to_string(artists), cols), 110.7f, 9.3f, ink(alpha(10)));
    int e = 0;
    if (d.energy) {
      // An energy of 0 still counts as 1, and values above 5 are held at 5, so the text and the
      // pips stay within the scale.
      e = *d.energy == 0 ? 1 : std::min<int>(*d.energy, 5);
      print(pad_two_columns("ENERGY TAX", std::to_string(e) + "/5", cols), 120, 9.3f, ink(alpha(11)));
      for (int p = 0; p < 5; ++p) {
        // The pips stand left of the right-aligned "3/5": four columns cover its three characters
        // and a space, then five pips at a 6k pitch take 30k.
        const RectF pip{x_l + tw - 4 * cwid - (30 - 6 * static_cast<float>(p)) * k, y + 122.6f * k, 4.5f * k,
                        4.5f * k};
        // Pips up to e are filled, the rest outlined. The outline is inset by 0.4k, half its
        // stroke, so its outer size is the same 4.5k as a filled pip.
        if (p < e)
          c.fill_rounded_rect(pip, 0.6f * k, 0.6f * k, ink(alpha(11)));
        else
          c.draw_rounded_rect({pip.x + 0.4f * k, pip.y + 0.4f * k, 3.7f * k, 3.7f * k}, 0.6f * k, 0.6f * k,
                              ink(alpha(11)), 0.8f * k);
      }
    } else {
      print(pad_two_columns("ENERGY TAX", "EXEMPT", cols), 120, 9.3f, ink(alpha(11)));
    }
    round_line(c, {x_l, y + 130 * k}, {x_l + tw, y + 130 * k}, ink(0.55f), 0.7f * k);
    round_line(c, {x_l, y + 132.2f * k}, {x_l + tw, y + 132.2f * k}, ink(0.55f), 0.7f * k);
    // An estimate of 3.8 minutes a song, not a sum of real lengths: 12 songs give 45.6, printed as
    // 46.
    const std::string minutes = "≈" + std::to_string(static_cast<long long>(std::round(static_cast<double>(n) * 3.8))) + " MIN";
    draw_text_box(c, "TOTAL", box(133.4f, 13), mono(12, 3), kInk);
    // The returned width tells stamp where the minutes begin.
    const float wm = draw_text_box(c, minutes, {x_l, y + 133.4f * k, tw, 13 * k}, mono(12, 3), kInk, TextAlign::Trailing);
    char card_digits[16];
    std::snprintf(card_digits, sizeof card_digits, "****%04u", d.seed % 10000u);
    print(pad_two_columns(state == ReceiptState::Failed ? "TRIED ♥ MOOD CARD" : "PAID ♥ MOOD CARD", card_digits, cols),
          145.4f, 9.3f, ink(alpha(13)));
    print("THANK YOU · PLAY IT AGAIN", 155.4f, 9.3f, ink(alpha(14)), TextAlign::Centre);

    square_code(ink(alpha(15)));
    char txn[24], reg[32];
    std::snprintf(txn, sizeof txn, "TXN 0%06u", d.seed % 1000000u);
    // The register number uses the same formula as the header column, so the two agree. A seed of
    // 123456 gives 482 % 9 + 1, or REG 06, and 7716 % 20 + 1, or OP 17.
    std::snprintf(reg, sizeof reg, "REG %02u OP %02u", (d.seed / 256u) % 9u + 1u, (d.seed / 16u) % 20u + 1u);
    // The wider of the two texts sets the box for both. The barcode starts 17k in, 5k past the 12k
    // square code, and ends 5k before the texts.
    const float wt = std::max(c.measure_text(txn, mono(7.5f)), c.measure_text(reg, mono(7.5f)));
    draw_barcode(c, {x_l + 17 * k, y + 167.6f * k, tw - wt - 22 * k, 10 * k}, d.seed, ink(alpha(15)));
    draw_text_box(c, txn, {x_l + tw - wt, y + 165.3f * k, wt + 1, 8 * k}, mono(7.5f), ink(0.72f), TextAlign::Trailing);
    draw_text_box(c, reg, {x_l + tw - wt, y + 171.7f * k, wt + 1, 8 * k}, mono(7.5f), ink(0.72f), TextAlign::Trailing);

    // Wear goes over the finished print, so the lines look faded; the stamp follows so that its
    // own ink is not faded with them.
    wear(chosen_row);
    stamp(wm);
  }

  // An ornament on an 8 by 8 grid, with its cells chosen by fixed shapes and a hash instead of
  // encoded data.
  void square_code(const Rgba& colour) {
    // Cells are 0.05 larger than their pitch so that no hairline gaps show between neighbours.
    auto cell = [&](int r, int col) {
      c.fill_rect({x_l + 1.5f * k * static_cast<float>(col), y + (166.6f + 1.5f * static_cast<float>(r)) * k,
                   1.5f * k + 0.05f, 1.5f * k + 0.05f},
                  colour);
    };
    // Three hollow 3 by 3 squares in the corners; the skipped cell is the centre. They do not
    // overlap the hashed block, which matters because the ink is translucent and would darken
    // where cells meet.
    for (auto [r0, c0] : {std::pair{0, 0}, {0, 5}, {5, 0}})
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
          if (r != 1 || col != 1) cell(r0 + r, c0 + col);
    // Fills about half of the lower right 4 by 4 block if the hash is even; 8 * r + col gives each
    // cell its own number.
    for (int r = 4; r < 8; ++r)
      for (int col = 4; col < 8; ++col)
        if (card_hash_mix(d.seed ^ 0xC0DEu, static_cast<uint32_t>(8 * r + col)) > 0.5f) cell(r, col);
  }

  // Fades the print by laying translucent paper colour over it: a gradient growing to the right,
  // three soft spots and a thin vertical streak.
  void wear(const std::optional<RectF>& chosen_row) {
    const GradientStop fade[] = {{0, kPaper.with_alpha(0)}, {1, kPaper.with_alpha(0.3f)}};
    const RectF fr{x_l + 0.55f * tw, y, 0.45f * tw + 6 * k, 184.6f * k};
    fill_rect_gradient(c, fr, {fr.x, fr.y}, {fr.right(), fr.y}, fade);
    for (uint32_t j = 0; j < 3; ++j)
      fill_radial_glow(c,
                       {x_l + tw * (0.1f + 0.8f * card_hash_mix(d.seed ^ 0xFADEu, j)),
                        y + (40.6f + 110 * card_hash_mix(d.seed ^ 0xEDAFu, j)) * k},
                       (16 + 10 * card_hash_mix(d.seed ^ 0xAu, j)) * k, kPaper.with_alpha(0.3f));
    const float xc = x_l + tw * (0.3f + 0.4f * card_hash_mix(d.seed, 9));
    const float top = y + 4 * k, bottom = y + 164.6f * k;
    if (chosen_row) {
      round_line(c, {xc, top}, {xc, chosen_row->y}, kPaper.with_alpha(0.28f), 0.5f * k);
      // The streak is split at the band's edges and made weaker inside, because paper colour
      // stands out more on solid ink than on paper.
      round_line(c, {xc, chosen_row->y}, {xc, chosen_row->bottom()}, kPaper.with_alpha(0.15f), 0.5f * k);
      round_line(c, {xc, chosen_row->bottom()}, {xc, bottom}, kPaper.with_alpha(0.28f), 0.5f * k);
    } else {
      round_line(c, {xc, top}, {xc, bottom}, kPaper.with_alpha(0.28f), 0.5f * k);
    }
  }

  void stamp(float minutes_width) {
    const std::string_view label = receipt_stamp_text(state);
    const TextStyle style = text_style(12 * k, FontFamily::Bahnschrift, 3);
    // The label's width, 1.2k of spacing for its characters and 7k of padding at either end.
    const float sw = c.measure_text(label, style) + static_cast<float>(char_count(label)) * 1.2f * k + 14 * k;
    // The right edge reaches 5k into the minutes, so the stamp overlaps them slightly however wide
    // they are.
    const float sh = 16 * k, right = x_l + tw - minutes_width + 5 * k, cy = y + 136 * k;
    const float left = right - sw, top = cy - sh / 2;
    const Rgba colour = receipt_stamp_colour(d);
    SavedTransform saved(c);
    // Combined with the saved transform, so the stamp's small turn adds to the paper's tilt
    // instead of replacing it.
    c.set_transform(Matrix::rotation_turns(-(0.018f + 0.006f * card_hash_mix(d.seed, 7)), {left + sw / 2, cy}) *
                    saved.saved());
    c.draw_rounded_rect({left, top, sw, sh}, 2.5f * k, 2.5f * k, colour.with_alpha(0.7f), 1.3f * k);
    round_line(c, {left, top + 2.5f * k}, {left, top + 13.5f * k}, colour.with_alpha(0.7f), 1.6f * k);
    round_line(c, {left + 2.5f * k, top}, {left + sw / 2, top}, colour.with_alpha(0.4f), 0.6f * k);
    c.draw_rounded_rect({left + 2.3f * k, top + 2.3f * k, std::max(sw - 4.6f * k, 0.0f), std::max(sh - 4.6f * k, 0.0f)},
                        1.5f * k, 1.5f * k, colour.with_alpha(0.7f), 0.6f * k);
    draw_spaced_text(c, label, left + 7 * k, cy - 7 * k, style, colour.with_alpha(0.7f), 1.2f * k);
    // Flecks of paper colour inside the frame look like gaps in the ink. They must come after the
    // frame and label to cover them.
    for (uint32_t i = 0; i < 18; ++i) {
      const float r = (0.4f + 0.6f * card_hash_mix(d.seed ^ 0x33u, i)) * k;
      c.fill_ellipse({left + sw * card_hash_mix(d.seed ^ 0x5157u, i), top + sh * card_hash_mix(d.seed ^ 0x7515u, i)}, r,
                     r, kPaper.with_alpha(0.8f));
    }
  }
};

// Tape with toothed short ends, turned about its centre. Called in the paper's frame, so its turn
// adds to the tilt.
void draw_tape(Canvas& c, Point centre, float turns, float k, const Rgba& p0) {
  Turned turned(c, turns, centre);
  const float w = 32 * k, h = 11 * k, l = centre.x - w / 2, r = centre.x + w / 2, t = centre.y - h / 2,
              b = centre.y + h / 2, s = h / 6, z = 1.6f * k;
  // Runs clockwise from the top left. The teeth step by s, a sixth of the height, and go in by z,
  // giving three points on either side; reordering the points would make the edge cross itself.
  const Point outline[] = {{l, t},         {r, t},         {r - z, t + s},     {r, t + 2 * s}, {r - z, t + 3 * s},
                           {r, t + 4 * s}, {r - z, t + 5 * s}, {r, b},         {l, b},         {l + z, t + 5 * s},
                           {l, t + 4 * s}, {l + z, t + 3 * s}, {l, t + 2 * s}, {l + z, t + s}};
  // Mixes the palette colour 45 % of the way to white; the 0.55 alpha lets the paper show through.
  const Rgba fill{p0.r + (1 - p0.r) * 0.45f, p0.g + (1 - p0.g) * 0.45f, p0.b + (1 - p0.b) * 0.45f, 0.55f};
  fill_polygon(c, outline, fill);
  round_line(c, {l + k, t + 0.6f * k}, {r - k, t + 0.6f * k}, white(0.4f), 0.8f * k);
  round_line(c, {l + k, b - 0.5f * k}, {r - k, b - 0.5f * k}, black(0.08f), 0.7f * k);
}

}  // namespace

// The clip must be in place before any drawing, because the paper extends past the card's top,
// right and bottom.
void draw_receipt_prelude(Canvas& c, const RectF& rect, const CardData& d) {
  const float x = rect.x, y = rect.y, h = rect.h;
  const ReceiptGeometry g = receipt_geometry(c, rect, d.seed);
  const float k = g.k;
  const RectF& P = g.paper;
  const Rgba accent = lighten(d.palette[0], 0.25f);
  const ReceiptState state = receipt_state(d);
  CardClip clip(c, rect);

  // The header column.
  {
    // The reference into the header cache is used within this block, with no further
    // receipt_header call that could replace the entry.
    const ReceiptHeader& hd = receipt_header(c, g.panel.w, g.panel.h, k, d.title, d.vibe, d.status);
    c.fill_ellipse({x + 21 * k, y + 19.5f * k}, 3 * k, 3 * k, accent);
    char number[32];
    std::snprintf(number, sizeof number, "RECEIPT № %06u", d.seed % 1000000u);
    draw_spaced_text(c, number, x + 29 * k, y + 14 * k, text_style(10 * k, FontFamily::Bahnschrift, 2), white(0.78f),
                     1.2f * k);
    const std::string reg = "REG " + two_digits((d.seed >> 8) % 9u + 1u) + " · " + std::to_string(d.songs.size()) +
                            " ITEMS · " + std::to_string(distinct_artists(d.songs).size()) + " ARTISTS";
    draw_text_box(c, reg, {x + 18 * k, y + 27 * k, g.panel.w, 11 * k}, text_style(9 * k, FontFamily::CascadiaMono),
                  white(0.6f));
    float limit = y + h - 12 * k;
    if (hd.status) {
      const float st = y + h - 12 * k - hd.status->height;
      float tx = x + 18 * k;
      if (hd.show_icon) {
        draw_glyph(c, state_icon(state), {x + 24 * k, st + 8 * k}, 10 * k, d.status_colour);
        tx = x + 35 * k;
      }
      c.draw_text_layout({tx, st}, *hd.status->layout, d.status_colour);
      limit = st;
    }
    // Together with the 50k top, this 10k gap leaves the height fit_header worked with; change
    // them together with its 46k.
    limit -= 10 * k;
    const float top = y + 50 * k;
    const float title_h = hd.title ? hd.title->height : 0;
    const float free = std::max(limit - top - title_h - (hd.vibe ? hd.vibe->height + 5 * k : 0), 0.0f);
    // The spare height is split 55 % above the texts and 45 % below, placing them a little under
    // the middle. When nothing is spare, they start at top.
    const float ty = top + 0.55f * free;
    if (hd.title) {
      c.draw_text_layout({x + 18 * k, ty}, *hd.title->layout, kWhite);
      c.fill_rounded_rect({x + 18 * k, ty - 8 * k, 22 * k, 2.5f * k}, 1.2f * k, 1.2f * k, accent);
    }
    if (hd.vibe) c.draw_text_layout({x + 18 * k, ty + title_h + 5 * k}, *hd.vibe->layout, white(0.86f));
  }

  // The paper, turned with its tilt.
  Turned turned(c, g.tilt, {P.x + P.w / 2, y + h / 2});
  // This shadow falls in a 9k strip left of the paper, darkest at its edge. It already lies in the
  // turned frame, which lasts until the function returns.
  const GradientStop shadow[] = {{0, black(0)}, {0.7f, black(0.22f)}, {1, black(0.5f)}};
  fill_rect_gradient(c, {P.x - 9 * k, P.y, 9 * k, P.h}, {P.x - 9 * k, P.y}, {P.x, P.y}, shadow);
  draw_paper_grain(c, P, 0, kPaper, d.seed);
  const GradientStop sides[] = {{0, black(0.1f)}, {0.08f, black(0)}, {0.88f, black(0)}, {1, black(0.08f)}};
  fill_rect_gradient(c, P, {P.x, P.y}, {P.right(), P.y}, sides);
  const GradientStop top_shade[] = {{0, black(0.1f)}, {1, black(0)}};
  // The shade fades from the card's top, not the paper's, whose first 6k are above the card; the
  // 14k strip therefore ends where the gradient does.
  fill_rect_gradient(c, {P.x, P.y, P.w, 14 * k}, {P.x, y}, {P.x, y + 8 * k}, top_shade);
  const size_t n = d.songs.size();
  // Marks a long list near its end: with 20 songs the stripe appears from index 16 on. Multiplying
  // both sides keeps the four-fifths test in whole numbers.
  if (d.playing_index && n >= 10 && *d.playing_index * 5 >= n * 4)
    round_line(c, {P.x + 4 * k, P.y}, {P.x + 4 * k, P.bottom()}, kStripe, 2.2f * k);
  const float fy = g.fold_y;
  const GradientStop fold_shadow[] = {{0, black(0)}, {1, black(0.1f)}};
  fill_rect_gradient(c, {P.x, fy - 4 * k, P.w, 4 * k}, {P.x, fy - 4 * k}, {P.x, fy}, fold_shadow);
  const GradientStop fold_light[] = {{0, white(0.6f)}, {1, white(0)}};
  fill_rect_gradient(c, {P.x, fy, P.w, 14 * k}, {P.x, fy}, {P.x, fy + 14 * k}, fold_light);
  // Everything below the fold stays a touch lighter, so the two halves of the paper seem to catch
  // the light differently.
  c.fill_rect({P.x, fy + 14 * k, P.w, P.bottom() - (fy + 14 * k)}, white(0.035f));

  Printer printer{c, rect, g, d, state, k, g.print_left, g.text_width, g.cwid, y, g.cols};
  printer.run();
  // Drawn after the print, so the tape lies over the paper's top left corner and whatever is
  // there.
  draw_tape(c, {P.x + 5 * k, y + 9 * k}, g.tape_turns, k, d.palette[0]);
}

}  // namespace velka
