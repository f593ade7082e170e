#pragma once
// The radio card: a tabletop FM radio whose dial carries the playlist's
// songs as stations, a text display showing the playing one, six presets,
// volume and tuning knobs, a speaker with a handwritten sticker and a model
// plate. Everything sits at fixed offsets from the card's top-left corner
// (no scale of its own); lengths that depend on the card's size are
// measured from its right or bottom edge.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_data.h"
#include "gfx/canvas.h"

namespace velka {

// What the card's parts share, worked out once per paint.
struct RadioTuning {
  std::vector<float> stations;     // MHz, one per song, rising
  std::optional<size_t> playing;   // only an index below the song count
  bool lit = false;                // a song is playing and the player plays it
  Rgba tint;                       // the dial's lamp colour
  Rgba light;                      // the first palette colour lightened
};
RadioTuning radio_tuning(const CardData& data);

// One 0.1 MHz channel per song across 88.3 to 107.7 MHz, in order, each
// jittered by at most a quarter of the spacing.
std::vector<float> radio_stations(uint32_t seed, size_t song_count);

// The cabinet: 0 and 1 woods, 2 cream plastic.
int radio_finish(uint32_t seed);

// The longest "…"-cut form of the text whose width plus `spacing` per
// character fits; "…" alone when none does. A text of one character or
// none comes back as it is.
std::string fit_radio_label(Typesetter& typesetter, std::string_view text, TextStyle style, float spacing,
                            float max_width);

// The sticker's height for the caption: 24 when it needs more than one line.
float radio_sticker_height(Typesetter& typesetter, std::string_view caption);

// The sticker's caption: the whole text, else whole words dropped from the
// end, else characters two at a time, laid out in at most two lines.
struct RadioCaption {
  std::string text;
  TextLayoutPtr layout;
  float height = 0;
};
std::optional<RadioCaption> fit_radio_caption(Typesetter& typesetter, std::string_view caption, float sticker_height);

// The display title in the first form that fits its box.
struct RadioTitleFit {
  enum class Form : uint8_t { OneLine, TwoLines, Cut };
  Form form = Form::OneLine;
  float size = 22;
  std::string text;
  float width = 0;       // one-line forms: the measured width
  float wrap_width = 0;  // two lines: the box width the layout wraps in
};
RadioTitleFit fit_radio_title(Typesetter& typesetter, std::string_view title, float box_width);

// A dial label placed on the label row.
struct RadioStationLabel {
  size_t song = 0;
  std::string text;
  float x = 0, width = 0;
  bool playing = false;
};
// The playing station's label first, then the others left to right where
// they keep 8 units clear of every label placed before them.
std::vector<RadioStationLabel> radio_station_labels(Typesetter& typesetter, float card_width, const CardData& data,
                                                    const RadioTuning& tuning);

// x of a frequency on the dial's scale, and the needle's x (left of the
// scale when no song is playing).
float radio_dial_x(float card_width, float mhz);
float radio_needle_x(float card_width, const RadioTuning& tuning);

// "12 STATIONS · 3 ARTISTS".
std::string radio_summary(std::span<const CardSong> songs);
// The energy as 1 to 5 (0 counts as 1), none without one.
std::optional<int> radio_energy_level(std::optional<uint8_t> energy);
// The tuning eye's dark wedge in turns: a quarter turn less a twentieth per
// level.
float radio_eye_shadow_turns(int level);
// "MIX", "CALM", "CHILL", "MOOD", "DRIVE" or "HYPE".
std::string_view radio_programme_word(std::optional<uint8_t> energy);
// The pressed preset (0 to 5) for the playing song, none without one.
std::optional<int> radio_preset(const RadioTuning& tuning, size_t song_count);
// The knobs' pointer turns.
float radio_volume_turns(std::optional<uint8_t> energy);
float radio_tuning_turns(const RadioTuning& tuning);
// "SER. 234567".
std::string radio_serial(uint32_t seed);
// The speaker plate's hole centres, leaving out those under the sticker of
// that height and under the model plate.
std::vector<Point> radio_speaker_holes(float card_width, float card_height, float sticker_height);

void draw_radio_card(Canvas& canvas, const RectF& rect, const CardData& data);

}  // namespace velka
