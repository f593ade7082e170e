#pragma once
// The postcard card: an air-mail framed card with the written message side
// on the left (a note with the vibe, a P.S. naming the singers, the
// signature, the address column with stamp and postmark, the air-mail band
// with the status) and a dark picture on the right ("Greetings from", the
// title in big outlined letters filled with palette gradients, a flight
// route of the songs, the caption and the printer's line). Every length
// scales by k = height / 184.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_data.h"
#include "cards/draw_card.h"
#include "gfx/canvas.h"

namespace velka {

enum class PostcardState : uint8_t { Failed, UpFirst, Playing, Paused };
PostcardState postcard_state(const CardData& data);
std::string_view postcard_state_label(PostcardState state);

// 36 points clockwise from the top end of the top-right corner, 9 a corner.
std::vector<Point> rounded_rect_points(const RectF& rect, float radius);
// The picture's torn outline: points alternately 0.9 outside and 0.2
// inside each edge, about 2.2 apart.
std::vector<Point> deckled_rect_points(const RectF& rect);

// The title's size: 34 when it fits, else the largest half step from 14
// that does (14 when none does).
struct PostcardTitleFit {
  float size = 14;
  size_t max_lines = 3;
};
PostcardTitleFit postcard_title_size(Typesetter& typesetter, std::string_view upper_title, const RectF& box);

// Which gradient each part of the title takes: every non-space character
// of a one-word title in turn, else every word, in UTF-16 ranges.
struct PostcardColourRange {
  TextRange range;
  size_t brush = 0;
};
std::vector<PostcardColourRange> postcard_title_ranges(std::string_view upper_title, size_t brushes);
// The five stops of a palette colour's light-to-dark band.
std::vector<GradientStop> palette_gradient_stops(const Rgba& colour);

// The P.S. phrases to try, longest first, for the distinct singers.
std::vector<std::string> postcard_ps_candidates(const std::vector<std::string_view>& singers);
// The first n characters, trailing white space and , . ; : dropped, then "…".
std::string postcard_cut_text(std::string_view text, size_t n);

void draw_postcard_card(Canvas& canvas, const RectF& rect, const PostcardLayout& layout, const CardData& data);
void draw_postcard_message_side(Canvas& canvas, const RectF& message, const CardData& data, const Rgba& paper,
                                float k);
void draw_postcard_address_side(Canvas& canvas, const RectF& address, const CardData& data, const Rgba& paper,
                                float k);

}  // namespace velka
