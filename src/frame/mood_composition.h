#pragma once
// What the Mood view adds to the island's composition: the ready
// playlist's cover as a layer that drifts slowly, its caption scrolling in
// a layer of its own when it does not fit the card's slot, and the
// controls' pill, tracks and thumbs as shapes that move and recolour by
// springs instead of being repainted.

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "scene/island_scene.h"
#include "gfx/text_layout.h"

namespace velka {

struct ControlShape {
  std::string key;
  RectF rect;
  float radius = 0;
  Rgba colour;
  friend bool operator==(const ControlShape&, const ControlShape&) = default;
};

// The routine switch and the two chip rows' tracks and thumbs, in the
// controls' coordinates moved by `origin`; `width` is the island's.
std::vector<ControlShape> mood_control_shapes(Typesetter& text, const App& app, float width, Point origin);

// The cover layer's key: "{title}#{design}".
std::string mood_cover_key(const Playlist& playlist);
// The caption's scroll when it is wider than its slot: the cycle (text
// width + 48) and the period of one cycle in seconds (2.2 s of rest, then
// 30 units a second); none when it fits.
struct CaptionScroll {
  float text_width = 0;
  float cycle = 0;
  float period = 0;
};
std::optional<CaptionScroll> mood_caption_scroll(float slot_width, float text_width);

// One frame's Mood parts: `island` is the island's rectangle, `view_is_mood`
// whether it shows the Mood view. Leaving the view takes all of them away.
CompResult update_mood_composition(App& app, IslandScene& scene, bool view_is_mood, const RectF& island);

}  // namespace velka
