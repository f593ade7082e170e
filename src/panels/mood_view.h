#pragma once
// The Mood view's measures that its tests and the composition share: the
// search bar, whether the caption fits its slot, and the scrolled song list.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gfx/text_layout.h"
#include "panels/view_size.h"

namespace velka {

// A Thinking body longer than this is cut to one less and "…".
inline constexpr size_t kMoodBodyChars = 150;

// The bar of found songs on a track `span` wide; never under 4.
float mood_search_bar_width(float span, uint64_t found, uint64_t wanted);

// The vibe is drawn in its slot only when it fits whole.
bool mood_caption_fits(Typesetter& text, const CaptionSlot& slot, std::string_view vibe);

// The song list from its top t in a view H high: the scroll used (the offset
// held to the largest, which ends the last row 22 above the bottom) and the
// rows [first, end) that show.
struct MoodSongList {
  float top = 0;
  float scroll = 0;
  size_t first = 0, end = 0;
  float row_top(size_t i) const { return top - scroll + 48 * static_cast<float>(i); }
};
MoodSongList mood_song_list(size_t n, float t, float H, float offset);

}  // namespace velka
