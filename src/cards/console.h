#pragma once
// The console card: the playlist as a small studio mixing desk. A display
// panel with the title, counts and time, an ON AIR lamp lit while it plays,
// two VU meters, six channel strips (one per singer, padded with studio
// sends), a master section with a green LCD, position bar, transport keys,
// master meters and the status, and a walnut footer. Layout rects scale
// with the card; every other length is in design units.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

struct ConsoleLayout {
  RectF left_vu, right_vu, panel, slot, body, bay, master, master_display, footer;
};
ConsoleLayout console_layout(const RectF& rect);

// The desk's shared gradients (two stops each); a painter places one per
// fill.
struct ConsoleBrushes {
  std::array<std::vector<GradientStop>, 9> stops;
};
ConsoleBrushes console_brushes(const CardData& data);

// 0, 0.25 ... 1 for energy 1 to 5 (0 for 0), 0.5 without one.
float console_energy(std::optional<uint8_t> energy);

struct ConsoleStrip {
  std::string name;
  float fader = 0, meter = 0;
  float knob_a = 0, knob_b = 0, knob_c = 0;
  bool filler = false, on_air = false, cued = false, click = false, lit = false;
};
// One strip per distinct singer (six at most, the current song's singer
// always among them), padded with studio sends.
std::array<ConsoleStrip, 6> console_strips(const CardData& data, float energy);

struct ConsoleCardArgs {
  Canvas& canvas;
  const ConsoleBrushes& brushes;
  const RectF& rect;
  const ConsoleLayout& layout;
  const CardData& data;
  const float& energy;
  const std::array<ConsoleStrip, 6>& strips;
};

// The status without a trailing " · N of M" position.
std::string_view console_status_text(std::string_view status);
// "SONG 03/08", or "SONG --/08" with no song chosen.
std::string console_counter_text(const CardData& data);
// The position bar: segments (30 at most), the lit one, and the gap.
struct ConsolePositionBar {
  size_t segments = 1;
  std::optional<size_t> current;
  float gap = 1;
};
ConsolePositionBar console_position_bar(const CardData& data);
// The needle in turns from straight up: still when idle, by the energy
// while it plays.
float console_needle_angle(uint32_t seed, int meter, float energy, bool playing);
// The lit segments of master bar b (of ten).
int console_master_lit(uint32_t seed, int bar, float energy, bool playing);

// The scribble strip's texts, best first: a singer's name and its shorter
// forms, or the caption alone.
enum class ScribbleMode : uint8_t { Name, Caption };
std::vector<std::string> console_label_candidates(std::string_view text, ScribbleMode mode);
// The first alphanumeric character upper-cased ("the" and "of" past the
// first word lower-cased); empty for a word without one.
std::string strip_word_initial(size_t index, std::string_view word);

// The text in at most two wrapped lines of the width, else the longest
// "…"-cut that is; none when no layout can be made.
TextLayoutPtr fit_console_label(Typesetter& typesetter, std::string_view text, TextStyle style, float width);

void draw_console_key(Canvas& canvas, const std::vector<GradientStop>* brush, const RectF& box,
                      std::string_view label, bool lit);
void draw_console_screw(Canvas& canvas, const std::vector<GradientStop>* brush, Point centre, float r, float turns);
void draw_console_push_button(Canvas& canvas, const std::vector<GradientStop>* brush, const RectF& box,
                              std::string_view label, float level, const Rgba& colour);
void draw_groove_lines(Canvas& canvas, float x, float y0, float y1);
void fill_console_gradient(Canvas& canvas, const RectF& box, float radius, const Rgba& top, const Rgba& bottom);
void draw_console_scribble_strip(Canvas& canvas, const RectF& box, std::string_view text, uint32_t key, float size,
                                 ScribbleMode mode);

// The dispatcher's part: layout, brushes, strips and energy, then the desk
// inside the card's outline.
void draw_console_prelude(Canvas& canvas, const RectF& rect, const CardData& data);
void draw_console_card(const ConsoleCardArgs& args);

}  // namespace velka
