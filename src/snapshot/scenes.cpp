/*
 * Builds a composition scene in a starting state, launches one change and draws the frame at a
 * chosen moment of it. The scene's clock reads a local variable that stays 0 through setup and
 * launch, then jumps to the time kept in g_time. That time must therefore be stored with
 * set_snapshot_time before the painter runs.
 */
#include "snapshot/scenes.h"

#include <memory>

#include "scene/layers.h"
#include "comp/scene_frame.h"
#include "scene/shape_slots.h"

namespace velka {

namespace {

double g_time = 0;

// env is the title as a null-terminated string. The callers pass literals, which outlive the
// scene.
void paint_sample_panel(void* env, Canvas& c) {
  const auto* title = static_cast<const char*>(env);
  const Rgba primary = rgb8(245, 245, 247), secondary = rgb8(152, 152, 157), purple = rgb8(191, 90, 242);
  c.fill_rect({0, 0, 400, 200}, rgb8(28, 28, 30));
  const TextStyle big = text_style(20, FontFamily::SegoeUi, 2);
  if (auto l = c.make_text_layout(title, big, TextAlign::Leading, 300, 28, false))
    c.draw_text_layout({24, 22}, **l, primary);
  const TextStyle small = text_style(13);
  if (auto l = c.make_text_layout("Three sessions, one waiting for you", small, TextAlign::Leading, 340, 20, false))
    c.draw_text_layout({24, 56}, **l, secondary);
  for (int i = 0; i < 3; ++i) {
    const float y = 92 + 30.0f * static_cast<float>(i);
    c.fill_rounded_rect({24, y, 352, 22}, 11, 11, rgb8(44, 44, 46));
    c.fill_rounded_rect({24, y, 120.0f + 80.0f * static_cast<float>(i), 22}, 11, 11, purple.with_alpha(0.75f));
  }
}

}  // namespace

void set_snapshot_time(double seconds) { g_time = seconds; }
double snapshot_time() { return g_time; }

void paint_scene_pill(Canvas& canvas, float width, float height, std::string_view state) {
  // The canvas lays out the painters' text, so replayed pictures match it.
  std::shared_ptr<Typesetter> text(std::shared_ptr<void>(), &canvas);
  // text aliases an empty shared_ptr, so it owns nothing and releasing it does not delete the
  // caller's canvas.
  auto made = comp_init(text, 1.0f);
  if (!made) return;
  IslandScene scene = std::move(*made);
  double now = 0;
  // now is captured by reference, so a plain assignment to it later moves the scene's clock.
  scene.compositor->set_clock([&now] { return now; });
  const float cx = width / 2;
  const RectF sliver{cx - 90, 20, 180, 34}, panel{cx - 200, 20, 400, 200};

  scene.instant = true;
  (void)comp_set_rounded_rect(scene, std::nullopt, sliver, 17, {}, 0);
  (void)comp_apply_colour(scene, {1, 1, 1, 0.42f});
  if (state == "slide") {
    (void)comp_set_rounded_rect(scene, std::nullopt, panel, 28, {}, 0);
    (void)comp_move_layer(scene, "Home", panel, {const_cast<char*>("Home"), paint_sample_panel});
  }
  scene.compositor->tick();
  // The starting state is complete here; the change below must be made with instant off.
  scene.instant = false;

  // The frame the island runs for the change, at time 0.
  if (state == "slide") {
    scene.transition_kind = static_cast<int32_t>(LayerTransition::Slide);
    scene.transition_amount = 1;
    (void)comp_move_layer(scene, "Claude", panel, {const_cast<char*>("Claude Code"), paint_sample_panel});
  } else {
    (void)comp_set_rounded_rect(scene, std::nullopt, panel, 28, {true, 0.34f, 0.82f}, 0);
    scene.transition_kind = static_cast<int32_t>(LayerTransition::Pop);
    (void)comp_move_layer(scene, "Home", panel, {const_cast<char*>("Home"), paint_sample_panel});
  }
  // Only now does the clock leave 0. Moved up before the change, this line would make the change
  // itself start at the later time.
  now = snapshot_time();
  SceneFrames frames;
  RectF all = frames.prepare(scene, width, height);
  frames.draw(canvas, all);
}

}  // namespace velka
