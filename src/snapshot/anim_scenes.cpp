/*
 * Paints single frames of the compositor's animations: the colour ring, the dial, the drip and the
 * beat field. Each painter builds a SnapshotScene, places the still shapes with scene.instant set,
 * clears it and starts the animated piece at time 0. show then moves the scene's clock to the
 * snapshot time and draws that one frame. Lengths are in units, so painters divide the pixel size
 * by their scale. When set-up fails, a painter returns without drawing.
 */
#include "snapshot/anim_scenes.h"

#include <cmath>
#include <numbers>
#include <string>

#include "scene/beat_bars.h"
#include "scene/dial.h"
#include "scene/drip.h"
#include "scene/ring.h"
#include "comp/scene_frame.h"
#include "scene/shape_slots.h"
#include "snapshot/scenes.h"

namespace velka {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

const Rgba kPurple{0.749f, 0.353f, 0.949f, 1}, kGreen{0.188f, 0.82f, 0.345f, 1}, kAmber{1, 0.624f, 0.039f, 1},
    kBlue{0.039f, 0.518f, 1, 1}, kRed{1, 0.271f, 0.227f, 1};

// A scene on the snapshot's clock over a dark desktop; time 0 is set-up.
struct SnapshotScene {
  IslandScene scene;
  double now = 0;
  bool ok = false;

  // The clock callback captures this, so a SnapshotScene must stay at the address where it was
  // built. ok turns true only once the desktop sprite is in the tree.
  SnapshotScene(Canvas& canvas, float scale) {
    // The aliasing constructor with an empty owner gives a shared_ptr that never deletes the
    // canvas. The caller keeps ownership, and the canvas must outlive the scene.
    std::shared_ptr<Typesetter> text(std::shared_ptr<void>(), &canvas);
    auto made = comp_init(text, scale);
    if (!made) return;
    scene = std::move(*made);
    scene.compositor->set_clock([this] { return now; });
    auto desk = scene.compositor->create_sprite_visual();
    desk->set_relative_size({1, 1});
    desk->brush = scene.compositor->create_color_brush({0.16f, 0.17f, 0.2f, 1});
    ok = scene.root->children().insert_at_bottom(desk).has_value();
    (void)comp_apply_colour(scene, {1, 1, 1, 0.42f});
  }
  void show(Canvas& canvas, float width, float height) {
    // The clock goes straight from its set-up value to the snapshot time, with no frames between,
    // so the result depends only on that time and the state.
    now = snapshot_time();
    SceneFrames frames;
    RectF all = frames.prepare(scene, width, height);
    frames.draw(canvas, all);
  }
};

void paint_centre_number(void* env, Canvas& c) {
  const float side = *static_cast<const float*>(env);
  const TextStyle big = text_style(0.3f * side, FontFamily::SegoeUi, 2);
  if (auto l = c.make_text_layout("3", big, TextAlign::Centre, side, side, false))
    c.draw_text_layout({0, 0}, **l, {1, 0.624f, 0.039f, 1});
}

}  // namespace

void paint_scene_ring(Canvas& canvas, float width, float height, std::string_view state) {
  const float scale = 4;
  SnapshotScene s(canvas, scale);
  if (!s.ok) return;
  IslandScene& scene = s.scene;
  const float side = 46;
  const RectF disc{width / scale / 2 - side / 2, height / scale / 2 - side / 2, side, side};
  scene.instant = true;
  (void)comp_set_rounded_rect(scene, std::nullopt, disc, side / 2, {}, 0);
  scene.instant = false;
  RingSpec spec;
  spec.stops = {kPurple, kGreen, kAmber, kBlue};
  spec.centre_key = "Claude 3";
  spec.rect = disc;
  spec.animations_allowed = true;
  if (state == "highlight") {
    spec.highlight_tag = 1;
    spec.highlight_index = 2;
  }
  // paint_centre_number reads this float through an untyped pointer, so it has to stay alive until
  // s.show has returned.
  float centre_side = side;
  (void)comp_build_ring(scene, spec, {&centre_side, paint_centre_number});
  if (state == "highlight") {
    // The highlighted segment pulses with the music, here at a full beat.
    BeatSpec pulse;
    pulse.tag = BeatSpec::Tag::Pulse;
    (void)comp_build_beat_bars(scene, pulse, nullptr);
    BandLevelArray full{};
    full[0] = 1;
    // The clock moves on and ticks before the levels arrive, so the beat lands at 0.5 s instead of
    // at set-up. Only band 0 is raised; the others stay 0.
    s.now = 0.5;
    scene.compositor->tick();
    comp_apply_beat_levels(scene, full);
  } else if (state == "none") {
    // The ring bursts away when it is no longer wanted.
    s.now = 1;
    // Ticking at 1 s lets the compositor see the new time before the ring is taken away. A
    // snapshot at 1.2 s therefore shows the burst 0.2 s after its start.
    scene.compositor->tick();
    RingSpec none;
    none.highlight_tag = 2;
    (void)comp_build_ring(scene, none, {});
  }
  s.show(canvas, width, height);
}

void paint_scene_dial(Canvas& canvas, float width, float height, std::string_view state) {
  const float scale = 2;
  SnapshotScene s(canvas, scale);
  if (!s.ok) return;
  IslandScene& scene = s.scene;
  // An empty state means six bubbles. Other text must start with a number, or std::stoul throws,
  // and the count must not be 0 because step divides by it.
  const size_t n = state.empty() ? 6 : std::stoul(std::string(state));
  const float step = 2 * kPi / static_cast<float>(n);
  // Neighbouring bubbles are 2R·sin(π/n) apart, and R grows to keep that at 46 or more, 9 units
  // clear of the 37-unit chips. Six bubbles need only 46, so the minimum of 52 holds; eight need
  // about 60.1. Below three the formula is skipped, since for n = 1 the sine is practically zero.
  const float R = n >= 3 ? std::max(52.0f, 46 / (2 * std::sin(kPi / static_cast<float>(n)))) : 52;
  const float cx = R + 28.5f, cy = R + 28.5f;
  const Rgba colours[] = {kPurple, kGreen, kAmber, kBlue, kRed, {0.482f, 0.514f, 0.922f, 1}};
  std::vector<DialBubbleInfo> layout;
  scene.instant = true;
  (void)comp_set_rounded_rect(scene, std::nullopt, {cx + R + 18.5f + 12, 6, 300, 140}, 28, {}, 0);
  for (size_t i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * step;
    layout.push_back({a, colours[i % 6]});
    // Bubble 0 lies to the right of the centre and, with y pointing down, the rest follow
    // clockwise. The centre at R + 28.5 leaves 10 units outside a 37-unit chip.
    const RectF chip{cx + R * std::cos(a) - 18.5f, cy + R * std::sin(a) - 18.5f, 37, 37};
    (void)comp_set_rounded_rect(scene, static_cast<uint32_t>(i), chip, 18.5f, {}, 0);
  }
  scene.instant = false;
  const std::vector<Rgba> stops{kAmber};
  (void)comp_show_dial(scene, cx, cy, R, 0, 0, stops, layout, {29, 29, 23});
  s.show(canvas, width, height);
}

void paint_scene_drip(Canvas& canvas, float width, float height, std::string_view state) {
  const float scale = 2;
  SnapshotScene s(canvas, scale);
  if (!s.ok) return;
  IslandScene& scene = s.scene;
  const float W = width / scale;
  const RectF panel{W / 2 - 180, 6, 360, 110};
  // The pill is centred on the panel's bottom edge, at y 92 to 116; the picker starts 8 units
  // lower, at 124.
  const RectF pill{panel.x + 120, panel.bottom() - 24, 120, 24};
  const RectF picker{panel.x + 30, panel.bottom() + 8, 300, 150};
  scene.instant = true;
  (void)comp_set_rounded_rect(scene, std::nullopt, panel, 28, {}, 0);
  scene.instant = false;
  RectF target = picker;
  // Closing needs an open drip to start from, so the open state is first built with instant set.
  // The second build then animates from the picker's rectangle back to the pill.
  if (state == "close") {
    scene.instant = true;
    (void)comp_build_drip(scene, panel, pill, target, true, false);
    scene.instant = false;
    target = pill;
    (void)comp_build_drip(scene, panel, picker, target, false, false);
  } else {
    (void)comp_build_drip(scene, panel, pill, target, true, false);
  }
  s.show(canvas, width, height);
}

void paint_scene_beat(Canvas& canvas, float width, float height, std::string_view state) {
  const float scale = 2;
  SnapshotScene s(canvas, scale);
  if (!s.ok) return;
  IslandScene& scene = s.scene;
  const RectF field{10, 10, width / scale - 20, height / scale - 20};
  scene.instant = true;
  (void)comp_set_rounded_rect(scene, std::nullopt, field, 28, {}, 0);
  scene.instant = false;
  // A made-up cover: a diagonal purple-to-orange gradient.
  const uint32_t side = 96;
  std::vector<uint8_t> pixels(side * side * 4);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const float t = static_cast<float>(x + y) / static_cast<float>(2 * side);
      // Bytes run blue, green, red, alpha. The top left is red 140, green 60, blue 200, and t
      // nears 1 at the bottom right, giving about 255, 150, 30.
      uint8_t* p = &pixels[(y * side + x) * 4];
      p[0] = static_cast<uint8_t>(200 * (1 - t) + 30 * t);
      p[1] = static_cast<uint8_t>(60 * (1 - t) + 150 * t);
      p[2] = static_cast<uint8_t>(140 * (1 - t) + 255 * t);
      p[3] = 255;
    }
  const ImageRef cover{pixels, side, side};
  BeatSpec spec;
  spec.tag = BeatSpec::Tag::Field;
  spec.cover_key = 1;
  spec.rect = field;
  spec.colour = kPurple;
  spec.cover = {field.x + 22, field.y + 22, 72, 72};
  (void)comp_build_beat_bars(scene, spec, &cover);
  if (state == "full") {
    BandLevelArray full;
    full.fill(1);
    // One application per row, so a full beat is sent for each of the kBeatRows rows.
    for (size_t i = 0; i < kBeatRows; ++i) comp_apply_beat_levels(scene, full);
  } else if (state == "music") {
    // Five beats of a falling spectrum, each a little weaker.
    for (size_t k = kBeatRows; k-- > 0;) {
      // k counts down to 0, so the weakest beat goes in first and the strongest last. Band 0 at k
      // = 0 is 0.95 × 1 × 0.7 = 0.665; at k = 4 the middle factor is down to 0.4. The sine makes
      // neighbouring bands uneven.
      BandLevelArray l;
      for (size_t i = 0; i < 12; ++i)
        l[i] = std::clamp((0.95f - 0.05f * static_cast<float>(i)) * (1 - 0.15f * static_cast<float>(k)) *
                              (0.7f + 0.3f * std::sin(static_cast<float>(i * 3 + k))),
                          0.0f, 1.0f);
      comp_apply_beat_levels(scene, l);
    }
  }
  s.show(canvas, width, height);
}

}  // namespace velka
