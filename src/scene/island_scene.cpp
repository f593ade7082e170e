/*
 * Builds the visual tree of one window and takes it down again. comp_init makes the compositor
 * first, because it creates the other pieces, and hands it the finished root last. An insertion
 * that fails returns its error, and the partly built scene is destroyed on the way out.
 */
#include "scene/island_scene.h"

#include "scene/shape_slots.h"

namespace velka {

IslandScene::~IslandScene() {
  // The tree goes before the compositor that made it.
  slots.clear();
  layers.clear();
  ring.reset();
  drip.reset();
  dial.reset();
  beat_rows.clear();
  beat_bar.reset();
  beat_pulse.reset();
  beat_cover.reset();
  // The root and the compositor are both inherited from CompScene, so the root is let go here by
  // hand and does not depend on the member order there.
  root.reset();
}

Checked<IslandScene, CompError> comp_init(std::shared_ptr<Typesetter> text, float scale) {
  if (!text) return comp_fail("comp_init: no typesetter");
  IslandScene scene;
  scene.compositor = std::make_unique<Compositor>();
  scene.text = std::move(text);
  Compositor& c = *scene.compositor;

  scene.root = c.create_container_visual();
  scene.root->set_relative_size({1, 1});
  scene.underlay = c.create_container_visual();
  scene.underlay->set_relative_size({1, 1});
  if (auto ok = scene.root->children().insert_at_bottom(scene.underlay); !ok) return std::unexpected(ok.error());

  auto pill = comp_new_shape_slot(c, kPillShadows);
  if (!pill) return std::unexpected(pill.error());
  scene.pill = std::move(*pill);
  if (auto ok = scene.root->children().insert_at_top(scene.pill.visual); !ok) return std::unexpected(ok.error());

  scene.layer_root = c.create_container_visual();
  scene.layer_root->set_relative_size({1, 1});
  // The clip is built on the pill's own geometry object, so layers are cut to the pill without a
  // second shape to keep in step.
  scene.layer_root->clip = c.create_geometric_clip(scene.pill.geometry);
  if (auto ok = scene.root->children().insert_at_top(scene.layer_root); !ok) return std::unexpected(ok.error());

  scene.caret = c.create_sprite_visual();
  scene.caret->brush = c.create_color_brush(kCaretColour);
  scene.caret->set_opacity(0);
  // comp_move_layer inserts new layers just below the caret, so it must already be a child of
  // layer_root.
  if (auto ok = scene.layer_root->children().insert_at_top(scene.caret); !ok) return std::unexpected(ok.error());

  scene.backdrop = c.create_sprite_visual();
  scene.backdrop->set_opacity(0);
  if (auto ok = scene.layer_root->children().insert_at_bottom(scene.backdrop); !ok)
    return std::unexpected(ok.error());

  scene.media = c.create_container_visual();
  scene.media->set_relative_size({1, 1});
  if (auto ok = scene.layer_root->children().insert_above(scene.media, *scene.backdrop); !ok)
    return std::unexpected(ok.error());

  c.set_root(scene.root);
  scene.scale = scale;
  return scene;
}

}  // namespace velka
