/*
 * Checks that a card's rectangle can be painted, then hands it with the canvas and the playlist's
 * data to the painter of the requested style. The postcard is the one style whose layout is worked
 * out here, from the rectangle and the first palette colour, before its painter runs. The setlist
 * is drawn inside a clip set up here.
 */
#include "cards/draw_card.h"

#include <cmath>

#include "cards/boarding.h"
#include "cards/card_helpers.h"
#include "cards/cassette.h"
#include "cards/console.h"
#include "cards/film.h"
#include "cards/instant.h"
#include "cards/magazine.h"
#include "cards/postcard.h"
#include "cards/radio.h"
#include "cards/receipt.h"
#include "cards/setlist.h"
#include "cards/ticket.h"
#include "cards/vinyl.h"
#include "gfx/fills.h"
#include "gfx/text.h"

namespace velka {

// For (16, 16, 408, 184) k is 1 and pw is round(224.4 - 14) = 210, so the message spans x 30 to
// 240 and the picture 250 to 410. The picture takes whatever the rounding leaves, which keeps its
// right inset at 14k.
PostcardLayout postcard_layout(const RectF& rect, const Rgba& p0) {
  PostcardLayout out;
  const float k = rect.h / kCardDesignHeight;
  out.k = k;
  out.margin = 7 * k;
  out.paper = mix(rgb8(243, 234, 214), p0, 0.05f);
  const float pw = std::round(0.55f * rect.w - 14 * k);
  out.message = {rect.x + 14 * k, rect.y + 14 * k, pw, rect.h - 28 * k};
  const float mx = rect.x + 14 * k + pw + 10 * k;
  out.picture = {mx, rect.y + 14 * k, rect.x + rect.w - 14 * k - mx, rect.h - 28 * k};
  return out;
}

// The film cache is thread_local, so this empties it only for the calling thread.
void clear_card_caches() {
  vinyl_fit_cache().clear();
  coverline_cache().clear();
  film_geometry_cache().clear();
  clear_receipt_header_cache();
}

namespace {

// Far beyond the edges of any desktop; a card there is never seen.
constexpr float kFarthestEdge = 32768;

// Finite, at least a unit each way and within reach of a screen: the
// painters scale with the height and step across the rectangle, which
// nothing else would bound.
bool drawable(const RectF& r) {
  // NaN fails every comparison, so the negated <= below rejects it along with infinities and far
  // edges.
  const float edges[] = {r.x, r.y, r.right(), r.bottom()};
  for (float e : edges)
    if (!(std::abs(e) <= kFarthestEdge)) return false;
  return r.w >= 1 && r.h >= 1;
}

}  // namespace

void draw_card(Canvas& canvas, CardStyle style, const RectF& rect, const CardData& data) {
  if (!drawable(rect)) return;
  switch (style) {
    case CardStyle::Vinyl:
      draw_vinyl_prelude(canvas, rect, data);
      return;
    case CardStyle::Cassette:
      draw_cassette_prelude(canvas, rect, data);
      return;
    case CardStyle::Radio:
      draw_radio_card(canvas, rect, data);
      return;
    case CardStyle::Magazine:
      draw_magazine_card(canvas, rect, data);
      return;
    case CardStyle::Film:
      draw_film_card(canvas, rect, data);
      return;
    case CardStyle::Console:
      draw_console_prelude(canvas, rect, data);
      return;
    case CardStyle::Setlist: {
      // The case needs its braces: without them, jumps to later cases would cross the
      // initialisation of clip.
      CardClip clip(canvas, rect);
      draw_setlist_card({rect, canvas, data});
      return;
    }
    case CardStyle::Ticket:
      draw_ticket_card(canvas, rect, data);
      return;
    case CardStyle::Boarding:
      draw_boarding_prelude(canvas, rect, data);
      return;
    case CardStyle::Receipt:
      draw_receipt_prelude(canvas, rect, data);
      return;
    case CardStyle::Postcard:
      draw_postcard_card(canvas, rect, postcard_layout(rect, data.palette[0]), data);
      return;
    case CardStyle::Polaroid:
      draw_instant_prelude(canvas, rect, data);
      return;
  }
}

}  // namespace velka
