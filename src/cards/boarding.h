#pragma once
// The boarding-pass card: the playlist as an airline boarding pass. Each
// song is a stop on the route from the departure code (the time of day the
// playlist was made) to the destination code (the title's words); a dark
// tear-off stub on the right carries the seat, a seat map and a square
// code. Laid out in absolute card units from the rect's corner.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// What the pass prints, worked out by draw_card before the painter runs.
struct BoardingPass {
  std::string to_code;   // three capitals from the title
  std::string flight;    // "VK 0042"
  std::string seat;      // "3C", or "TBA" without a chosen song
  uint64_t row = 0;      // the chosen song's position from 1
  std::optional<char> seat_letter;  // 'A' to 'F'
  std::string_view from_code;       // the day-part code
  uint64_t artist_count = 0;
  uint64_t song_count = 1;  // at least 1
  Rgba paper, ink;
};
BoardingPass boarding_pass(const CardData& data);

// The day-part code for the playlist's wall-clock time of day.
std::string_view day_part_code(const CardTime& made_at);
// Three capitals from the title's words, topped up from the seed.
std::string title_code(std::string_view title, uint32_t seed);

// The three states the pass tells apart.
enum class BoardingState : uint8_t { InFlight, Holding, AtTheGate };
BoardingState boarding_state(const CardData& data);

// "ECONOMY" … "FIRST", "STANDBY" outside 1..5.
std::string boarding_class(std::optional<uint8_t> energy);
// "WINDOW", "AISLE", "MIDDLE" or "STANDBY".
std::string_view boarding_seat_position(std::optional<char> letter);

// The square code's 21 x 21 modules, row by row: three fixed finder blocks
// in the corners, the rest from the seed.
bool boarding_module(uint32_t seed, int row, int column);

// Where the stamp goes: between the DEP and ARR groups when they leave room,
// else right of the title, else nowhere.
std::optional<Point> boarding_stamp_centre(float x, float y, float split, float dep_width, float arr_width,
                                           float title_room, float title_width, float stamp_width);

void draw_boarding_card(Canvas& canvas, const RectF& rect, float split, const BoardingPass& pass,
                        const CardData& data);
// The prelude: computes the pass, clips the card and draws it.
void draw_boarding_prelude(Canvas& canvas, const RectF& rect, const CardData& data);

}  // namespace velka
