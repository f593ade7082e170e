#include "comp/raster_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velka {
namespace {

uint32_t premultiplied(const Rgba& c, float cover) {
  const float a = c.a * cover;
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return byte(c.b * a) | byte(c.g * a) << 8 | byte(c.r * a) << 16 | byte(a) << 24;
}

// Stands in for the graphics device: paints solid rectangles (the sprites
// and clips of these scenes) exactly, each pixel by how much of it they
// cover, and counts what it was asked for.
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
      // Drawn in its own axes, a rectangle stays one.
      EXPECT_NEAR(item.transform.m12, 0, 1e-4);
      EXPECT_NEAR(item.transform.m21, 0, 1e-4);
      const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
      PixelBlock block;
      block.width = job.width;
      block.height = job.height;
      block.pixels.assign(size_t{job.width} * job.height, 0);
      for (uint32_t y = 0; y < job.height; ++y)
        for (uint32_t x = 0; x < job.width; ++x) {
          const float cx = std::max(0.0f, std::min(x1, x + 1.0f) - std::max(x0, static_cast<float>(x)));
          const float cy = std::max(0.0f, std::min(y1, y + 1.0f) - std::max(y0, static_cast<float>(y)));
          block.pixels[size_t{y} * job.width + x] = premultiplied(item.brush.colour, cx * cy);
        }
      blocks.push_back(std::move(block));
    }
    return true;
  }
};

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

  // Grown: a shape not seen before goes through the canvas, once.
  s.square->set_size({24, 24});
  EXPECT_FALSE(s.frame());
  EXPECT_EQ(s.painter.jobs, 2u);
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.painter.jobs, 3u) << "only the grown square is drawn anew";
  EXPECT_NEAR(s.coverage(), 24 * 24 + 30 * 6, 0.5);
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
    void (*change)(Scene&);
  };
  const Case cases[] = {
      {"an item too large to keep", [](Scene& s) { s.bar->set_size({kW * 4.0f, kH * 4.0f}); }},
      {"a device that fails", [](Scene& s) { s.painter.fail = true; }},
  };
  for (const Case& c : cases) {
    Scene s;
    c.change(s);
    EXPECT_FALSE(s.frame()) << c.what;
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

}  // namespace
}  // namespace velka
