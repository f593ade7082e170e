#pragma once
// The composition state of one window, the island's or a popped-out watch
// window's: the frame path's CompScene with the island's pieces on it.
// Built once by comp_init, owned by the window's owner and lent to
// the frame update, which drives it through the comp_* operations of this
// module. Sizes in the tree are pixels: panel units times `scale`.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/checked.h"
#include "comp/comp_scene.h"
#include "comp/compositor.h"
#include "gfx/text_layout.h"

namespace velka {

// A rounded card with its soft shadow: black rounded rectangles grown by
// each shadow's spread, the card's own rectangle on top.
struct ShapeSlot {
  struct Shadow {
    std::shared_ptr<CompositionRoundedRectangleGeometry> geometry;
    float spread = 0;  // panel units beyond the card on every side
  };
  std::vector<Shadow> shadows;  // in the order of the pairs given at creation
  std::shared_ptr<CompositionRoundedRectangleGeometry> geometry;
  std::shared_ptr<CompositionSpriteShape> shape;
  std::shared_ptr<ShapeVisual> visual;
  RectF rect;  // panel units, the rect last set
};

// One painted layer: a sprite showing a drawing surface.
struct Layer {
  std::string key;
  std::shared_ptr<SpriteVisual> sprite;
  std::shared_ptr<DrawingSurface> surface;
  RectF rect;  // panel units, where it was last placed
  bool retired = false;
};

// A numbered card: the slot's shape plus a container clipped to it that
// holds the card's content.
struct NumberedSlot : ShapeSlot {
  std::vector<std::shared_ptr<Visual>> retired;  // removed from `container` at the next sweep
  std::optional<Layer> layer;
  std::shared_ptr<ContainerVisual> container;
};

struct DialBubbleInfo {
  float base_angle = 0;
  Rgba colour;
};

// The corner dial; made when the dial first opens and kept for the life of
// the scene. Its property sets are what expressions bind as "w" and "c".
struct DialState {
  std::vector<Rgba> stops;
  std::vector<std::pair<uint64_t, float>> bubble_slots;  // (slot, base angle)
  std::vector<DialBubbleInfo> layout;
  std::shared_ptr<ShapeVisual> dial_visual;
  std::shared_ptr<CompositionPropertySet> w;  // "Angle", "Cx", "Cy", "R"
  std::shared_ptr<CompositionPropertySet> c;  // "T"
  float cx = 0, cy = 0, r = 0, angle = 0;
  std::shared_ptr<ShapeVisual> overlay_visual;
  float marker_angle = 0.0f / 0.0f;
  bool shown = false;
};

enum class CentreMotion : uint8_t { Still = 0, Spin = 1, Turn = 2 };

// The colour ring as the caller describes it for one frame.
struct RingSpec {
  uint64_t highlight_tag = 0;  // 0 no highlighted segment, 1 segment `highlight_index`, 2 no ring
  uint64_t highlight_index = 0;
  std::vector<Rgba> stops;  // segment colours round the ring; none: one orange segment
  std::string centre_key;   // a change repaints the centre; empty: no centre picture
  RectF rect;               // panel units; w is the side
  bool animations_allowed = false;
  bool entering = false;  // back in the collapsed view from another view
  CentreMotion centre_motion = CentreMotion::Still;
};

// The ring's live layers: bottom to top glow, sparks, main, highlight, centre.
struct RingState {
  RingSpec spec;
  std::vector<std::shared_ptr<SpriteVisual>> retired_centres;
  std::shared_ptr<ContainerVisual> ring_root;
  std::shared_ptr<SpriteVisual> main_sprite;
  std::shared_ptr<DrawingSurface> main_surface;
  std::shared_ptr<SpriteVisual> spark_sprite;
  std::shared_ptr<DrawingSurface> spark_surface;
  std::shared_ptr<SpriteVisual> highlight_sprite;
  std::shared_ptr<DrawingSurface> highlight_surface;
  std::shared_ptr<SpriteVisual> glow_sprite;
  std::shared_ptr<SpriteVisual> centre_sprite;
  float side = 0;  // pixels
};

// What the beat visuals are built from: a tagged union, the fields of the
// other variants left at their defaults.
struct BeatSpec {
  enum class Tag : uint32_t { Bar = 0, Pulse = 1, Field = 2, None = 3 };
  Tag tag = Tag::None;
  uint64_t cover_key = 0;  // Field: changes with the cover image
  RectF rect;              // Bar: the bar; Field: the field (panel units)
  Rgba colour;             // Bar: its colour; Field: r, g, b drawn, the fourth only compared
  RectF cover;             // Field: where the cover sits
};

// The drip's neck: a body and its outline over two animated paths.
struct DripVisual {
  std::shared_ptr<ShapeVisual> visual;
  std::shared_ptr<CompositionPathGeometry> body;
  std::shared_ptr<CompositionPathGeometry> outline;
  std::shared_ptr<CompositionSpriteShape> outline_shape;
};

// A spring as callers hold it.
struct SpringParams {
  bool enabled = false;
  float period = 0;   // seconds, before the motion scale
  float damping = 0;  // ratio; below 1 it overshoots
};

// The Mood view's own parts (frame/mood_composition.h): a layer of its own
// outside the named and numbered ones, and the controls' shapes.
struct MoodSceneLayer {
  std::optional<std::string> key;
  std::shared_ptr<ContainerVisual> visual;  // placed and clipped
  std::shared_ptr<SpriteVisual> sprite;     // inside it, painted; the part that moves
  std::shared_ptr<DrawingSurface> surface;
  RectF rect;  // panel units
};
struct MoodControlVisual {
  std::string key;
  std::shared_ptr<CompositionRoundedRectangleGeometry> geometry;
  std::shared_ptr<CompositionSpriteShape> shape;
  std::shared_ptr<CompositionColorBrush> brush;
  RectF rect;
  float radius = 0;
  Rgba colour;
};
struct MoodScene {
  MoodSceneLayer cover, caption;
  std::vector<MoodControlVisual> shapes;
  std::shared_ptr<ShapeVisual> container;  // holds the shapes
  bool apart = false;                      // the container is in the controls' own card
};

enum class LayerTransition : int32_t { None = 0, Pop = 1, Zoom = 2, Slide = 3 };

struct IslandScene : CompScene {
  // The colour ring, the beat field's bars and history, the drip and the
  // frame update's records are added by their own modules.
  ShapeSlot pill;
  std::vector<Layer> layers;  // named layers, oldest first
  std::vector<NumberedSlot> slots;
  std::vector<std::shared_ptr<Visual>> root_retired;  // to leave layer_root at the next sweep
  std::vector<std::shared_ptr<Visual>> detached;      // to leave their parent at the next sweep
  std::optional<DialState> dial;
  std::optional<RingState> ring;
  std::optional<DripVisual> drip;
  // The beat visuals: the BeatSpec last built and what it made.
  BeatSpec beat_spec;
  std::shared_ptr<CompositionSpriteShape> beat_bar;
  std::shared_ptr<Visual> beat_pulse;
  std::vector<std::vector<std::shared_ptr<CompositionSpriteShape>>> beat_rows;  // front row first
  std::shared_ptr<SpriteVisual> beat_cover;
  std::vector<std::array<float, 12>> beat_history;  // newest first
  MoodScene mood;
  int32_t transition_kind = 0;
  float transition_amount = 0;

  // Lays out the text painters draw into surfaces: the typesetter of the
  // canvas that presents the window.
  std::shared_ptr<Typesetter> text;
  std::shared_ptr<ContainerVisual> underlay;
  std::shared_ptr<ContainerVisual> layer_root;
  std::shared_ptr<SpriteVisual> caret;
  std::shared_ptr<ContainerVisual> media;
  std::shared_ptr<SpriteVisual> backdrop;
  Rgba rim_colour{1, 1, 1, 0.28f};
  std::shared_ptr<SpriteVisual> slot_caret;
  SpringParams move_spring;  // moves named layers and the pill when enabled
  float scale = 1;           // pixels per panel unit
  float motion_scale = 1;    // every spring period and the pop are multiplied by it
  bool beat_vertical = false;
  bool instant = false;  // animations off: values are set at once, fades take 1 ms

  IslandScene() = default;
  IslandScene(IslandScene&&) noexcept = default;
  IslandScene& operator=(IslandScene&&) noexcept = default;
  ~IslandScene();
};

// The caret's colour (217, 119, 87).
inline constexpr Rgba kCaretColour{0.851f, 0.467f, 0.341f, 1};

// The scene of a window at the given scale, its text laid out by `text`:
// root > underlay, the pill's shape visual, layer_root (clipped by the
// pill) > backdrop, media, caret.
Checked<IslandScene, CompError> comp_init(std::shared_ptr<Typesetter> text, float scale);

}  // namespace velka
