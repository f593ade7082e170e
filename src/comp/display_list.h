#pragma once
// A frame of a visual tree as a flat list of drawing operations in window
// pixels, each with its bounds and a hash of everything that decides its
// pixels (shape, brush, transform, opacity and clips around it, place in
// the tree, a drawing surface's content). Two frames' lists give the damaged
// area: the union of the bounds of the items that are not in both (of a
// picture painted again in the same place, where its drawing changed). Drawing
// a list into a canvas redraws only the area asked for, so a frame of a
// large window costs only what changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "comp/compositor.h"
#include "gfx/canvas.h"

namespace velka {

// What a stroke trimmed off part of its outline (a chord drawn on) keeps of
// the whole: the whole stroke as it is listed once its trim stops, and the
// part kept, in the trimmed item's units, so that while the trim moves its
// pixels can come from one raster of the whole stroke.
struct DisplayTrim {
  Geometry geometry;  // the whole outline, under `transform`
  Matrix transform;
  RectF local_bounds;
  float spread = 0;
  uint64_t content = 0;  // the whole stroke's DisplayItem::content
  // A line from `a` to `b`, or a circle about `a` of radius `radius`
  // (turns measured clockwise from its rightmost point), kept between the
  // fractions `from` and `to` of its length; `round`: with round caps at
  // the trimmed ends, `half` (half the stroke's width) about them.
  bool circle = false;
  Point a, b;
  float radius = 0;
  float from = 0, to = 1;
  bool round = false;
  float half = 0;
};

struct DisplayItem {
  enum class Kind : uint8_t { BeginGroup, EndGroup, Fill, Stroke, Picture };
  Kind kind = Kind::Fill;
  Matrix transform;   // the item's units to window pixels
  Geometry geometry;  // Fill, Stroke; BeginGroup: its clip when `clipped`
  bool clipped = false;
  Brush brush;  // the visual's opacity folded in
  float stroke_width = 0;
  std::optional<StrokeStyle> stroke_style;  // Stroke: its caps when not flat
  float opacity = 1;  // BeginGroup
  std::shared_ptr<const Picture> picture;
  std::shared_ptr<const DisplayTrim> trim;  // Stroke: of a trimmed line or circle
  RectF picture_clip;    // Picture: the surface's area in the picture's units
  RectF bounds;          // window pixels; a group's: what its items cover
  RectF local_bounds;    // items: what they draw in their own units, before antialiasing
  float spread = 0;      // items: how far a stroke reaches past them, in pixels
  uint64_t hash = 0;     // items only
  // Items: what they draw at full opacity, wherever the transform puts it;
  // `fade` is the opacity folded into the brush (or a picture's opacity),
  // so a fading item keeps its content.
  uint64_t content = 0;
  float fade = 1;
  float solid_alpha = 1;  // a solid brush's alpha before the fade
  uint64_t place = 0;    // items: the hash without what a picture draws (the same sprite in the same place)
  // Items and groups: the hash without the heights of the clips around (and
  // of an item's own rectangle): equal for what only grew or shrank at its
  // bottom edge, or lies under a clip that did. A group's `hash` is its own
  // clip, opacity and place with those around it.
  uint64_t stem = 0;
  // Items: the hash without the transform (the same shape drawing the same
  // thing under the same clips, wherever it now lies).
  uint64_t unplaced = 0;
  uint32_t group_end = 0;  // BeginGroup: the index of its EndGroup
  // Listed where an earlier frame drew it while it moves on by less than a
  // step (hold_small_moves): it has not come to rest.
  bool held = false;
};

struct DisplayList {
  float width = 0, height = 0;  // window pixels
  std::vector<DisplayItem> items;
};

// The tree under `root` as it stands now (after the compositor's tick), in
// a window of the given pixel size.
DisplayList build_display_list(const Visual& root, float width, float height);
// The same into `list`, whose items' room is kept (a frame's list is a
// thousand items: made anew each frame, it costs the heap as much again).
void build_display_list(const Visual& root, float width, float height, DisplayList& list);

// A plain fill or stroke that still moves but has moved less than `step`
// pixels anywhere since `last` drew it (an ornament turning once in 30 s
// beside comets that move 3 pixels a frame) is listed in `next` as `last`
// drew it, so it is neither damaged nor drawn again until it has moved a
// step. One that stopped is listed where it came to rest. `moving` holds,
// from frame to frame, the items held and where each one really was.
struct HeldMoves {
  std::vector<std::pair<uint64_t, uint64_t>> moving;  // (unplaced, hash), sorted
  std::vector<std::pair<uint64_t, uint32_t>> by_unplaced;  // the frame's own room
  std::vector<uint64_t> hashes;
};
// The number of items held.
size_t hold_small_moves(const DisplayList& last, DisplayList& next, float step, HeldMoves& held);

// A rectangle, rounded rectangle or ellipse moved to the origin, its offset
// put into the transform instead (the same pixels).
void move_to_origin(Geometry& g, Matrix& transform);

// The item as drawn at full opacity (what `content` describes).
DisplayItem unfaded(const DisplayItem& item);

// The areas that differ between two frames, in whole pixels inside the
// window, apart where they lie apart (a countdown's time and the chip that
// shows its ring are redrawn without the rows between them): at most
// kDamageParts rectangles that do not overlap; none when nothing changed.
// A change of window size damages everything.
inline constexpr size_t kDamageParts = 4;
std::vector<RectF> display_damage_parts(const DisplayList& before, const DisplayList& after);

// Pixels of the last frame that the next shows moved: inside `area`
// (window pixels), each pixel takes the one `dy` rows above it (below for
// a negative dy). The rows whose source lies outside `area` are damaged.
struct PixelMove {
  RectF area;
  int dy = 0;
  // Those rows: all of the area when it moves as far as it is tall.
  RectF uncovered() const;
};
// A picture painted again in the same place, on the same surface or one
// grown from it (`was_surface`, its clip before, inside the one now), whose
// pixels changed only in `changed` (window pixels, not cut by the clips
// around): what it drew before (`was_content` at `was_fade`) still holds
// everywhere else on the old surface, so pixels kept of it there hold for
// the new drawing.
// A repaint whose clip scrolled by whole pixels (`move`, as the window's
// pixels move) holds the same of its kept pixels once they are moved alike.
struct Repaint {
  size_t item = 0;  // in the later list
  uint64_t was_content = 0;
  float was_fade = 1;
  std::vector<RectF> changed;
  RectF was_surface;
  std::optional<PixelMove> move;
};
struct DisplayChanges {
  std::vector<RectF> parts;
  std::vector<PixelMove> moves;
  std::vector<Repaint> repaints;
  // The same changes joined only where they overlap (at most kDamageParts
  // still): what a frame put together from kept rasters draws, where each
  // pixel costs and a part more costs nearly nothing (the comets on either
  // side of a dial and the star between them).
  std::vector<RectF> apart;
};
// The damage, and with `moves` the kept pixels a frame may move instead of
// drawing them again (a scrolled clip's lines over an even background):
// after the moves, only `parts` differ.
DisplayChanges display_changes(const DisplayList& before, const DisplayList& after, bool moves);
// All of them in one rectangle; empty (w = 0) when nothing changed.
RectF display_damage(const DisplayList& before, const DisplayList& after);
RectF bounding_rect(const std::vector<RectF>& parts);

// Clears `area` (window pixels) to transparent and draws the items that
// touch it. The canvas's pixel (0, 0) shows the window's pixel `origin`
// (a canvas holding only part of the window).
void draw_display_list(const DisplayList& list, Canvas& canvas, const RectF& area, Point origin = {});

// The whole-pixel area the list draws into (empty when it draws nothing).
RectF display_bounds(const DisplayList& list);

// The whole-pixel rectangle holding both; an empty one leaves the other.
RectF union_rect(const RectF& a, const RectF& b);

}  // namespace velka
