// Frames put together from kept rasters against the same frames drawn
// through Direct2D, on the turning colour ring (under Wine in the suite).

#include "comp/raster_win.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "comp/ring.h"
#include "comp/shape_slots.h"
#include "comp/window_target_win.h"

namespace velka {
namespace {

constexpr uint32_t kSide = 120;

class RasterOnDevice : public testing::Test {
 protected:
  void SetUp() override {
    auto g = create_gfx();
    ASSERT_TRUE(g.has_value()) << g.error().text();
    gfx = std::make_shared<Gfx>(std::move(*g));
    auto d = create_device_context(*gfx);
    ASSERT_TRUE(d.has_value()) << d.error().text();
    dc = std::move(*d);
    dc->SetDpi(96, 96);
    auto s = comp_init(comp_scene_typesetter(gfx), 1.5f);
    ASSERT_TRUE(s.has_value()) << s.error().message;
    scene = std::move(*s);
    scene.compositor->set_clock([this] { return now; });
    rasterizer = std::make_unique<D2dRasterizer>(*gfx, dc.Get(), &layers);
    // A collapsed corner disc, as the island shows it.
    const RectF disc{20, 20, 40, 40};
    scene.instant = true;
    (void)comp_set_rounded_rect(scene, std::nullopt, disc, disc.w / 2, {}, 0);
    scene.instant = false;
    RingSpec spec;
    spec.stops = {Rgba{0.9f, 0.2f, 0.3f, 1}, Rgba{0.2f, 0.8f, 0.4f, 1}, Rgba{0.3f, 0.4f, 1, 1}};
    spec.centre_key = "centre";
    spec.rect = disc;
    spec.animations_allowed = true;
    ASSERT_TRUE(comp_build_ring(scene, spec, {nullptr, paint_centre}));
  }
  static void paint_centre(void*, Canvas& c) { c.fill_ellipse({10, 10}, 4, 4, Rgba{1, 1, 1, 1}); }

  DisplayList frame_at(double t) {
    now = t;
    scene.compositor->tick();
    return build_display_list(*scene.root, kSide, kSide);
  }
  // The frame drawn whole through Direct2D and read back.
  std::vector<uint32_t> through_device(const DisplayList& list) {
    std::vector<uint32_t> out(size_t{kSide} * kSide, 0);
    ReadableTarget bitmaps;
    auto made = bitmaps.make(dc.Get(), kSide, kSide);
    EXPECT_TRUE(made) << made.error().text();
    if (!made) return out;
    dc->SetTarget(bitmaps.target());
    dc->BeginDraw();
    {
      D2dCanvas canvas(*gfx, dc.Get(), &layers);
      draw_display_list(list, canvas, {0, 0, kSide, kSide});
    }
    EXPECT_HRESULT_SUCCEEDED(dc->EndDraw());
    dc->SetTarget(nullptr);
    auto read = bitmaps.read({0, 0, kSide, kSide}, [&](const uint8_t* bits, uint32_t pitch) {
      for (uint32_t y = 0; y < kSide; ++y) std::memcpy(&out[size_t{y} * kSide], bits + size_t{y} * pitch, kSide * 4);
    });
    EXPECT_TRUE(read) << read.error().text();
    return out;
  }
  bool composed(const DisplayList& list, std::vector<uint32_t>& pixels) {
    pixels.assign(size_t{kSide} * kSide, 0);
    return frames.draw(list, {0, 0, kSide, kSide}, {}, pixels.data(), kSide,
                       [this](const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
                         new_rasters += jobs.size();
                         return (*rasterizer)(jobs, blocks);
                       });
  }

  double now = 10;
  std::shared_ptr<Gfx> gfx;
  ComPtr<ID2D1DeviceContext> dc;
  D2dLayerTargets layers;
  IslandScene scene;
  std::unique_ptr<D2dRasterizer> rasterizer;
  RasterFrames frames;
  size_t new_rasters = 0;
};

struct Difference {
  double mean = 0;      // per channel, over pixels either draws into
  double coverage = 0;  // the kept frame's total alpha over the device's
};

Difference compare(const std::vector<uint32_t>& kept, const std::vector<uint32_t>& device) {
  double sum = 0, alpha_kept = 0, alpha_device = 0;
  size_t n = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i] && !device[i]) continue;
    ++n;
    for (int shift = 0; shift < 32; shift += 8)
      sum += std::abs(static_cast<int>((kept[i] >> shift) & 255) - static_cast<int>((device[i] >> shift) & 255));
    alpha_kept += kept[i] >> 24;
    alpha_device += device[i] >> 24;
  }
  return {n ? sum / (4.0 * static_cast<double>(n)) : 0, alpha_device > 0 ? alpha_kept / alpha_device : 0};
}

TEST_F(RasterOnDevice, TheTurningRingPutTogetherFromKeptRastersLooksAsDrawnThroughTheDevice) {
  std::vector<uint32_t> pixels;
  (void)composed(frame_at(12), pixels);  // the entrance is over: the ring only turns from here
  ASSERT_TRUE(composed(frame_at(12.4), pixels)) << "a frame that only turned what the last one drew";
  const size_t made = new_rasters;
  EXPECT_GT(made, 0u);
  for (double t : {12.9, 13.7, 15.1}) {
    const DisplayList list = frame_at(t);
    ASSERT_TRUE(composed(list, pixels)) << t;
    const Difference d = compare(pixels, through_device(list));
    EXPECT_LT(d.mean, 6.0) << "at " << t << " s";
    EXPECT_NEAR(d.coverage, 1.0, 0.04) << "at " << t << " s";
  }
  EXPECT_EQ(new_rasters, made) << "later angles use the rasters already kept";
}

}  // namespace
}  // namespace velka
