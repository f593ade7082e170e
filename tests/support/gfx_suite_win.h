#pragma once
// A test suite that renders through one real Direct2D device, made before
// its first case and released after its last.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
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

// A device of a test's own and a device context on it at 96 dpi, for tests
// that put a scene's frames together on the device themselves.
inline void make_test_device(std::shared_ptr<Gfx>& gfx, ComPtr<ID2D1DeviceContext>& dc) {
  auto g = create_gfx();
  ASSERT_TRUE(g.has_value()) << g.error().text();
  gfx = std::make_shared<Gfx>(std::move(*g));
  auto d = create_device_context(*gfx);
  ASSERT_TRUE(d.has_value()) << d.error().text();
  dc = std::move(*d);
  dc->SetDpi(96, 96);
}

}  // namespace velka
