#include "comp/raster_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "comp/picture.h"
#include "gfx/fixed_text.h"

namespace velka {
namespace {

uint32_t premultiplied(const Rgba& c, float cover) {
  const float a = c.a * cover;
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return byte(c.b * a) | byte(c.g * a) << 8 | byte(c.r * a) << 16 | byte(a) << 24;
}

// Stands in for the graphics device: paints solid rectangles (the sprites
// and clips of these scenes) exactly, each pixel by how much of it they
// cover (turned ones closely), and counts what it was asked for.
struct RectPainter {
  size_t calls = 0, jobs = 0;
  bool fail = false;
  bool operator()(const std::vector<RasterJob>& list, std::vector<PixelBlock>& blocks) {
    ++calls;
    if (fail) return false;
    blocks.clear();
    for (const RasterJob& job : list) {
      ++jobs;
      const DisplayItem& item = job.item;
      EXPECT_EQ(item.kind, DisplayItem::Kind::Fill);
      EXPECT_EQ(item.brush.kind, Brush::Kind::Solid);
      const RectF& r = item.geometry.rect;
      const Point a = item.transform.apply({r.x, r.y}), b = item.transform.apply({r.right(), r.bottom()});
      const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
      // A turned one (an item at rest at an angle) and a rounded one by
      // 8 x 8 samples a pixel.
      const bool rounded = item.geometry.kind == Geometry::Kind::RoundedRect && item.geometry.rx > 0;
      const bool turned =
          rounded || std::fabs(item.transform.m12) > 1e-4f || std::fabs(item.transform.m21) > 1e-4f;
      const float rx = std::min(item.geometry.rx, r.w / 2), ry = std::min(item.geometry.ry, r.h / 2);
      auto inside = [&](Point p) {
        if (!(p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom())) return false;
        if (!rounded) return true;
        const float cx = std::clamp(p.x, r.x + rx, r.right() - rx), cy = std::clamp(p.y, r.y + ry, r.bottom() - ry);
        const float dx = (p.x - cx) / rx, dy = (p.y - cy) / ry;
        return dx * dx + dy * dy <= 1;
      };
      const Matrix back = item.transform.inverted();
      PixelBlock block;
      block.width = job.width;
      block.height = job.height;
      block.pixels.assign(size_t{job.width} * job.height, 0);
      // Upright, a pixel whose every sample lies where the corners' clamps
      // leave it as it is is covered whole: its samples need no looking at,
      // the largest share of a large card's.
      const bool upright = back.upright();
      const float core_x0 = r.x + rx, core_x1 = r.right() - rx, core_y0 = r.y + ry, core_y1 = r.bottom() - ry;
      auto in_core = [&](uint32_t x, uint32_t y) {
        const Point a = back.apply({static_cast<float>(x), static_cast<float>(y)});
        const Point b = back.apply({x + 1.0f, y + 1.0f});
        return a.x >= core_x0 && b.x <= core_x1 && b.x < r.right() && a.y >= core_y0 && b.y <= core_y1 &&
               b.y < r.bottom();
      };
      for (uint32_t y = 0; y < job.height; ++y)
        for (uint32_t x = 0; x < job.width; ++x) {
          float cover = 0;
          if (turned && upright && in_core(x, y)) {
            cover = 1;
          } else if (turned) {
            for (int n = 0; n < 64; ++n) {
              const Point p = back.apply({x + (n % 8 + 0.5f) / 8, y + (n / 8 + 0.5f) / 8});
              if (inside(p)) cover += 1.0f / 64;
            }
          } else {
            const float cx = std::max(0.0f, std::min(x1, x + 1.0f) - std::max(x0, static_cast<float>(x)));
            const float cy = std::max(0.0f, std::min(y1, y + 1.0f) - std::max(y0, static_cast<float>(y)));
            cover = cx * cy;
          }
          block.pixels[size_t{y} * job.width + x] = premultiplied(item.brush.colour, cover);
        }
      blocks.push_back(std::move(block));
    }
    return true;
  }
};

// A clock that runs for ever, as the open dial's does: a scene with one is
// never still, though its items may rest.
std::shared_ptr<CompositionPropertySet> running_clock(Compositor& comp) {
  auto clock = comp.create_property_set();
  clock->insert_scalar("T", 0.0f);
  auto a = comp.create_key_frame_animation(1);
  (void)a->insert_key_frame(0, Value(0.0f));
  (void)a->insert_key_frame(1, Value(1.0f));
  a->set_duration_ticks(10'000'000);
  a->set_forever(true);
  (void)clock->start_animation("T", a);
  return clock;
}

// Frames of a tree as the window plans them: only what changed since the
// last one, and what came to rest.
struct Planner {
  DisplayList last;
  bool have_last = false;
  RasterFrames::Plan plan;
  uint64_t new_pixels = 0;  // of the rasters the last frame asked for
  // True when the frame was put together from rasters.
  bool frame(Compositor& comp, const Visual& root, float w, float h, RasterFrames& frames, RectPainter& painter,
             std::vector<uint32_t>& pixels) {
    comp.tick();
    DisplayList list = build_display_list(root, w, h);
    const RectF damage = have_last ? display_damage(last, list) : RectF{0, 0, w, h};
    plan = frames.plan(comp, list, damage);
    last = list;
    have_last = true;
    new_pixels = 0;
    if (!(plan.area.w > 0)) return false;
    return frames.draw(list, plan.area, {}, pixels.data(), static_cast<size_t>(w),
                       [&](const std::vector<RasterJob>& j, std::vector<PixelBlock>& b) {
                         for (const RasterJob& job : j) new_pixels += uint64_t{job.width} * job.height;
                         return painter(j, b);
                       },
                       plan.at_rest);
  }
};

// The frame of the tree as the exact rasters of every item show it: a fresh
// set of rasters drawn twice, the second time all at rest.
std::vector<uint32_t> exact_frame(const Visual& root, int w, int h) {
  const DisplayList list = build_display_list(root, static_cast<float>(w), static_cast<float>(h));
  RasterFrames fresh;
  RectPainter p;
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  auto paint = [&p](const std::vector<RasterJob>& j, std::vector<PixelBlock>& b) { return p(j, b); };
  const RectF all{0, 0, static_cast<float>(w), static_cast<float>(h)};
  (void)fresh.draw(list, all, {}, out.data(), static_cast<size_t>(w), paint);
  EXPECT_TRUE(fresh.draw(list, all, {}, out.data(), static_cast<size_t>(w), paint));
  EXPECT_EQ(fresh.sampled(), 0u);
  return out;
}

constexpr int kW = 120, kH = 100;

struct Scene {
  Compositor comp;
  std::shared_ptr<ContainerVisual> root = comp.create_container_visual();
  std::shared_ptr<ContainerVisual> group = comp.create_container_visual();
  std::shared_ptr<SpriteVisual> square = comp.create_sprite_visual();
  std::shared_ptr<SpriteVisual> bar = comp.create_sprite_visual();
  RasterFrames frames;
  RectPainter painter;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, 0xdeadbeefu);

  Scene() {
    root->set_relative_size({1, 1});
    group->set_relative_size({1, 1});
    (void)root->children().insert_at_top(group);
    square->brush = comp.create_color_brush({1, 0, 0, 1});
    square->set_size({20, 20});
    square->set_offset({40, 30, 0});
    (void)square->set("CenterPoint", Vec3{10, 10, 0});
    bar->brush = comp.create_color_brush({0, 0, 1, 1});
    bar->set_size({30, 6});
    bar->set_offset({10, 80, 0});
    (void)group->children().insert_at_top(square);
    (void)group->children().insert_at_top(bar);
  }
  // One frame of the whole window; true when put together from rasters.
  bool frame() {
    comp.tick();
    const DisplayList list = build_display_list(*root, kW, kH);
    return frames.draw(list, {0, 0, kW, kH}, {}, pixels.data(), kW,
                       [this](const std::vector<RasterJob>& j, std::vector<PixelBlock>& b) { return painter(j, b); });
  }
  void keep_running() { clock = running_clock(comp); }
  std::shared_ptr<CompositionPropertySet> clock;

  // One frame as the window plans it; true when put together from rasters.
  bool planned() {
    const bool kept = planner.frame(comp, *root, kW, kH, frames, painter, pixels);
    last_plan = planner.plan;
    if (!kept && last_plan.area.w > 0) ++canvas_frames;
    return kept;
  }
  // The frame as the exact rasters of every item show it: a fresh set of
  // rasters drawn twice, the second time all at rest.
  std::vector<uint32_t> exact() {
    comp.tick();
    return exact_frame(*root, kW, kH);
  }
  Planner planner;
  RasterFrames::Plan last_plan;
  int canvas_frames = 0;

  uint32_t alpha(int x, int y) const { return pixels[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] >> 24; }
  double coverage() const {
    double sum = 0;
    for (uint32_t p : pixels) sum += (p >> 24) / 255.0;
    return sum;
  }
};

TEST(RasterFrames, AFrameIsPutTogetherOnlyFromWhatKeptItsShapeSinceTheFrameBefore) {
  Scene s;
  EXPECT_FALSE(s.frame()) << "nothing was seen before the first frame";
  EXPECT_EQ(s.painter.calls, 0u);
  EXPECT_EQ(s.pixels[0], 0xdeadbeefu) << "a frame left to the canvas draws nothing here";
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.painter.calls, 1u) << "all of a frame's new rasters are asked for at once";
  EXPECT_EQ(s.painter.jobs, 2u);
  EXPECT_EQ(s.pixels[0], 0u) << "what nothing covers is cleared";
  EXPECT_EQ(s.alpha(45, 35), 255u);
  EXPECT_EQ(s.alpha(39, 35), 0u);
  EXPECT_NEAR(s.coverage(), 20 * 20 + 30 * 6, 0.5);

  // Moved by whole pixels: the same rasters, the pixels exactly where they go.
  s.square->set_offset({47, 33, 0});
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.painter.jobs, 2u);
  EXPECT_EQ(s.alpha(46, 40), 0u);
  EXPECT_EQ(s.alpha(47, 33), 255u);
  EXPECT_EQ(s.alpha(66, 52), 255u);
  EXPECT_EQ(s.alpha(67, 52), 0u);

  // Grown: stretched from a small raster of its corners, made once.
  s.square->set_size({24, 24});
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.painter.jobs, 3u);
  EXPECT_NEAR(s.coverage(), 24 * 24 + 30 * 6, 0.5);

  // Grown while it turns: a shape not seen before goes through the canvas,
  // once.
  (void)s.square->set("RotationAngleInDegrees", 30.0f);
  s.square->set_size({28, 28});
  EXPECT_FALSE(s.frame());
  EXPECT_EQ(s.painter.jobs, 3u);
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.painter.jobs, 4u) << "only the grown square is drawn anew";
  EXPECT_NEAR(s.coverage(), 28 * 28 + 30 * 6, 6);
}

TEST(RasterFrames, ATurnSamplesOneRasterAtEveryAngle) {
  Scene s;
  ASSERT_FALSE(s.frame());
  ASSERT_TRUE(s.frame());
  const size_t jobs = s.painter.jobs;
  for (float degrees : {10.0f, 33.0f, 45.0f, 90.0f, 181.5f, 300.0f}) {
    (void)s.square->set("RotationAngleInDegrees", degrees);
    if (!s.frame()) {
      ASSERT_TRUE(s.frame()) << degrees;
    }
    EXPECT_LE(s.painter.jobs, jobs + 1) << "one raster in the square's own axes serves every angle: " << degrees;
    EXPECT_NEAR(s.coverage(), 20 * 20 + 30 * 6, 6) << degrees;
    EXPECT_EQ(s.alpha(50, 40), 255u) << "the centre stays covered at " << degrees;
    // A corner of the unturned square lies outside one turned well away.
    const float off = std::fmod(degrees, 90.0f);
    if (off > 5 && off < 85) {
      EXPECT_EQ(s.alpha(40, 30), 0u) << degrees;
    }
  }
}

TEST(RasterFrames, GroupsKeepTheirOpacityAndClip) {
  Scene s;
  s.group->set_opacity(0.5f);
  auto clip_shape = s.comp.create_rounded_rectangle_geometry();
  (void)clip_shape->set("Offset", Vec2{0, 0});
  (void)clip_shape->set("Size", Vec2{50, 100});
  s.group->clip = s.comp.create_geometric_clip(clip_shape);
  ASSERT_FALSE(s.frame());
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.painter.jobs, 3u) << "the two sprites and the clip's mask";
  EXPECT_NEAR(static_cast<double>(s.alpha(45, 35)), 128, 1) << "half the group's opacity";
  EXPECT_EQ(s.alpha(55, 35), 0u) << "past the clip";
  EXPECT_NEAR(static_cast<double>(s.alpha(20, 82)), 128, 1);
}

TEST(RasterFrames, WhatCannotBeKeptIsDrawnThroughTheCanvas) {
  struct Case {
    const char* what;
    void (*change)(Scene&, int frame);
  };
  const Case cases[] = {
      // At rest it would be kept in the part a frame draws; moving, it is sampled whole.
      {"an item too large to keep, moving", [](Scene& s, int frame) {
         s.bar->set_size({kW * 10.0f, kH * 10.0f});
         s.bar->set_offset({10.0f + 0.25f * static_cast<float>(frame), 80, 0});
       }},
      {"a device that fails", [](Scene& s, int) { s.painter.fail = true; }},
  };
  for (const Case& c : cases) {
    Scene s;
    c.change(s, 0);
    EXPECT_FALSE(s.frame()) << c.what;
    c.change(s, 1);
    EXPECT_FALSE(s.frame()) << c.what;
    EXPECT_EQ(s.pixels[0], 0xdeadbeefu) << c.what;
  }
  // A device that failed once is asked again by the next frame.
  Scene s;
  s.painter.fail = true;
  (void)s.frame();
  EXPECT_FALSE(s.frame());
  s.painter.fail = false;
  EXPECT_TRUE(s.frame());
}

TEST(RasterFrames, RastersNoFrameUsesAreLetGo) {
  Scene s;
  (void)s.frame();
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.frames.kept(), 2u);
  s.square->set_visible(false);
  for (uint64_t n = 0; n <= RasterFrames::kUnusedFrames; ++n) ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.frames.kept(), 1u) << "the hidden square's raster went, the bar's stays";
  const RasterFrames::Placement bar = RasterFrames::place(build_display_list(*s.root, kW, kH).items[0]);
  EXPECT_EQ(s.frames.kept_pixels(), uint64_t{bar.width} * bar.height);
}

TEST(RasterFrames, MovesScalesAndFadesAreSampledFromTheRastersKept) {
  struct Case {
    const char* what;
    void (*change)(Scene&);
    double coverage;    // of the square
    uint32_t centre;    // the square's alpha at its centre
  };
  const Case cases[] = {
      {"a move by a fraction of a pixel", [](Scene& s) { s.square->set_offset({40.4f, 30.7f, 0}); }, 400, 255},
      {"a turn and a move", [](Scene& s) {
         (void)s.square->set("RotationAngleInDegrees", 30.0f);
         s.square->set_offset({43.5f, 31.25f, 0});
       }, 400, 255},
      {"a little larger", [](Scene& s) { (void)s.square->set("Scale", Vec3{1.3f, 1.3f, 1}); }, 400 * 1.69, 255},
      {"a little smaller, stretched", [](Scene& s) { (void)s.square->set("Scale", Vec3{0.8f, 1.2f, 1}); }, 400 * 0.96,
       255},
      {"half faded", [](Scene& s) { s.square->set_opacity(0.5f); }, 200, 128},
      {"nearly gone", [](Scene& s) { s.square->set_opacity(0.1f); }, 40, 26},
  };
  for (const Case& c : cases) {
    Scene s;
    ASSERT_FALSE(s.planned());
    ASSERT_TRUE(s.frame());
    const size_t jobs = s.painter.jobs;
    c.change(s);
    ASSERT_TRUE(s.planned()) << c.what;
    EXPECT_EQ(s.painter.jobs, jobs) << c.what << ": the square's raster serves";
    EXPECT_EQ(s.frames.sampled(), 1u) << c.what;
    EXPECT_NEAR(s.coverage(), c.coverage + 30 * 6, c.coverage * 0.02 + 1) << c.what;
    EXPECT_NEAR(static_cast<double>(s.alpha(50, 40)), c.centre, 1) << c.what;
  }
}

// The square kept at its size, then scaled and faded in one frame put
// together: `made` is how many new rasters that frame made.
void scaled_from_kept(Scene& s, float scale, float opacity, size_t& made) {
  ASSERT_FALSE(s.planned());
  ASSERT_TRUE(s.frame());
  const size_t jobs = s.painter.jobs;
  (void)s.square->set("Scale", Vec3{scale, scale, 1});
  if (opacity < 1) s.square->set_opacity(opacity);
  ASSERT_TRUE(s.planned()) << scale << " " << opacity;
  made = s.painter.jobs - jobs;
}

TEST(KeptRasterRules, ReachADrawingScaledFarFromItsRasterGetsANewOne) {
  Scene s;
  size_t made = 0;
  ASSERT_NO_FATAL_FAILURE(scaled_from_kept(s, 3, 1, made));
  EXPECT_EQ(made, 1u) << "three times larger is drawn anew, not blown up";
  EXPECT_NEAR(s.coverage(), 9 * 400 + 30 * 6, 40);
  EXPECT_EQ(s.alpha(49, 39), 255u);
}

TEST(KeptRasterRules, NeverDeferredWhatComesToRestIsDrawnExactly) {
  Scene s;
  s.keep_running();
  ASSERT_FALSE(s.planned());
  ASSERT_TRUE(s.frame());
  // Moving by fractions of a pixel: sampled, a little soft.
  s.square->set_offset({40.5f, 30.5f, 0});
  ASSERT_TRUE(s.planned());
  EXPECT_EQ(s.frames.sampled(), 1u);
  const std::vector<uint32_t> soft = s.pixels;
  const std::vector<uint32_t> sharp = s.exact();
  EXPECT_NE(soft, sharp) << "a sampled move is not the exact drawing";
  // The next frame finds the square where it was: at rest, drawn exactly,
  // though nothing changed since the frame before.
  ASSERT_TRUE(s.planned());
  EXPECT_GT(s.last_plan.area.w, 0) << "the area of what came to rest is drawn again";
  EXPECT_EQ(s.frames.sampled(), 0u);
  EXPECT_EQ(s.pixels, sharp);
}

TEST(KeptRasterRules, NeverDeferredAStillSceneIsDrawnThroughTheCanvasOverWhatWasPutTogether) {
  Scene s;
  (void)s.square->set("RotationAngleInDegrees", 20.0f);
  ASSERT_FALSE(s.planned());
  ASSERT_TRUE(s.frame());
  // Changes set one frame after another (a beat's levels), nothing animated.
  for (float degrees : {25.0f, 31.0f}) {
    (void)s.square->set("RotationAngleInDegrees", degrees);
    ASSERT_TRUE(s.planned()) << degrees;
    EXPECT_FALSE(s.last_plan.at_rest) << degrees;
  }
  EXPECT_TRUE(s.frames.settling()) << "pixels put together wait for the frame at rest";
  const int before = s.canvas_frames;
  // Nothing animates and nothing changed: the scene is at rest.
  EXPECT_FALSE(s.planned());
  EXPECT_TRUE(s.last_plan.at_rest);
  EXPECT_EQ(s.canvas_frames, before + 1);
  const RectF a = s.last_plan.area;
  EXPECT_TRUE(a.x <= 10 && a.y <= 30 && a.right() >= 60 && a.bottom() >= 86)
      << "the whole area put together, the square's and the bar's: " << a.x << " " << a.y << " " << a.w << " " << a.h;
  EXPECT_FALSE(s.frames.settling());
  EXPECT_EQ(s.frames.kept(), 0u) << "a still scene keeps no rasters";
  // Still again: nothing to draw.
  EXPECT_FALSE(s.planned());
  EXPECT_FALSE(s.last_plan.area.w > 0);
}

// A panel's stacked layers, each larger than is kept whole, under a small
// square that moves over them, in a window larger than the scenes above.
struct Stack {
  static constexpr int kWide = 900, kHigh = 700;
  Compositor comp;
  std::shared_ptr<ContainerVisual> root = comp.create_container_visual();
  std::vector<std::shared_ptr<SpriteVisual>> layers;
  std::shared_ptr<SpriteVisual> square = comp.create_sprite_visual();
  // The scene never rests, as a drifting cover's does not.
  std::shared_ptr<CompositionPropertySet> clock = running_clock(comp);
  RasterFrames frames;
  RectPainter painter;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{kWide} * kHigh, 0);
  Planner planner;
  uint64_t last_new = 0;  // raster pixels the last frame asked for
  RectF last_area;

  explicit Stack(int count) {
    root->set_relative_size({1, 1});
    for (int n = 0; n < count; ++n) {
      auto layer = comp.create_sprite_visual();
      // Opaque and each a little inside the one below, so every one shows.
      layer->brush = comp.create_color_brush({0, 0.2f + 0.1f * static_cast<float>(n), 0, 1});
      layer->set_size({800.0f - 20 * static_cast<float>(n), 600.0f - 20 * static_cast<float>(n)});
      layer->set_offset({50.0f + 10 * static_cast<float>(n), 50.0f + 10 * static_cast<float>(n), 0});
      (void)root->children().insert_at_top(layer);
      layers.push_back(layer);
    }
    square->brush = comp.create_color_brush({1, 0, 0, 1});
    square->set_size({100, 60});
    square->set_offset({300, 300, 0});
    (void)root->children().insert_at_top(square);
  }
  // One frame as the window plans it; true when put together from rasters.
  bool planned() {
    const bool kept = planner.frame(comp, *root, kWide, kHigh, frames, painter, pixels);
    last_area = planner.plan.area;
    last_new = planner.new_pixels;
    return kept;
  }
  // The colour the stack shows at a pixel: the square over the topmost layer under it.
  uint32_t expected(int x, int y) const {
    auto inside = [&](const Visual& v) {
      const Vec3 o = v.offset();
      const Vec2 sz = v.size();
      return x >= o.x && y >= o.y && x + 1 <= o.x + sz.x && y + 1 <= o.y + sz.y;
    };
    if (inside(*square)) return premultiplied({1, 0, 0, 1}, 1);
    for (size_t n = layers.size(); n-- > 0;)
      if (inside(*layers[n])) return premultiplied({0, 0.2f + 0.1f * static_cast<float>(n), 0, 1}, 1);
    return 0;
  }
  // Pixels of the last frame's area that differ from what the stack shows.
  int wrong_in_area() const {
    int wrong = 0;
    for (int y = static_cast<int>(last_area.y); y < static_cast<int>(last_area.bottom()); ++y)
      for (int x = static_cast<int>(last_area.x); x < static_cast<int>(last_area.right()); ++x)
        if (pixels[static_cast<size_t>(y) * kWide + static_cast<size_t>(x)] != expected(x, y)) {
          ++wrong;
        }
    return wrong;
  }
};

TEST(RasterFrames, LayersAtRestUnderAMovingItemAreKeptOnlyWhereFramesDrawThem) {
  Stack s(1);
  ASSERT_FALSE(s.planned());
  const uint64_t whole = uint64_t{802} * 602;
  // Whole-pixel steps, so that the square too is exact and the frame can be
  // compared with what the stack shows.
  s.square->set_offset({301, 300, 0});
  ASSERT_TRUE(s.planned());
  EXPECT_LT(s.last_new, whole / 8) << "the panel is drawn only round the square, with the square itself";
  EXPECT_EQ(s.wrong_in_area(), 0);
  const size_t kept_here = s.frames.kept();
  s.square->set_offset({302, 300, 0});
  ASSERT_TRUE(s.planned());
  EXPECT_EQ(s.last_new, 0u) << "the part kept serves the next step";
  EXPECT_EQ(s.wrong_in_area(), 0);

  // Elsewhere on the panel, past the part kept: the panel is made whole,
  // which serves every place from then on.
  s.square->set_offset({700, 500, 0});
  ASSERT_TRUE(s.planned());
  EXPECT_GE(s.last_new, whole);
  EXPECT_EQ(s.wrong_in_area(), 0);
  s.square->set_offset({701, 500, 0});
  ASSERT_TRUE(s.planned());
  EXPECT_EQ(s.wrong_in_area(), 0);
  s.square->set_offset({302, 300, 0});
  ASSERT_TRUE(s.planned());
  s.square->set_offset({301, 300, 0});
  ASSERT_TRUE(s.planned());
  EXPECT_EQ(s.last_new, 0u);
  EXPECT_EQ(s.wrong_in_area(), 0);
  EXPECT_GT(s.frames.kept(), kept_here);

  // The panel itself moves: a part of it cannot stand for all of it, so
  // it is sampled from a raster of all of it, with no holes.
  for (float x : {50.5f, 51.25f, 52.0f}) {
    s.layers[0]->set_offset({x, 50, 0});
    ASSERT_TRUE(s.planned()) << x;
    int holes = 0;
    for (int y = 53; y < 647; ++y)
      for (int px = static_cast<int>(x) + 3; px < static_cast<int>(x) + 797; ++px)
        if (s.pixels[static_cast<size_t>(y) * Stack::kWide + static_cast<size_t>(px)] >> 24 != 255) ++holes;
    EXPECT_EQ(holes, 0) << x;
  }
}

// A rounded card in one colour over the rest of `parent`: its geometry.
auto add_card(Compositor& comp, ContainerVisual& parent) {
  auto card = comp.create_shape_visual();
  auto g = comp.create_rounded_rectangle_geometry();
  auto shape = comp.create_sprite_shape(g);
  shape->fill_brush = comp.create_color_brush({0.1f, 0.6f, 0.3f, 1});
  card->shapes.push_back(shape);
  card->set_relative_size({1, 1});
  (void)parent.children().insert_at_top(card);
  return g;
}

// A card over a stack's layer, large enough that the part of the layer it
// damages is not kept whole; the function it gives grows it by n pixels.
auto card_over_layer(Stack& s) {
  auto g = add_card(s.comp, *s.root);
  (void)g->set("Offset", Vec2{100, 100});
  (void)g->set("CornerRadius", Vec2{6, 6});
  return [g](int n) {
    (void)g->set("Size", Vec2{300.0f + static_cast<float>(n), 280.0f + static_cast<float>(n)});
  };
}

// A card that changes its size every frame (the pill as a panel grows) is
// stretched from one small kept raster of its corners, and looks as if it
// were drawn at that size.
TEST(KeptRasterRules, CardThatGrowsIsStretchedFromItsKeptCorners) {
  struct Case {
    const char* what;
    float radius, radius_after;  // its corners before and after it grew
    size_t rasters;              // made while it grows: one, or one each 1.2 times larger corners
    double mean;                 // the largest mean difference from the exact drawing, in levels
  };
  const Case cases[] = {
      {"a rectangle, by fractions of a pixel", 0, 0, 1, 0.6},
      {"a rounded card", 7, 7, 1, 1.5},
      {"its corners springing a little larger", 7, 7.8f, 1, 3.0},
      {"corners twice as large", 7, 14, 3, 3.0},
  };
  for (const Case& c : cases) {
    Scene s;
    s.keep_running();
    auto g = add_card(s.comp, *s.group);
    auto size = [&](float w, float h, float radius) {
      (void)g->set("Offset", Vec2{12.25f, 8.5f});
      (void)g->set("Size", Vec2{w, h});
      (void)g->set("CornerRadius", Vec2{radius, radius});
    };
    size(30, 18, c.radius);
    ASSERT_FALSE(s.planned()) << c.what;
    ASSERT_TRUE(s.frame()) << c.what;
    const size_t jobs = s.painter.jobs;
    for (int n = 1; n <= 12; ++n) {
      const float grown = static_cast<float>(n) * 5.37f;
      size(30 + grown, 18 + grown * 0.6f, c.radius + (c.radius_after - c.radius) * static_cast<float>(n) / 12);
      ASSERT_TRUE(s.planned()) << c.what << ": frame " << n;
    }
    EXPECT_EQ(s.painter.jobs, jobs + c.rasters) << c.what << ": its corners are kept";
    const std::vector<uint32_t> exact = s.exact();
    double sum = 0, cover = 0, exact_cover = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
      for (int shift = 0; shift < 32; shift += 8)
        sum += std::abs(static_cast<int>((s.pixels[i] >> shift) & 255) - static_cast<int>((exact[i] >> shift) & 255));
      cover += s.pixels[i] >> 24;
      exact_cover += exact[i] >> 24;
    }
    // Over the card's own pixels, not the window's.
    const double card_pixels = (30 + 12 * 5.37) * (18 + 12 * 5.37 * 0.6);
    EXPECT_LT(sum / 4 / card_pixels, c.mean) << c.what;
    EXPECT_NEAR(cover / exact_cover, 1.0, 0.005) << c.what;
  }
}

// A painted surface whose drawing changed in one place keeps its raster
// under the new drawing: carried over, repainted again and again, it is
// still one raster's pixels, so the kept rasters never reach their cap for
// pixels they do not hold.
TEST(RasterFrames, ARasterCarriedOverToItsRepaintIsCountedOnce) {
  Compositor comp;
  FixedTypesetter text;
  auto root = comp.create_container_visual();
  root->set_relative_size({1, 1});
  auto surface = comp.create_drawing_surface(300, 40);
  auto sprite = comp.create_sprite_visual();
  sprite->brush = comp.create_surface_brush(surface);
  sprite->set_size({300, 40});
  sprite->set_offset({10, 10, 0});
  (void)root->children().insert_at_top(sprite);
  auto paint = [&](int marks) {
    PictureRecorder rec(text);
    rec.fill_rect({0, 0, 300, 40}, Rgba{0.1f, 0.1f, 0.1f, 1});
    for (int i = 0; i < marks; ++i) rec.fill_rect({4.0f + 12.0f * static_cast<float>(i), 10, 8, 20}, Rgba{1, 1, 1, 1});
    surface->set_picture(rec.finish(), 1);
  };
  auto painter = [](const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
    blocks.clear();
    for (const RasterJob& j : jobs) blocks.push_back({j.width, j.height, std::vector<uint32_t>(size_t{j.width} * j.height, 0xff808080u)});
    return true;
  };
  RasterFrames frames;
  std::vector<uint32_t> pixels(size_t{400} * 100, 0);
  auto draw = [&](const DisplayList& list) {
    return frames.draw(list, {0, 0, 400, 100}, {}, pixels.data(), 400, painter);
  };
  paint(1);
  DisplayList last = build_display_list(*root, 400, 100);
  (void)draw(last);
  ASSERT_TRUE(draw(last)) << "at rest its exact raster is made";
  ASSERT_EQ(frames.kept(), 1u);
  const uint64_t one = frames.kept_pixels();
  const RasterFrames::Placement placed = RasterFrames::place(last.items[0]);
  ASSERT_EQ(one, uint64_t{placed.width} * placed.height);
  for (int marks = 2; marks < 20; ++marks) {
    paint(marks);
    DisplayList next = build_display_list(*root, 400, 100);
    const DisplayChanges changes = display_changes(last, next, false);
    ASSERT_EQ(changes.repaints.size(), 1u);
    frames.repainted(next, changes.repaints, marks);
    EXPECT_EQ(frames.kept(), 1u);
    EXPECT_EQ(frames.kept_pixels(), one) << "after " << marks - 1 << " repaints";
    (void)draw(next);
    last = std::move(next);
  }
}

// The rules of each item's choice (RasterFrames::Rules), a test for each
// row named for it; the trim's row is KeptFrames.TheDialsDrawOnComesFromRastersOfItsWholeStrokes.

TEST(KeptRasterRules, ReachEndsAtOneAndAHalfTimesTheScaleARasterWasDrawnAt) {
  struct Case {
    float scale;
    bool served;  // by the raster drawn at scale 1, or a halved copy of it
  };
  // Smaller than reach, the raster is halved on the CPU: no new one.
  for (const Case& c : {Case{1.45f, true}, Case{0.7f, true}, Case{1.6f, false}, Case{0.6f, true}, Case{0.3f, true}}) {
    Scene s;
    size_t made = 0;
    ASSERT_NO_FATAL_FAILURE(scaled_from_kept(s, c.scale, 1, made));
    EXPECT_EQ(made, c.served ? 0u : 1u) << c.scale;
    EXPECT_EQ(s.frames.sampled(), 1u) << c.scale;
  }
}

TEST(KeptRasterRules, FaintReachSamplesAFadingItemFromARasterFurtherOffItsScale) {
  struct Case {
    const char* what;
    float scale, opacity;
    bool served;  // by the raster drawn at scale 1
  };
  const Case cases[] = {
      {"twice as large, half faded", 2.0f, 0.5f, true},
      {"twice as large, nearly gone", 2.4f, 0.1f, true},
      {"twice as large, hardly faded", 2.0f, 0.7f, false},
      {"past the faint reach", 2.7f, 0.3f, false},
  };
  for (const Case& c : cases) {
    Scene s;
    size_t made = 0;
    ASSERT_NO_FATAL_FAILURE(scaled_from_kept(s, c.scale, c.opacity, made)) << c.what;
    EXPECT_EQ(made, c.served ? 0u : 1u) << c.what;
    EXPECT_NEAR(static_cast<double>(s.alpha(50, 40)), 255 * c.opacity, 1) << c.what;
  }
}

TEST(KeptRasterRules, AheadARasterOfAGrowingItemIsDrawnLargerThanItIs) {
  // Three times larger, past every raster kept of it: drawn 1.4 times
  // larger still (84 pixels and its margin, not 60).
  Scene s;
  size_t made = 0;
  ASSERT_NO_FATAL_FAILURE(scaled_from_kept(s, 3, 1, made));
  EXPECT_EQ(made, 1u);
  const size_t jobs = s.painter.jobs;
  EXPECT_GE(s.planner.new_pixels, uint64_t{84} * 84);
  EXPECT_LE(s.planner.new_pixels, uint64_t{88} * 88);
  // So the raster serves the growth on to 5.5 times: within reach of 4.2.
  (void)s.square->set("Scale", Vec3{5.5f, 5.5f, 1});
  ASSERT_TRUE(s.planned());
  EXPECT_EQ(s.painter.jobs, jobs) << "the raster drawn ahead serves";
  EXPECT_EQ(s.alpha(50, 40), 255u);

  // One that would be larger than is kept whole once drawn ahead is drawn
  // at its size.
  Scene large;
  ASSERT_NO_FATAL_FAILURE(scaled_from_kept(large, 10, 1, made));
  EXPECT_GE(large.planner.new_pixels, uint64_t{200} * 200);
  EXPECT_LE(large.planner.new_pixels, uint64_t{204} * 204);
}

TEST(KeptRasterRules, BudgetAFrameMakesAtMost48NewRastersAndTheNextFindsThem) {
  Scene s;
  for (int n = 0; n < 50; ++n) {
    auto sprite = s.comp.create_sprite_visual();
    sprite->brush = s.comp.create_color_brush({0, 0.5f, 1, 1});
    // Each of its own size: a look of its own.
    sprite->set_size({2.0f + static_cast<float>(n), 3});
    sprite->set_offset({static_cast<float>(n % 5) * 4, static_cast<float>(n % 10) * 5, 0});
    (void)s.group->children().insert_at_top(sprite);
  }
  EXPECT_FALSE(s.frame()) << "nothing was seen before the first frame";
  EXPECT_FALSE(s.frame()) << "52 rasters wanted, 48 may be made";
  EXPECT_EQ(s.painter.calls, 1u) << "what the frame asked for is made all the same";
  EXPECT_EQ(s.painter.jobs, RasterFrames::Rules::kNewPerFrame);
  ASSERT_TRUE(s.frame()) << "the next frame finds them and makes the rest";
  EXPECT_EQ(s.painter.jobs, 52u);
}

TEST(KeptRasterRules, DeferredALargeLayerThatStopsWhileACardGrowsWaitsForTheMotionToEnd) {
  struct Case {
    const char* what;
    int growing;  // frames the card grows on after the layer stops
  };
  for (const Case& c : {Case{"the card stops", 4}, Case{"the card grows on", 70}}) {
    Stack s(1);
    const auto grow = card_over_layer(s);
    grow(0);
    ASSERT_FALSE(s.planned()) << c.what;
    // The layer moves: sampled from a raster of all of it.
    s.layers[0]->set_offset({50.5f, 50, 0});
    ASSERT_TRUE(s.planned()) << c.what;
    ASSERT_EQ(s.frames.sampled(), 1u) << c.what;
    // It stops while the card grows: it keeps the pixels it was sampled
    // with (the card is sampled beside it), and no frame makes it exact
    // meanwhile.
    const uint64_t whole = uint64_t{802} * 602;
    int waited = 0;
    for (int n = 1; n <= c.growing; ++n) {
      grow(n);
      ASSERT_TRUE(s.planned()) << c.what << ": frame " << n;
      if (s.frames.sampled() < 2) {
        EXPECT_LT(s.last_new, whole) << c.what << ": made exact only in the part the frame draws";
        break;
      }
      ++waited;
      EXPECT_LT(s.last_new, whole / 8) << c.what << ": frame " << n;
    }
    if (c.growing < static_cast<int>(RasterFrames::Rules::kWaitFrames)) {
      EXPECT_EQ(waited, c.growing) << c.what << ": it waits while the card grows";
      // The card stops: the next frame, which draws only round the square,
      // draws the layer exactly there; elsewhere it waits for the frame at
      // rest (DeferredALargeLayerMadeExactInPartIsDrawnExactlyAllOver).
      s.square->set_offset({301, 300, 0});
      ASSERT_TRUE(s.planned()) << c.what;
      EXPECT_EQ(s.frames.sampled(), 1u) << c.what << ": waiting elsewhere";
    } else {
      EXPECT_EQ(waited, static_cast<int>(RasterFrames::Rules::kWaitFrames))
          << c.what << ": past the frames it may wait it is drawn exactly";
      EXPECT_EQ(s.frames.sampled(), 1u) << c.what << ": the card alone is sampled";
    }
  }
}

// A large drawing that stopped while a card still grew keeps the pixels it
// was last sampled with only while that growth lasts: once the card is at
// its size, the next frame draws it exactly, though something beside it
// (the corner's dial) moves for ever.
TEST(KeptRasterRules, DeferredALargeDrawingWaitingForAGrowingCardIsDrawnExactlyOnceTheCardStops) {
  Stack s(0);
  auto disc = s.comp.create_shape_visual();
  auto ellipse = s.comp.create_ellipse_geometry();
  (void)ellipse->set("Center", Vec2{220, 160});
  (void)ellipse->set("Radius", Vec2{220, 160});
  auto fill = s.comp.create_sprite_shape(ellipse);
  fill->fill_brush = s.comp.create_color_brush({0.2f, 0.4f, 0.9f, 1});
  disc->shapes.push_back(fill);
  disc->set_size({440, 320});
  disc->set_offset({200, 40, 0});
  (void)s.root->children().insert_at_bottom(disc);
  auto rounded = add_card(s.comp, *s.root);
  auto size = [&](float w) {
    (void)rounded->set("Offset", Vec2{20.5f, 400});
    (void)rounded->set("Size", Vec2{w, 80});
    (void)rounded->set("CornerRadius", Vec2{12, 12});
  };
  size(100);
  float step = 0;
  // The square beside them moves by fractions of a pixel every frame.
  auto frame = [&] {
    step += 1;
    s.square->set_offset({700 + 0.37f * step, 560, 0});
    return s.planned();
  };
  (void)frame();
  (void)frame();
  // The drawing slides in, sampled; then stops while the card grows.
  for (float x : {200.5f, 201.25f, 202.0f}) {
    disc->set_offset({x, 40, 0});
    size(100 + 30 * (x - 200));
    ASSERT_TRUE(frame()) << x;
  }
  for (int n = 1; n <= 4; ++n) {
    size(160 + 7.3f * static_cast<float>(n));
    ASSERT_TRUE(frame()) << n;
  }
  EXPECT_GE(s.frames.sampled(), 2u) << "the square, and the drawing waiting for the card";
  // The card at its size: the drawing is drawn exactly in the next frame or
  // the one after, well before a wait for motion that never ends runs out.
  for (int n = 0; n < 2; ++n) (void)frame();
  EXPECT_EQ(s.frames.sampled(), 1u) << "only the moving square is sampled";
}

// A large card that holds still for a frame or more while it grows (a
// pill's spring given a new size starts where the pill stands) is drawn
// from a small raster of its corners with its edges where the card's lie
// in their pixels: as exactly as a raster of all of it, which no frame
// makes.
TEST(KeptRasterRules, CardALargeCardHeldStillAsItGrowsIsDrawnExactlyFromItsCorners) {
  struct Case {
    const char* what;
    float x, y;  // its top-left corner, in pixels
    int still;   // frames it holds still
  };
  const Case cases[] = {
      {"on whole pixels", 100, 100, 1},
      {"a fraction into its pixels", 100.25f, 99.6f, 1},
      {"three frames still", 100.7f, 99.35f, 3},
  };
  for (const Case& c : cases) {
    Stack s(0);
    auto g = add_card(s.comp, *s.root);
    (void)g->set("Offset", Vec2{c.x, c.y});
    (void)g->set("CornerRadius", Vec2{14, 14});
    float h = 260;
    auto size = [&](float to) {
      h = to;
      (void)g->set("Size", Vec2{320, h});
    };
    size(260);
    (void)s.planned();
    (void)s.planned();
    const uint64_t whole = uint64_t{324} * 400;  // well past the size kept whole
    for (int round = 0; round < 2; ++round) {
      for (int n = 0; n < 6; ++n) {
        size(h + 3.37f);
        ASSERT_TRUE(s.planned()) << c.what << ": growing";
      }
      for (int n = 0; n < c.still; ++n) {
        // Drawn again where it was last stretched; after that, nothing.
        const bool kept = s.planned();
        ASSERT_TRUE(kept || (n > 0 && !(s.planner.plan.area.w > 0))) << c.what << ": still, frame " << n;
        EXPECT_LT(s.last_new, whole / 16) << c.what << ": no raster of all of it, frame " << n;
        EXPECT_EQ(s.frames.sampled(), 0u) << c.what << ": drawn exactly";
        const std::vector<uint32_t> exact = exact_frame(*s.root, Stack::kWide, Stack::kHigh);
        int off = 0, largest = 0;
        for (size_t i = 0; i < exact.size(); ++i)
          for (int shift = 0; shift < 32; shift += 8) {
            const int d = std::abs(static_cast<int>((s.pixels[i] >> shift) & 255) -
                                   static_cast<int>((exact[i] >> shift) & 255));
            off += d > 0;
            largest = std::max(largest, d);
          }
        // The stand-in device covers a rounded corner's pixel by 8 x 8
        // samples: at a fraction of a pixel, rounding may move one of them
        // (4 levels) in a few corner pixels, and nothing else.
        EXPECT_LE(largest, 4) << c.what;
        EXPECT_LE(off, 4 * 16) << c.what << ": channels off";
      }
    }
  }
}

// The card at rest draws a card from its corners' raster only where that
// raster gives the card's own pixels: at full opacity (its texels are
// copied as they are) and with corners on the sixteenths of a pixel the
// raster is drawn at, within 1/512 of a pixel; and only where that raster
// is smaller than the exact one (a disc is all corners). Any other card at
// rest is drawn from an exact raster of all of it.
TEST(KeptRasterRules, CardAtRestIsDrawnFromItsCornersOnlyWhereTheyGiveItsOwnPixelsForLess) {
  struct Case {
    const char* what;
    float width, height;  // where it comes to rest, grown by 3.37 px six times (a disc: both)
    float radius;         // a disc: half its size
    float opacity;
    bool from_corners;
    uint64_t whole;  // the pixels of an exact raster of all of it
  };
  const Case cases[] = {
      {"corners on a sixteenth of a pixel", 320, 280.22f, 14, 1, true, 324 * 284},
      {"corners within the slack of one", 320, 280.22f, 14 + 1.0f / 1024, 1, true, 324 * 284},
      {"corners past the slack", 320, 280.22f, 14 + 1.0f / 128, 1, false, 324 * 284},
      {"at half opacity", 320, 280.22f, 14, 0.5f, false, 324 * 284},
      {"a disc, all corners", 0, 40, 0, 1, false, 43 * 43},
  };
  for (const Case& c : cases) {
    Stack s(0);
    auto card = s.comp.create_shape_visual();
    auto g = s.comp.create_rounded_rectangle_geometry();
    auto shape = s.comp.create_sprite_shape(g);
    shape->fill_brush = s.comp.create_color_brush({0.1f, 0.6f, 0.3f, 1});
    card->shapes.push_back(shape);
    card->set_relative_size({1, 1});
    card->set_opacity(c.opacity);
    (void)s.root->children().insert_at_top(card);
    (void)g->set("Offset", Vec2{100.25f, 99.6f});
    const bool disc = c.width == 0;
    auto size = [&](float h) {
      (void)g->set("Size", Vec2{disc ? h : c.width, h});
      const float r = disc ? h / 2 : c.radius;
      (void)g->set("CornerRadius", Vec2{r, r});
    };
    float h = c.height - 6 * 3.37f;
    size(h);
    (void)s.planned();
    (void)s.planned();
    for (int n = 0; n < 6; ++n) {
      size(h += 3.37f);
      ASSERT_TRUE(s.planned()) << c.what << ": growing";
    }
    ASSERT_TRUE(s.planned()) << c.what << ": held still";
    if (c.from_corners) {
      EXPECT_LT(s.last_new, c.whole / 16) << c.what;
    } else {
      EXPECT_GT(s.last_new, c.whole / 2) << c.what;
      EXPECT_LE(s.last_new, c.whole) << c.what << ": no raster of its corners besides";
    }
    EXPECT_EQ(s.frames.sampled(), 0u) << c.what << ": drawn exactly";
    // Round the card (what lies beyond it was drawn by the canvas, which
    // draws nothing here).
    const std::vector<uint32_t> exact = exact_frame(*s.root, Stack::kWide, Stack::kHigh);
    int largest = 0;
    for (int y = 96; y < 104 + static_cast<int>(c.height); ++y)
      for (int x = 96; x < 104 + static_cast<int>(disc ? c.height : c.width); ++x)
        for (int shift = 0; shift < 32; shift += 8) {
          const size_t i = static_cast<size_t>(y) * Stack::kWide + static_cast<size_t>(x);
          largest = std::max(largest, std::abs(static_cast<int>((s.pixels[i] >> shift) & 255) -
                                               static_cast<int>((exact[i] >> shift) & 255)));
        }
    // As in the case above, one of a corner pixel's 8 x 8 samples may
    // round either way (4 levels), and a corner within the slack of its
    // raster's samples between that raster's pixels by a level more.
    EXPECT_LE(largest, 5) << c.what;
  }
}

// A large card that comes to rest while another card still grows (a
// panel at its size while a chip beside it springs, or its own outer
// shadow a frame behind it) waits with the pixels it was stretched to, as
// any large item that stops then does: no raster of its corners either,
// which at large corners is thousands of pixels for a frame that needs
// none. Once nothing grows it is drawn exactly, from its corners as a card
// that waited no frame is: an exact raster of all of it is hundreds of
// thousands of pixels the device draws for that one frame (a growing
// answer's panel stalled a fifth of a second on it under Wine).
TEST(KeptRasterRules, CardAtRestALargeCardThatStopsWhileAnotherGrowsWaits) {
  Stack s(0);
  auto placed_card = [&](Vec2 offset, Vec2 size, float radius) {
    auto g = add_card(s.comp, *s.root);
    (void)g->set("Offset", offset);
    (void)g->set("CornerRadius", Vec2{radius, radius});
    (void)g->set("Size", size);
    return g;
  };
  float h = 260, chip = 20;
  auto panel = placed_card({100.25f, 99.6f}, {320, h}, 40);
  auto beside = placed_card({500.5f, 120.3f}, {60, chip}, 6);
  (void)s.planned();
  (void)s.planned();
  for (int n = 0; n < 6; ++n) {
    (void)panel->set("Size", Vec2{320, h += 3.37f});
    (void)beside->set("Size", Vec2{60, chip += 1.13f});
    ASSERT_TRUE(s.planned()) << "both growing";
  }
  // The panel holds still; the chip grows on.
  for (int n = 0; n < 3; ++n) {
    (void)beside->set("Size", Vec2{60, chip += 1.13f});
    ASSERT_TRUE(s.planned()) << "the chip growing, frame " << n;
    EXPECT_LT(s.last_new, uint64_t{64} * 64) << "the panel waits, frame " << n;
    EXPECT_EQ(s.frames.sampled(), 2u) << "the chip stretched, the panel waiting, frame " << n;
  }
  // Nothing grows: within a few frames both are drawn exactly, the panel
  // from its corners.
  const uint64_t whole = uint64_t{324} * 284;
  for (int n = 0; n < 4 && s.frames.sampled() > 0; ++n) {
    (void)s.planned();
    // Its corners' raster at these corners is 89 x 89.
    EXPECT_LT(s.last_new, whole / 10) << "no raster of all of the panel, frame " << n;
  }
  EXPECT_EQ(s.frames.sampled(), 0u);
}

// A large layer that waited for a growing card, made exact after the
// growth only where a frame drew (round something small moving over it),
// shows its sampled pixels elsewhere until a frame draws all of it: the
// frame at rest, or, in a scene kept from rest by nothing but a caret's
// blink, the first frame that finds only a step ahead. Else the rest would
// keep its soft pixels until something drew over them (the first letters
// of a panel's line, soft beside the crisp rest of it).
TEST(KeptRasterRules, DeferredALargeLayerMadeExactInPartIsDrawnExactlyAllOver) {
  Stack s(1);
  double now = 0;
  s.comp.set_clock([&now] { return now; });
  s.clock = running_clock(s.comp);  // on this clock
  // A frame as the window shows it: one the rasters cannot put together
  // is drawn exactly, as the canvas draws it.
  auto frame = [&] {
    now += 1.0 / 60;
    const bool kept = s.planned();
    if (!kept)
      for (int y = static_cast<int>(s.last_area.y); y < static_cast<int>(s.last_area.bottom()); ++y)
        for (int x = static_cast<int>(s.last_area.x); x < static_cast<int>(s.last_area.right()); ++x)
          s.pixels[static_cast<size_t>(y) * Stack::kWide + static_cast<size_t>(x)] = s.expected(x, y);
    return kept;
  };
  s.square->set_offset({600, 450, 0});
  const auto grow = card_over_layer(s);
  grow(0);
  ASSERT_FALSE(frame());
  // The layer zooms in, as a panel's content does, and comes to its size
  // while the card grows: it waits with the pixels it was sampled with.
  (void)s.layers[0]->set("Scale", Vec3{0.9f, 0.9f, 1});
  ASSERT_TRUE(frame());
  (void)s.layers[0]->set("Scale", Vec3{0.97f, 0.97f, 1});
  ASSERT_TRUE(frame());
  (void)s.layers[0]->set("Scale", Vec3{1, 1, 1});
  for (int n = 1; n <= 4; ++n) {
    grow(n);
    ASSERT_TRUE(frame()) << "frame " << n;
  }
  ASSERT_EQ(s.frames.sampled(), 2u) << "the card, and the layer waiting for it";
  // The card is at its size; the square moves over the layer far from its
  // left edge, and the clock runs on: exact round the square, waiting
  // elsewhere.
  for (int n = 1; n <= 3; ++n) {
    s.square->set_offset({600.0f + static_cast<float>(n), 450, 0});
    (void)frame();
  }
  EXPECT_EQ(s.frames.sampled(), 1u) << "the layer still waits";
  auto soft = [&] {
    int wrong = 0;
    for (int y = 60; y < 640; ++y)
      for (int x = 48; x < 56; ++x)
        if (s.pixels[static_cast<size_t>(y) * Stack::kWide + static_cast<size_t>(x)] != s.expected(x, y)) ++wrong;
    return wrong;
  };
  ASSERT_GT(soft(), 0) << "the layer's left edge still shows its sampled pixels";
  // Only a caret blinks now: the next frame draws the layer exactly all over.
  s.clock->stop_animation("T");
  auto caret = s.comp.create_sprite_visual();
  caret->brush = s.comp.create_color_brush({1, 1, 1, 1});
  caret->set_size({2, 18});
  caret->set_offset({500, 200, 0});
  auto blink = s.comp.create_key_frame_animation(1);
  (void)blink->insert_key_frame(0, 1.0f);
  (void)blink->insert_key_frame(0.5f, 0.0f, Easing::step());
  (void)blink->insert_key_frame(1.0f, 1.0f, Easing::step());
  blink->set_duration_ticks(10'600'000);
  blink->set_forever(true);
  (void)s.root->children().insert_at_top(caret);
  (void)caret->start_animation("Opacity", blink);
  (void)frame();
  now += 0.6;  // the caret's step
  (void)frame();
  EXPECT_EQ(s.frames.sampled(), 0u);
  EXPECT_EQ(soft(), 0) << "the layer's left edge is drawn exactly";
}

}  // namespace
}  // namespace velka
