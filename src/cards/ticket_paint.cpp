// The ticket card's painter: body wash and line work, stub paper, frame,
// foil strip, the face, the stub's texts and marks, notches and perforation.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/time.h"
#include "cards/card_helpers.h"
#include "cards/ticket.h"
#include "gfx/fills.h"
#include "gfx/text.h"

namespace velka {

namespace {

// Paints the ticket in layers, each over the last, so the order of calls in draw_ticket_card
// matters. That function fixes the split S and the play state once, lays washes, line work and
// stub paper under a clip, then draws frame, foil, face and stub, and ends with the notches and
// perforation on the seam. Face and stub take their seat texts from the same function in ticket.h,
// which keeps both sides alike. Colours come from the palette, mostly through colours_of, and
// irregular detail from the seed.
constexpr float kTau = 2 * std::numbers::pi_v<float>;
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kPaper{0.9529412f, 0.9254902f, 0.8627451f, 1};

Rgba complement(const Rgba& c, float a) { return {1 - c.r, 1 - c.g, 1 - c.b, a}; }

// Mixes a dark colour with white in proportion to what it lacks: luminance 0.2 gives 0.4 / 0.8 =
// 0.5, an even mix. The divisor stays above 0.4 because the branch needs lum below 0.6.
Rgba lift(const Rgba& v) {
  const float lum = luminance(v);
  return lum < 0.6f ? mix(v, kWhite, (0.6f - lum) / (1 - lum)) : v;
}
// Picks a text colour for a filled background by tinting, not by plain black or white. A bright
// fill keeps 15 % of each channel; a dark one goes nearly white, so a channel of 0.2 becomes 1 -
// 0.1 * 0.8 = 0.92.
Rgba contrast(const Rgba& v) {
  if (luminance(v) > 0.45f) return {v.r * 0.15f, v.g * 0.15f, v.b * 0.15f, 1 - 0.15f * (1 - v.a)};
  return {1 - 0.1f * (1 - v.r), 1 - 0.1f * (1 - v.g), 1 - 0.1f * (1 - v.b), 1 - 0.1f * (1 - v.a)};
}

struct Colours {
  Rgba accent, ink, deep, band;
};
// Everything derives from the first palette colour. Ink and deep darken it to 18 % and 45 %, and
// their alpha is pulled towards 1 by the same factors, so an opaque colour stays opaque. The
// accent is lightened and then lifted, since it has to read on the dark body.
Colours colours_of(const CardData& d) {
  const Rgba& p0 = d.palette[0];
  return {lift(lighten(p0, 0.25f)),
          {p0.r * 0.18f, p0.g * 0.18f, p0.b * 0.18f, 1 - 0.18f * (1 - p0.a)},
          {p0.r * 0.45f, p0.g * 0.45f, p0.b * 0.45f, 0.45f * p0.a + 0.55f},
          lighten(p0, 0.08f)};
}

// Position, length and angle are hashed from the seed and the fibre's index, so a ticket keeps its
// fibres from one repaint to the next. Each of the four values has its own salt; sharing one would
// tie them together, for example placing the fibres along a diagonal.
void fibres(Canvas& c, uint32_t n, float x0, float y0, float w, float h, uint32_t seed,
            const uint32_t (&salts)[4], const Rgba& colour) {
  for (uint32_t i = 0; i < n; ++i) {
    const Point s{x0 + card_hash_mix(seed ^ salts[0], i) * w, y0 + card_hash_mix(seed ^ salts[1], i) * h};
    const float len = 2 + 6 * card_hash_mix(seed ^ salts[2], i);
    const float a = kTau * card_hash_mix(seed ^ salts[3], i);
    c.draw_line(s, {s.x + len * std::cos(a), s.y + len * std::sin(a)}, colour, 0.5f);
  }
}

// A text turned by `turns` about `about`, drawn in a box of that size
// centred on it.
void turned_box(Canvas& c, std::string_view text, Point about, float turns, float w, float h, TextStyle style,
                const Rgba& colour, float dy = 0) {
  // The turn covers the box below, dy included, so under a quarter turn dy shifts the text
  // sideways on the card instead of down.
  Turned turned(c, turns, about);
  draw_text_box(c, text, {about.x - w / 2, about.y - h / 2 + dy, w, h}, style, colour, TextAlign::Centre);
}

void draw_foil(Canvas& c, float x, float y, float h, const CardData& d) {
  const RectF f{x + 11, y + 12, 14, h - 24};
  const Rgba &p0 = d.palette[0], &p1 = d.palette[1], &p2 = d.palette[2];
  // Everything up to pop_layer is cut to the strip's rounded shape, which lets the slanted lines
  // and glows below run past its edges. The push and the pop must stay paired.
  c.push_layer({f, Geometry::rounded_rect(f, 3, 3), 1});
  const GradientStop rainbow[] = {{0, lighten(p0, 0.35f)},   {0.2f, lighten(p1, 0.3f)},
                                  {0.38f, lighten(p2, 0.5f)}, {0.55f, lighten(p0, 0.55f)},
                                  {0.72f, lighten(p1, 0.35f)}, {0.88f, lighten(p2, 0.4f)},
                                  {1, lighten(p0, 0.3f)}};
  // The gradient's axis moves 44 units sideways over a strip only 14 wide, so the colour bands lie
  // at a slant.
  fill_rect_gradient(c, f, {x + 11, y + 12}, {x + 55, y + h - 12}, rainbow);
  const GradientStop shimmer[] = {{0, complement(p1, 0.25f)},     {0.17f, complement(p2, 0)},
                                  {0.33f, complement(p0, 0.25f)}, {0.5f, complement(p1, 0)},
                                  {0.67f, complement(p2, 0.25f)}, {0.83f, complement(p0, 0)},
                                  {1, complement(p1, 0.25f)}};
  fill_rect_gradient(c, f, {x + 11, y + 12}, {x + 11, y + h - 12}, shimmer);
  float v = y - 2;
  // Two limits end the loop: the position, and a step count fixed beforehand. The count still
  // stops it if v is so large that adding 4.5 no longer changes the float.
  for (uint32_t i = 0, most = card_step_bound(v, y + h - 12, 4.5f); i < most && v < y + h - 12; ++i, v += 4.5f)
    round_line(c, {x + 11, v + 14}, {x + 25, v}, white(0.28f), 0.6f);
  std::vector<Point> stars;
  v = y + 15;
  // Two or three stars a row: 12.5 (15.5 on odd rows) to 26, 6 apart.
  for (uint32_t r = 0, rows = card_step_bound(v, y + h - 12, 6); r < rows && v < y + h - 12; v += 6, ++r) {
    float u = x + 12.5f + (r % 2 ? 3.0f : 0.0f);
    for (int q = 0; q < 3 && u < x + 26; ++q, u += 6)
      for (int n = 0; n < 8; ++n) {
        // Eight points 45 degrees apart, starting straight up, alternate between radius 1.6 and
        // 0.45, which makes a four-pointed star. Each star must add exactly eight, because
        // draw_polyline splits the list by that number.
        const float a = static_cast<float>(n) * std::numbers::pi_v<float> / 4;
        const float rad = n % 2 ? 0.45f : 1.6f;
        stars.push_back({u + std::sin(a) * rad, v - std::cos(a) * rad});
      }
  }
  draw_polyline(c, stars, 8, true, white(0.35f), false, 0);
  fill_radial_glow(c, {x + 18, y + 12 + 0.3f * (h - 24)}, 22, white(0.45f));
  fill_radial_glow(c, {x + 18, y + 12 + 0.78f * (h - 24)}, 16, white(0.3f));
  const Point centre{f.x + f.w / 2, f.y + f.h / 2};
  constexpr std::string_view kFoil = "VELKA ✦ LIVE ✦ VELKA ✦ LIVE";
  // The light copy goes first and sits 0.6 to the side, so it shows as an edge beside the dark
  // copy and the lettering looks stamped. The box is h - 24 wide because the turned text runs
  // along the strip's height.
  turned_box(c, kFoil, centre, -0.25f, h - 24, 14, bahn(9, 3), white(0.55f), 0.6f);
  turned_box(c, kFoil, centre, -0.25f, h - 24, 14, bahn(9, 3), scaled(p0, 0.35f).with_alpha(0.8f));
  round_line(c, {x + 11.5f, y + 12}, {x + 11.5f, y + h - 12}, white(0.4f), 0.6f);
  round_line(c, {x + 24.5f, y + 12}, {x + 24.5f, y + h - 12}, black(0.25f), 0.6f);
  c.pop_layer();
  // Drawn after the layer is popped, so the outer half of the stroke isn't cut away.
  c.draw_rounded_rect(f, 3, 3, white(0.5f), 0.6f);
}

void draw_frame(Canvas& c, float x, float y, float h, float S, const Rgba& accent) {
  struct Pass {
    float a, b, alpha;
  };
  for (const Pass& p : {Pass{4, 0.8f, 0.42f}, Pass{6, 0.5f, 0.24f}}) {
    // The frame line at inset a bends round the notch on a circle of radius a + 8 about the
    // split's corner, and e is the x where the straight line meets that circle. For a = 4 the
    // distance is sqrt(144 - 16), about 11.3, so e = S - 11.3.
    const float e = S - std::sqrt((p.a + 8) * (p.a + 8) - p.a * p.a);
    const Rgba colour = accent.with_alpha(p.alpha);
    c.push_clip({x, y, e - x, h});
    // The rectangle reaches past the split on purpose: the clip at e removes its right side and
    // right corners, leaving the left end and the two long edges.
    c.draw_rounded_rect({x + p.a, y + p.a, S - x, h - 2 * p.a}, 18 - p.a, 18 - p.a, colour, p.b);
    c.pop_clip();
    // The clip keeps just the arcs that continue those edges. It starts 1 unit before e so that
    // line and arc overlap without a gap, and stops 3 units short of the split, so the frame stays
    // open there.
    c.push_clip({e - 1, y + p.a, S - 3 - (e - 1), h - 2 * p.a});
    c.draw_ellipse({S, y}, p.a + 8, p.a + 8, colour, p.b);
    c.draw_ellipse({S, y + h}, p.a + 8, p.a + 8, colour, p.b);
    c.pop_clip();
  }
}

void draw_stub(Canvas& c, const RectF& rect, float S, const CardData& d, const Colours& col, TicketState state) {
  const float x = rect.x, y = rect.y, w = rect.w;
  // W is the width for the stub's texts: 15 units are left free after the split and 31 at the
  // right edge, where the barcode and its digits stand.
  const float stubW = x + w - S, W = stubW - 46, tx = S + 15;
  const Rgba on_band = contrast(col.band);
  const Rgba& ink = col.ink;
  draw_spaced_text(c, "ADMIT ONE", tx, y + 5.75f, bahn(9.5f, 3), on_band, 1.2f);
  draw_text_box(c, ticket_gate(d.seed), {tx, y + 3.5f, stubW - 29, 14}, bahn(9, 2), on_band.with_alpha(0.8f),
                TextAlign::Trailing);
  turned_box(c, "KEEP THIS STUB · VOID IF DETACHED", {S + 7.5f, y + 102}, -0.25f, 152, 12, bahn(9, 0),
             ink.with_alpha(0.45f));

  const std::string title = card_upper(d.title);
  // A title that fits at size 13 leaves room for the heading above it. A longer one drops the
  // heading and goes to draw_tight_text in a smaller style.
  if (c.measure_text(title, bahn(13, 3)) <= W) {
    draw_spaced_text(c, "VELKA LIVE", tx, y + 24.5f, bahn(9, 2), ink.with_alpha(0.6f), 1);
    draw_text_baseline(c, title, tx, y + 44, bahn(13, 3), ink);
  } else {
    draw_tight_text(c, title, tx, W, y + 44, bahn(11, 3), 11.5f, ink, false);
  }
  const CivilTime t = card_local_time(d.made_at);
  std::string date = card_upper(format_time("%a %d %b · %H:%M", t));
  // The weekday is given up first when the full date is wider than the column; the shorter form
  // isn't measured again.
  if (c.measure_text(date, bahn(9.5f, 2)) > W) date = card_upper(format_time("%d %b · %H:%M", t));
  draw_text_box(c, date, {tx, y + 46, W, 12}, bahn(9.5f, 2), ink.with_alpha(0.75f));
  round_line(c, {tx, y + 59.5f}, {tx + W, y + 59.5f}, ink.with_alpha(0.3f), 0.6f);

  // Seat cells.
  const TicketSeat seat = ticket_row_and_seat(d);
  // The shares add up to 1, so the three cells fill W exactly. Widths, labels and values are
  // matched by position and must keep the same order.
  const float widths[] = {0.42f * W, 0.26f * W, 0.32f * W};
  const char* labels[] = {"SEC", "ROW", "SEAT"};
  const std::string* values[] = {&seat.section, &seat.row, &seat.seat};
  const TextStyle value_style = char_count(seat.section) < 4 ? bahn(13, 3) : bahn(12, 3);
  float cx = tx;
  for (int i = 0; i < 3; ++i) {
    const float cw = widths[i], p = i == 0 ? 0.0f : 4.0f;
    if (i > 0) round_line(c, {cx + 0.5f, y + 62}, {cx + 0.5f, y + 84}, ink.with_alpha(0.2f), 0.5f);
    draw_spaced_text(c, labels[i], cx + p, y + 61.5f, bahn(9, 2), col.deep, 0.6f);
    if (i == 2 && d.playing_index) {
      // The value's width is capped so the highlight stays in its cell: it begins 2 before the
      // text and ends at most at cx + cw - 2.
      const float t2 = std::min(cw - p - 5, c.measure_text(*values[i], value_style));
      c.fill_rounded_rect({cx + p - 2, y + 69, t2 + 5, 15}, 2.5f, 2.5f, d.palette[0]);
      draw_text_box(c, *values[i], {cx + p + 0.5f, y + 69, t2 + 1, 15}, value_style, contrast(d.palette[0]));
    } else {
      draw_text_box(c, *values[i], {cx + p, y + 69, cw - p - 1, 15}, value_style, ink);
    }
    cx += cw;
  }
  const RectF stage{tx + 0.18f * W, y + 88, 0.64f * W, 11};
  c.fill_rounded_rect(stage, 5.5f, 5.5f, ink);
  draw_text_box(c, "STAGE", stage, bahn(9, 3), kPaper, TextAlign::Centre);

  // Seat map.
  const TicketSeatMap map = ticket_seat_map(S, y, W, d.songs.size());
  // Seat e stands for song e. Seats before the playing song are filled, its own is ringed and
  // later ones are hollow; with no song chosen all are hollow. An empty playlist still shows one
  // seat.
  for (size_t e = 0; e < map.seats.size(); ++e) {
    const Point p = map.seats[e];
    if (d.playing_index && e == *d.playing_index) {
      fill_radial_glow(c, p, map.ring + 3, col.deep.with_alpha(0.4f));
      c.fill_ellipse(p, map.dot + 0.6f, map.dot + 0.6f, col.deep);
      c.draw_ellipse(p, map.ring, map.ring, col.deep, 0.8f);
    } else if (d.playing_index && e < *d.playing_index) {
      c.fill_ellipse(p, map.dot, map.dot, ink.with_alpha(0.6f));
    } else {
      c.draw_ellipse(p, map.dot - 0.3f, map.dot - 0.3f, ink.with_alpha(0.5f), 0.7f);
    }
  }

  // The playing song.
  std::string song, artist;
  // An index past the end of the song list is never used for a lookup; both strings then stay
  // empty.
  if (!d.playing_index) {
    song = "General admission";
    artist = "Any seat, any song";
  } else if (*d.playing_index < d.songs.size()) {
    song = d.songs[*d.playing_index].name;
    artist = d.songs[*d.playing_index].singer;
  }
  draw_text_box(c, song, {tx, y + 129, W, 14}, bahn(11, 2), ink);
  draw_text_box(c, artist, {tx, y + 142, W, 12}, bahn(9.5f, 0), ink.with_alpha(0.75f));
  draw_text_box(c, ticket_serial(d.seed), {tx, y + 155, W, 12}, mono(9), ink.with_alpha(0.8f));

  // The black dot is the punched hole of a used ticket, so it needs a song that is playing or
  // paused. Starting counts as unused, like no song at all.
  if (state == TicketState::Playing || state == TicketState::Paused) {
    c.fill_ellipse({S + 18.2f, y + 172}, 3.2f, 3.2f, kBlack);
    c.draw_ellipse({S + 18.2f, y + 172}, 3.5f, 3.5f, ink.with_alpha(0.3f), 0.6f);
    draw_spaced_text(c, "VALIDATED", S + 25, y + 167.5f, bahn(9, 2), ink.with_alpha(0.75f), 0.8f);
  } else {
    draw_spaced_text(c, state == TicketState::Failed ? "RAIN CHECK ISSUED" : "GOOD FOR ONE ENTRY", tx, y + 167.5f,
                     bahn(9, 2), ink.with_alpha(0.55f), 0.5f);
  }

  // Barcode, read top to bottom.
  {
    SavedTransform saved(c);
    const Point p{x + w - 18, y + 73};
    // The turn is combined with the transform already in force instead of replacing it, so any
    // placement set by the caller still applies. The block limits it to the barcode.
    c.set_transform(Matrix::rotation_turns(0.25f, p) * saved.saved());
    draw_barcode(c, {p.x - 46, p.y - 8, 92, 16}, d.seed ^ 0xB4C0u, ink);
  }
  char digits[16];
  // Seed 123456 gives 123456 / 7 = 17636 and 123456 / 13 = 9496, printed as "7636 9496". Turned
  // upright, the digits' box starts at y + 119, just where the barcode's ends.
  std::snprintf(digits, sizeof digits, "%04u %04u", (d.seed / 7u) % 10000u, (d.seed / 13u) % 10000u);
  turned_box(c, digits, {x + w - 18, y + 145}, 0.25f, 52, 14, mono(9), ink);
}

}  // namespace

void draw_ticket_face(Canvas& c, float x, float y, float S, const CardData& d, TicketState state) {
  const Colours col = colours_of(d);
  const Rgba& accent = col.accent;
  // The text column starts 9 units right of the foil strip, which ends at x + 25, and stops 13
  // short of the split.
  const float xl = x + 34, xr = S - 13, wT = xr - xl;

  // Presenter line and admission pill.
  const float vw = draw_spaced_text(c, "VELKA LIVE", xl, y + 11, bahn(10, 3), kWhite, 1.4f);
  draw_text_box(c, "presents", {xl + vw + 3, y + 9, 60, 14}, georgia_italic(10.5f), white(0.8f));
  const float pw = c.measure_text("presents", georgia_italic(10.5f));
  const float aw = c.measure_text("ADMIT ONE", bahn(9.5f, 3));
  // The pill is placed from the right edge. Its extra 18.9 is 9 letters at 1.1 spacing, 9.9, plus
  // 9 of padding, 5 of it on the left.
  const float px = xr - aw - 18.9f;
  c.fill_rounded_rect({px, y + 10, aw + 18.9f, 12}, 2.5f, 2.5f, accent);
  draw_spaced_text(c, "ADMIT ONE", px + 5, y + 11.25f, bahn(9.5f, 3), contrast(accent), 1.1f);

  // Show state.
  constexpr std::string_view kLabels[] = {"DOORS OPEN", "NOW SEATING", "LIVE NOW", "INTERMISSION", "SHOW DELAYED"};
  // The state's number indexes this table and the icon table further down, so both must follow the
  // order of TicketState: Paused is 3 and gives INTERMISSION.
  const std::string_view label = kLabels[static_cast<int>(state)];
  const float lw = c.measure_text(label, bahn(9, 2)) + 0.9f * static_cast<float>(char_count(label));
  const float lx = px - 8 - lw;
  // Dot and label appear together or not at all: on a narrow body they are dropped before they
  // could run into "presents".
  if (lx - 10 > xl + vw + 3 + pw + 6) {
    const Point dot{lx - 6.5f, y + 16};
    if (state == TicketState::Playing || state == TicketState::Failed) {
      fill_radial_glow(c, dot, 6, d.status_colour.with_alpha(0.6f));
      c.fill_ellipse(dot, 2.2f, 2.2f, d.status_colour);
    } else if (state == TicketState::Starting) {
      c.draw_ellipse(dot, 3, 3, accent, 0.8f);
      c.fill_ellipse(dot, 1.3f, 1.3f, accent);
    } else {
      c.fill_ellipse(dot, 2.2f, 2.2f, white(0.55f));
    }
    draw_spaced_text(c, label, lx, y + 11.5f, bahn(9, 2), white(0.85f), 0.9f);
  }

  // Title.
  const std::string title = card_upper(d.title);
  const float size = ticket_title_size(c, title, wT);
  // The same limit of 19 at which ticket_title_size stops rounding. From there up the title is one
  // line over its own shadow; below it, draw_tight_text takes over with a fixed style.
  if (size >= 19) {
    draw_text_baseline(c, title, xl + 1, y + 47, bahn(size, 3), black(0.45f));
    draw_text_baseline(c, title, xl, y + 46, bahn(size, 3), kWhite);
  } else {
    draw_tight_text(c, title, xl, wT, y + 47, bahn(12.5f, 3), 13.5f, kWhite, true);
  }

  // "with" and the artists.
  draw_text_box(c, "with", {xl, y + 66, 24, 13}, georgia_italic(10), white(0.8f));
  const float ww = c.measure_text("with", georgia_italic(10));
  const float xa = xl + ww + 4, room = xl + wT - xa;
  const TicketArtists artists = ticket_artists_line(c, d, room);
  if (!artists.line.empty()) {
    // The names give up suffix_room, which is 0 without a suffix, and the width returned here
    // places the suffix 8 units behind them.
    const float drawn = draw_text_box(c, artists.line, {xa, y + 66, room - artists.suffix_room, 13},
                                      bahn(10.5f, 2), accent);
    if (!artists.suffix.empty())
      draw_text_box(c, artists.suffix, {xa + drawn + 8, y + 66, artists.suffix_room, 13}, bahn(10.5f, 2),
                    white(0.7f));
  }
  draw_dashed_line(c, {xl, y + 82.5f}, {xr, y + 82.5f}, 2, 2, white(0.3f), 0.6f);

  // Venue, date and doors.
  const CivilTime t = card_local_time(d.made_at);
  // Date and doors are anchored to the split, and the venue takes what is left: its box ends at S
  // - 145, before the first rule at S - 135.5.
  struct Field {
    float x;
    const char* label;
    float w;
    std::string value;
  } fields[] = {{xl, "VENUE", wT - 132, d.request_label},
                {S - 126, "DATE", 74, card_upper(format_time("%a %d %b %y", t))},
                {S - 51, "DOORS", 38, format_time("%H:%M", t)}};
  for (const Field& f : fields) {
    draw_spaced_text(c, f.label, f.x, y + 85, bahn(9, 2), accent, 1);
    draw_text_box(c, f.value, {f.x, y + 94, f.w, 15}, bahn(12.5f, 2), kWhite);
  }
  round_line(c, {S - 135.5f, y + 86}, {S - 135.5f, y + 107}, white(0.25f), 0.6f);
  round_line(c, {S - 60.5f, y + 86}, {S - 60.5f, y + 107}, white(0.25f), 0.6f);

  // Cells.
  const TicketSeat seat = ticket_row_and_seat(d);
  // The four base widths sum to 204 and the three gaps of 5 to 15, so scaling by k makes the row
  // fill wT exactly; at wT = 219, k is 1.
  const float k = (wT - 15) / 204;
  const bool failed = state == TicketState::Failed;
  struct Cell {
    float w;
    const char* label;
    std::string value;
  } cells[] = {{54 * k, "SECTION", seat.section},
               {40 * k, "ROW", seat.row},
               {54 * k, "SEAT", seat.seat},
               {56 * k, "PRICE", failed ? "" : "FREE"}};
  float cx = xl;
  for (int i = 0; i < 4; ++i) {
    const Cell& cell = cells[i];
    const RectF box{cx, y + 113, cell.w, 27};
    const bool lit = i == 2 && d.playing_index.has_value();
    Rgba label_colour = accent, value_colour = kWhite;
    if (lit) {
      c.fill_rounded_rect(box, 3, 3, accent);
      label_colour = contrast(accent).with_alpha(0.72f);
      value_colour = contrast(accent);
    } else {
      c.fill_rounded_rect(box, 3, 3, black(0.28f));
      c.draw_rounded_rect(box, 3, 3, accent.with_alpha(0.6f), 0.8f);
    }
    draw_spaced_text(c, cell.label, cx + 5, y + 116, bahn(9, 2), label_colour, 0.9f);
    draw_text_box(c, cell.value, {cx + 5, y + 123, cell.w - 8, 16}, bahn(15, 3), value_colour);
    if (i == 3 && !failed)
      draw_text_box(c, "¥0.00", {cx, y + 115, cell.w - 5, 11}, bahn(9, 0), white(0.6f), TextAlign::Trailing);
    cx += cell.w + 5;
  }

  // Rain-check stamp.
  if (failed) {
    SavedTransform saved(c);
    const Point cc{S - 56, y + 128};
    // The angle is in turns, so -8 / 360 tilts the stamp by 8 degrees. Everything drawn until the
    // end of this block tilts with it.
    c.set_transform(Matrix::rotation_turns(-8.0f / 360, cc) * saved.saved());
    StrokeStyle dashed;
    dashed.line_join = LineJoin::Round;
    dashed.dash_style = DashStyle::Custom;
    // Custom dashes are lengths in stroke widths: 4.5 on and 0.75 off at 2.
    dashed.dashes = {4.5f / 2, 0.75f / 2};
    c.draw_rounded_rect({cc.x - 41, cc.y - 12, 82, 24}, 3, 3, d.status_colour.with_alpha(0.85f), 2, &dashed);
    c.draw_rounded_rect({cc.x - 38, cc.y - 9, 76, 18}, 1.5f, 1.5f, d.status_colour.with_alpha(0.51f), 0.6f);
    const float sw = c.measure_text("RAIN CHECK", bahn(12.5f, 3));
    // Ten letters at 1.6 spacing have nine gaps, 14.4 in all; adding them to the measured width
    // centres the spaced text on the stamp.
    draw_spaced_text(c, "RAIN CHECK", cc.x - (sw + 14.4f) / 2, cc.y - 6.25f, bahn(12.5f, 3),
                     d.status_colour.with_alpha(0.85f), 1.6f);
  }
  draw_dashed_line(c, {xl, y + 145.5f}, {xr, y + 145.5f}, 1.5f, 1.5f, white(0.28f), 0.6f);

  // Status line.
  constexpr char32_t kIcons[] = {0xEC4F, 0xE823, 0xF5B0, 0xF8AE, 0xE7BA};
  const Point icon{xl + 4, y + 153};
  if (state == TicketState::Playing || failed) fill_radial_glow(c, icon, 8, d.status_colour.with_alpha(0.5f));
  draw_glyph(c, kIcons[static_cast<int>(state)], icon, 9, d.status_colour);
  const Rgba half = mix(d.status_colour, accent, 0.5f).with_alpha(1);
  draw_sentence(c, d.status, {xl + 13, y + 146, wT - 13, 14}, mono(9.5f), half, TextAlign::Leading,
                kCardSentenceFloor);

  // Ticket number, swatches, registration mark and small print.
  char number[64];
  std::snprintf(number, sizeof number, "NO. %s-%06u", seat.section.c_str(), d.seed % 1000000u);
  // This bottom row is laid out from the right, so the measured number pushes the mark, the
  // swatches and the small print's right limit leftwards.
  const float nw = c.measure_text(number, mono(9.5f));
  const Rgba nc = lighten(d.palette[1], 0.25f);
  draw_text_box(c, number, {xr - nw + 0.4f, y + 163, nw, 14}, mono(9.5f), nc.with_alpha(0.25f));
  draw_text_box(c, number, {xr - nw, y + 163, nw + 1, 14}, mono(9.5f), nc.with_alpha(1));
  const float sx[] = {xr - nw - 32, xr - nw - 26.5f, xr - nw - 21};
  for (int i = 0; i < 3; ++i) c.fill_rect({sx[i], y + 168, 4, 4}, d.palette[static_cast<size_t>(i)]);
  const Point reg{xr - nw - 11, y + 170};
  c.draw_ellipse(reg, 1.6f, 1.6f, white(0.6f), 0.5f);
  round_line(c, {reg.x - 2.5f, reg.y}, {reg.x + 2.5f, reg.y}, white(0.6f), 0.5f);
  round_line(c, {reg.x, reg.y - 2.5f}, {reg.x, reg.y + 2.5f}, white(0.6f), 0.5f);
  draw_text_box(c, "NO RE-ENTRY · NO REFUNDS", {xl, y + 163, xr - nw - 38 - xl, 14}, bahn(9, 0), white(0.66f));
}

void draw_ticket_card(Canvas& c, const RectF& rect, const CardData& d) {
  const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;
  const float S = ticket_split(rect);
  const float bodyW = S - x, stubW = x + w - S;
  const Colours col = colours_of(d);
  const Rgba &p0 = d.palette[0], &p1 = d.palette[1];
  const TicketState state = ticket_play_state(d);
  {
    // The clip lasts to the end of this block, so the washes, fibres and patterns stay within the
    // card's shape while frame, foil and texts are drawn outside it.
    CardClip clip(c, rect);
    const GradientStop wash[] = {{0, scaled(p0, 0.18f).with_alpha(0.5f)},
                                 {0.55f, scaled(p0, 0.18f).with_alpha(0.3f)},
                                 {1, scaled(p1, 0.25f).with_alpha(0.12f)}};
    fill_rect_gradient(c, {x, y, bodyW, h}, {x, y}, {S, y + h}, wash);
    fill_radial_glow(c, {S - 40, y + 30}, 90, p1.with_alpha(0.12f));
    fibres(c, specks_for_area(h, bodyW, 500), x, y, bodyW - 8, h, d.seed, {0x3E1, 0x1E3, 0x7A, 0xA7},
           white(0.035f));
    round_line(c, {x, y + 0.6f}, {S, y + 0.6f}, white(0.12f), 0.6f);

    std::vector<Point> waves;
    waves.reserve(14 * 64);
    for (int r = 0; r < 14; ++r)
      for (int j = 0; j < 64; ++j) {
        const float t = static_cast<float>(j) / 63;
        // Fourteen lines spread over 17 units, each 0.45 out of phase with the one above, form the
        // engraved wave band. Every line needs its 64 points, the length at which draw_polyline
        // splits the list.
        waves.push_back({x + t * bodyW, y + 59.5f + 17.0f * static_cast<float>(r) / 13 +
                                            3.5f * std::sin(23 * t + 0.45f * static_cast<float>(r))});
      }
    draw_polyline(c, waves, 64, false, col.accent.with_alpha(0.12f), true, 0.5f);
    std::vector<Point> rings;
    for (int a = 0; a < 4; ++a)
      for (int j = 0; j < 144; ++j) {
        const float th = kTau * static_cast<float>(j) / 144;
        // The ripple has nine whole waves per turn, so the radius matches where the last point
        // joins the first and the closed ring shows no step.
        const float rad = 21 + 3.6f * static_cast<float>(a) + 3 * std::sin(9 * th + 0.7f * static_cast<float>(a));
        rings.push_back({S - 52 + rad * std::cos(th), y + 48 + rad * std::sin(th)});
      }
    draw_polyline(c, rings, 144, true, lighten(p1, 0.25f).with_alpha(0.1f), true, 0.6f);
    const Rgba dots = lighten(p1, 0.25f).with_alpha(0.22f);
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 13; ++i) {
        const float dd = std::hypot(static_cast<float>(i) / 13, static_cast<float>(k) / 6);
        // Dots shrink with distance from the corner at S - 15, y + 159, where the radius is 1.5.
        // At i = 6, k = 3 the distance is about 0.68 and the radius 0.48. Far cells reach
        // distances above 1, and this test drops them before their radius turns negative.
        if (1 - dd <= 0.05f) continue;
        const float r = 1.5f * (1 - dd);
        c.fill_ellipse({S - 15 - 4.8f * static_cast<float>(i) - (k % 2 ? 2.4f : 0.0f), y + 159 - 4.2f * static_cast<float>(k)},
                       r, r, dots);
      }

    c.fill_rect({S, y, stubW, h}, mix(kPaper, p0, 0.07f).with_alpha(0.88f));
    fibres(c, specks_for_area(h, stubW, 260), S, y, stubW, h, d.seed, {0x51, 0x15, 0x77, 0x33}, black(0.05f));
    c.fill_rect({S, y, stubW, 21}, col.band);
    round_line(c, {S, y + 21}, {x + w, y + 21}, col.ink.with_alpha(0.35f), 0.6f);
    const GradientStop shadow[] = {{0, black(0.16f)}, {1, black(0)}};
    fill_rect_gradient(c, {S, y, 10, h}, {S, y}, {S + 10, y}, shadow);
  }
  draw_frame(c, x, y, h, S, col.accent);
  draw_foil(c, x, y, h, d);
  draw_ticket_face(c, x, y, S, d, state);
  draw_stub(c, rect, S, d, col, state);
  // The notches come after frame, face and stub so that nothing covers them. Their radius of 8 is
  // the one draw_frame bends its arcs around; change both together.
  c.fill_ellipse({S, y}, 8, 8, kBlack);
  c.fill_ellipse({S, y + h}, 8, 8, kBlack);
  round_line(c, {S + 1.2f, y + 11}, {S + 1.2f, y + h - 11}, white(0.18f), 0.5f);
  round_line(c, {S - 1.2f, y + 11}, {S - 1.2f, y + h - 11}, black(0.2f), 0.5f);
  // The holes start 12 units in, clear of the notches, and keep the same distance at the bottom.
  float v = y + 12;
  for (uint32_t i = 0, most = card_step_bound(v, y + h - 12, 5.4f); i < most && v <= y + h - 12; ++i, v += 5.4f)
    c.fill_ellipse({S, v}, 1, 1, kBlack);
}

}  // namespace velka
