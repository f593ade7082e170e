#pragma once
// A test suite that renders through one real Direct2D device, made before
// its first case and released after its last.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "gfx/d2d_canvas_win.h"

namespace velka {

class GfxSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto g = create_gfx();
    ASSERT_TRUE(g.has_value()) << g.error().text();
    gfx_ = new Gfx(std::move(*g));
  }
  static void TearDownTestSuite() {
    delete gfx_;
    gfx_ = nullptr;
  }
  // The painter's pixels on a w x h canvas (none, with a failure, when it
  // cannot render).
  Pixels render(uint32_t w, uint32_t h, const std::function<void(Canvas&)>& paint) {
    auto px = render_pixels(*gfx_, w, h, paint);
    EXPECT_TRUE(px.has_value()) << px.error().text();
    return px ? std::move(*px) : Pixels{};
  }
  static inline Gfx* gfx_ = nullptr;
};

}  // namespace velka
