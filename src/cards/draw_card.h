#pragma once
// The one entry into the card painters: draws a playlist's card in its
// design. The Mood view passes the rect (16, 16, 408, 184) and scales the
// canvas around the call, so the painters see k = 1.

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// A rectangle smaller than a unit, not finite or beyond any screen (an edge
// past 32,768 units either way) draws nothing.
void draw_card(Canvas& canvas, CardStyle style, const RectF& rect, const CardData& data);

// Forgets every text measurement the card painters keep between paints; the
// app calls it when it rebuilds the drawing device.
void clear_card_caches();

// The postcard's two sides: the written message on the left (a whole number
// of units wide), the picture on the right, both inset 14k, on paper tinted
// 5 % toward the first palette colour.
struct PostcardLayout {
  float k = 1;
  float margin = 7;  // the edge margin, 7k
  Rgba paper;
  RectF message;
  RectF picture;
};
PostcardLayout postcard_layout(const RectF& rect, const Rgba& first_palette_colour);

}  // namespace velka
