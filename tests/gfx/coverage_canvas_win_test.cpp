// Text drawn on the CPU from DirectWrite's glyph coverage against the same
// drawing through the real Direct2D device (under Wine in the suite, where
// the device's text is that coverage).

#include "gfx/coverage_canvas_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/glyph_coverage_win.h"
#include "support/gfx_suite_win.h"

namespace velka {
namespace {

class Coverage : public GfxSuite {
 protected:
  void SetUp() override {
    if (!device_text_is_glyph_coverage()) GTEST_SKIP() << "the device's text is not DirectWrite's coverage here";
  }
  // The painter's pixels drawn on the CPU (premultiplied BGRA bytes, as the
  // device's read back), and whether it could draw them all.
  std::pair<Pixels, bool> on_cpu(uint32_t w, uint32_t h, const std::function<void(Canvas&)>& paint,
                                 int32_t left = 0, int32_t top = 0) {
    std::vector<uint32_t> block(size_t{w} * h, 0);
    bool drawn = false;
    {
      CoverageCanvas c(*gfx_, block.data(), w, h, left, top);
      paint(c);
      drawn = !c.failed();
    }
    Pixels px;
    px.width = w;
    px.height = h;
    px.bgra.resize(block.size() * 4);
    std::memcpy(px.bgra.data(), block.data(), px.bgra.size());
    return {std::move(px), drawn};
  }
  // Pixels that differ, and the largest difference of a channel.
  static std::pair<int, int> differ(const Pixels& a, const Pixels& b) {
    int n = 0, most = 0;
    for (size_t i = 0; i + 3 < a.bgra.size() && i + 3 < b.bgra.size(); i += 4) {
      int d = 0;
      for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int{a.bgra[i + k]} - int{b.bgra[i + k]}));
      n += d > 0;
      most = std::max(most, d);
    }
    return {n, most};
  }
  static int lit(const Pixels& px) {
    int n = 0;
    for (size_t i = 3; i < px.bgra.size(); i += 4) n += px.bgra[i] > 0;
    return n;
  }
  // The painter drawn by the device and on the CPU: the CPU draws it all,
  // pixel for pixel the device's, and the device lights more than
  // `min_lit` pixels. The device's pixels go to `device` when asked for.
  void expect_as_device(uint32_t w, uint32_t h, const std::function<void(Canvas&)>& paint, int min_lit,
                        Pixels* device = nullptr) {
    Pixels drawn_by_device = render(w, h, paint);
    auto [cpu, drawn] = on_cpu(w, h, paint);
    ASSERT_TRUE(drawn);
    EXPECT_GT(lit(drawn_by_device), min_lit);
    const auto [n, most] = differ(drawn_by_device, cpu);
    EXPECT_EQ(n, 0) << "largest difference " << most;
    if (device) *device = std::move(drawn_by_device);
  }
  TextLayoutPtr layout(Canvas& c, const std::string& text, TextStyle style, float width = 460) {
    auto l = c.make_text_layout(text, style, TextAlign::Leading, width, 400, true);
    EXPECT_TRUE(l.has_value());
    return l ? std::move(*l) : nullptr;
  }
};

TEST_F(Coverage, TextDrawnFromCoverageIsTheDevicesText) {
  struct Case {
    const char* name;
    std::string text;
    TextStyle style;
    Rgba colour;
    std::optional<Rgba> under;  // cleared to first, else transparent
    Point origin{6, 4};
  };
  const std::string answer =
      "Sure: the quick brown fox jumps over the lazy dog, then AVATAR Ty 11:11 -- wrapped onto a second line "
      "and a third, with commas, (brackets) and \"quotes\".";
  const Case cases[] = {
      {"small grey", answer, text_style(11), {0.62f, 0.64f, 0.68f, 1}, std::nullopt},
      {"body white", answer, text_style(14), {1, 1, 1, 1}, std::nullopt},
      {"body on opaque", answer, text_style(14), {0.95f, 0.95f, 0.97f, 1}, Rgba{0.09f, 0.1f, 0.12f, 1}},
      {"half-transparent colour", answer, text_style(13), {0.3f, 0.8f, 1, 0.55f}, std::nullopt},
      {"over a half-transparent ground", answer, text_style(15), {1, 0.9f, 0.6f, 0.8f}, Rgba{0.2f, 0.1f, 0.4f, 0.5f}},
      {"bold", answer, text_style(14, FontFamily::SegoeUi, 3), {1, 1, 1, 1}, std::nullopt},
      {"kerned serif", "AVATAR WAVE Ty To 11 Yo", text_style(17, FontFamily::Georgia), {1, 1, 1, 1}, std::nullopt},
      {"mono", "int main() { return 0; } // 0O1lI", text_style(12.5f, FontFamily::CascadiaMono), {0.8f, 1, 0.8f, 1},
       std::nullopt},
      {"display size", "Settings", text_style(28, FontFamily::SegoeUi, 2), {1, 1, 1, 1}, std::nullopt},
      {"large", "Halvoran 36", text_style(36), {1, 1, 1, 1}, Rgba{0, 0, 0, 1}},
      {"off whole pixels", answer, text_style(14), {1, 1, 1, 1}, std::nullopt, {6.37f, 4.81f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto paint = [&](Canvas& c) {
      if (k.under) c.clear(*k.under);
      auto l = layout(c, k.text, k.style);
      if (l) c.draw_text_layout(k.origin, *l, k.colour);
    };
    expect_as_device(480, 160, paint, 200);
  }
}

// A raster that begins inside a word, placed where the rasterizer's bitmap
// has it: what the device draws there, clip and all.
TEST_F(Coverage, AClipInsideAWordAndAColouredRangeDrawAsTheDevicesDo) {
  const std::string text = "Press the link here to read more of the streamed answer";
  auto paint = [&](Canvas& c) {
    auto l = layout(c, text, text_style(14));
    ASSERT_TRUE(l);
    l->set_colour({10, 4}, Rgba{0.392f, 0.824f, 1, 1});
    c.set_transform(Matrix::translation(64 - 37, 64 - 2));
    c.push_clip({37, 2, 61, 15});  // through "Press the" and "link"
    c.push_clip({37.3f, 1.6f, 200.45f, 29.5f});  // off whole pixels
    c.draw_text_layout({4, 3}, *l, Rgba{1, 1, 1, 1});
    c.pop_clip();
    c.pop_clip();
  };
  Pixels device;
  expect_as_device(300, 100, paint, 50, &device);
  ASSERT_FALSE(HasFatalFailure());
  // The same pixels when the block stands for the device's pixels from (64, 64) on.
  auto [part, part_drawn] = on_cpu(100, 30, paint, 64, 64);
  ASSERT_TRUE(part_drawn);
  int off = 0;
  for (uint32_t y = 0; y < 30; ++y)
    off += std::memcmp(&part.bgra[size_t{y} * 100 * 4], &device.bgra[(size_t{64 + y} * 300 + 64) * 4], 400) != 0;
  EXPECT_EQ(off, 0);
}

TEST_F(Coverage, FillsOnWholePixelsAndClearsAreTheDevicesToo) {
  auto paint = [&](Canvas& c) {
    c.clear(Rgba{0.1f, 0.2f, 0.3f, 0.6f});
    c.fill_rect({10, 10, 50, 20}, Rgba{1, 0.5f, 0.25f, 0.7f});
    c.set_transform(Matrix::translation(3, 4));
    c.fill_rect({20, 15, 40, 30}, Brush(Rgba{0.2f, 0.9f, 0.4f, 1}));
    c.push_clip({30, 20, 20, 10});
    c.clear(Rgba{0, 0, 0, 0});
    c.pop_clip();
  };
  expect_as_device(100, 60, paint, 0);
}

// What the CPU cannot draw as the device does marks the drawing failed, so
// that it goes through the device.
TEST_F(Coverage, AnythingElseIsLeftToTheDevice) {
  const std::pair<const char*, std::function<void(Canvas&)>> cases[] = {
      {"rounded corners", [](Canvas& c) { c.fill_rounded_rect({2, 2, 40, 20}, 6, 6, Rgba{1, 1, 1, 1}); }},
      {"a fill off whole pixels", [](Canvas& c) { c.fill_rect({2.5f, 2, 40, 20}, Rgba{1, 1, 1, 1}); }},
      {"a turned fill",
       [](Canvas& c) {
         c.set_transform(Matrix::rotation_turns(0.1f));
         c.fill_rect({2, 2, 40, 20}, Rgba{1, 1, 1, 1});
       }},
      {"a gradient",
       [](Canvas& c) {
         Brush b;
         b.kind = Brush::Kind::Linear;
         b.stops = {{0, Rgba{1, 0, 0, 1}}, {1, Rgba{0, 0, 1, 1}}};
         b.end = {40, 0};
         c.fill_rect({0, 0, 40, 20}, b);
       }},
      {"a layer",
       [](Canvas& c) {
         LayerParams p;
         p.content_bounds = {0, 0, 20, 20};
         p.opacity = 0.5f;
         c.push_layer(p);
         c.pop_layer();
       }},
      {"a stroke", [](Canvas& c) { c.draw_line({0, 0}, {20, 20}, Rgba{1, 1, 1, 1}, 1); }},
      {"another blend",
       [](Canvas& c) {
         c.set_primitive_blend(PrimitiveBlend::Copy);
         c.fill_rect({0, 0, 10, 10}, Rgba{1, 1, 1, 1});
       }},
      {"an underline",
       [this](Canvas& c) {
         auto l = layout(c, "linked words", text_style(14));
         ASSERT_TRUE(l);
         l->set_underline({0, 6}, true);
         c.draw_text_layout({2, 2}, *l, Rgba{1, 1, 1, 1});
       }},
      {"text at outline size",
       [this](Canvas& c) {
         auto l = layout(c, "Big", text_style(160));
         if (l) c.draw_text_layout({2, 2}, *l, Rgba{1, 1, 1, 1});
       }},
  };
  for (const auto& [name, paint] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(on_cpu(200, 200, paint).second);
  }
  // Without pixels, the canvas finds a card under the words before drawing any.
  CoverageCanvas check(*gfx_, nullptr, 200, 40);
  auto l = layout(check, "plain words", text_style(14));
  ASSERT_TRUE(l);
  check.draw_text_layout({2, 2}, *l, Rgba{1, 1, 1, 1});
  EXPECT_FALSE(check.failed());
  check.fill_rounded_rect({0, 0, 100, 30}, 8, 8, Rgba{0.2f, 0.2f, 0.2f, 1});
  EXPECT_TRUE(check.failed());
  // Plain words in a solid colour are drawn.
  EXPECT_TRUE(on_cpu(200, 40, [this](Canvas& c) {
                auto l = layout(c, "plain words", text_style(14));
                if (l) c.draw_text_layout({2, 2}, *l, Rgba{1, 1, 1, 1});
              }).second);
}

// Runs put together from glyphs kept from earlier drawings: the same
// glyphs at other fractions of a pixel, at another size, in another
// weight, overlapping, next to a kerned pair, against the device.
TEST_F(Coverage, TextFromKeptGlyphsIsTheDevicesText) {
  GlyphCoverageCache& cache = glyph_coverage_cache();
  cache.clear();
  struct Case {
    const char* name;
    std::string text;
    TextStyle style;
    Point origin;
  };
  const std::string words = "Settings: Appearance, Sounds and Hotkeys; Wi-Fi 11:11 ffi fj AV To";
  const Case cases[] = {
      {"first met", words, text_style(13), {6, 4}},
      {"a quarter pixel on", words, text_style(13), {6.25f, 4.25f}},
      {"half a pixel on", words, text_style(13), {6.5f, 4.5f}},
      {"just short of a pixel on", words, text_style(13), {6.999f, 4.75f}},
      {"another size", words, text_style(14), {6.37f, 4.81f}},
      {"bold", words, text_style(13, FontFamily::SegoeUi, 3), {5.6f, 3.1f}},
      {"kerned serif", "AVATAR WAVE Ty To Yo LT", text_style(17, FontFamily::Georgia), {6.1f, 4}},
      {"overlapping italic-like pairs", "fff jjj ///\\\\ __ ..", text_style(12), {3.7f, 2.2f}},
      {"display size", "Settings", text_style(28, FontFamily::SegoeUi, 2), {6, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto paint = [&](Canvas& c) {
      auto l = layout(c, k.text, k.style);
      if (l) c.draw_text_layout(k.origin, *l, Rgba{1, 1, 1, 1});
    };
    expect_as_device(480, 60, paint, 100);
    // Also where the rasterizer places a drawing, away from the bitmap's edges.
    auto placed = [&](Canvas& c) {
      c.set_transform(Matrix::translation(64, 70));
      paint(c);
    };
    expect_as_device(560, 140, placed, 100);
    // And scaled, as a panel's first raster is while it zooms in.
    for (float scale : {0.95166f, 0.8f, 1.4f}) {
      SCOPED_TRACE(scale);
      auto zoomed = [&](Canvas& c) {
        c.set_transform(Matrix::scale(scale, scale) * Matrix::translation(64.3f, 70));
        paint(c);
      };
      expect_as_device(800, 160, zoomed, 100);
    }
  }
  const GlyphCoverageCache::Stats s = cache.stats();
  EXPECT_FALSE(s.distrusted);
  EXPECT_EQ(s.whole_runs, 0u);
  EXPECT_GT(s.hits, 4 * s.rendered) << "glyphs met again should be kept";
}

// A cache too small for a run's glyphs draws the run from its own coverage.
TEST_F(Coverage, AFullGlyphCacheStillDrawsAsTheDevice) {
  GlyphCoverageCache& cache = glyph_coverage_cache();
  cache.clear();
  cache.set_capacity(3 * GlyphCoverageCache::kPerGlyph + 200);
  auto paint = [&](Canvas& c) {
    auto l = layout(c, "Quietly overflowing glyph keeping", text_style(15));
    if (l) c.draw_text_layout({4.4f, 3}, *l, Rgba{0.9f, 0.9f, 1, 1});
  };
  expect_as_device(400, 40, paint, 100);
  const GlyphCoverageCache::Stats s = cache.stats();
  cache.set_capacity(GlyphCoverageCache::kCapacity);
  cache.clear();
  EXPECT_GT(s.whole_runs, 0u);
  EXPECT_LE(s.bytes, 3 * GlyphCoverageCache::kPerGlyph + 200);
}

}  // namespace
}  // namespace velka
