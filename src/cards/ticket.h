#pragma once
// The ticket card: the playlist as a concert ticket. A dark translucent body
// (69 % of the width) with engraved line work, a foil strip and the printed
// face, a paper stub with the admission details, a seat map and a barcode,
// and the perforation between them. Lengths are card units added to the
// rect's corner as they stand; nothing scales.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// 0 no song chosen, 1 starting, 2 playing, 3 paused, 4 failed.
enum class TicketState : uint8_t { NoSong = 0, Starting = 1, Playing = 2, Paused = 3, Failed = 4 };
TicketState ticket_play_state(const CardData& data);

// The split between body and stub, rounded in absolute units.
float ticket_split(const RectF& rect);

struct TicketSeat {
  std::string section, row, seat;
};
TicketSeat ticket_row_and_seat(const CardData& data);

// "GATE B7"; "NO. 123456".
std::string ticket_gate(uint32_t seed);
std::string ticket_serial(uint32_t seed);

// The stub's seat map for n songs (at least one seat): rows of `per` seats
// bowed upward at their ends.
struct TicketSeatMap {
  size_t rows = 1, per = 1;
  float pitch = 11, dot = 2.8f, ring = 4.8f;
  std::vector<Point> seats;
  std::vector<size_t> row_sizes;
};
TicketSeatMap ticket_seat_map(float split, float top, float text_width, size_t song_count);

// The face's title size: 28 (24 with any character from U+2E80 on), shrunk
// to the width; whole from 19 up.
float ticket_title_size(Typesetter& typesetter, std::string_view upper_title, float width);

// The artists after "with": as many names as fit the room with the
// "+N MORE" suffix reserved for the rest.
struct TicketArtists {
  std::string line;
  std::string suffix;    // empty when none is shown
  float suffix_room = 0;  // the suffix's width plus 8
};
TicketArtists ticket_artists_line(Typesetter& typesetter, const CardData& data, float room);

void draw_ticket_face(Canvas& canvas, float x, float y, float split, const CardData& data, TicketState state);
void draw_ticket_card(Canvas& canvas, const RectF& rect, const CardData& data);

}  // namespace velka
