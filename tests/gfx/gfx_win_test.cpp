/*
 * Creates the real graphics objects of the platform and reads their settings back, then checks how
 * a failure is put into words. The first test needs a machine on which the devices can be created.
 */
#include "gfx/gfx_win.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

TEST(CreateGfx, MakesEveryResource) {
  auto gfx = create_gfx();
  // Must stop the test here on failure, as the lines below reach into the result.
  ASSERT_TRUE(gfx.has_value()) << gfx.error().text();
  EXPECT_TRUE(gfx->d3d_device);
  EXPECT_TRUE(gfx->d2d_factory);
  EXPECT_TRUE(gfx->d2d_device);
  EXPECT_TRUE(gfx->dwrite_factory);
  ASSERT_TRUE(gfx->typography);
  ASSERT_EQ(gfx->typography->GetFontFeatureCount(), 1u);
  DWRITE_FONT_FEATURE feature{};
  ASSERT_EQ(gfx->typography->GetFontFeature(0, &feature), S_OK);
  EXPECT_EQ(feature.nameTag, DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES);
  EXPECT_EQ(feature.parameter, 1u);
  ASSERT_TRUE(gfx->stroke_style);
  EXPECT_EQ(gfx->stroke_style->GetStartCap(), D2D1_CAP_STYLE_ROUND);
  EXPECT_EQ(gfx->stroke_style->GetEndCap(), D2D1_CAP_STYLE_ROUND);
  EXPECT_EQ(gfx->stroke_style->GetDashCap(), D2D1_CAP_STYLE_ROUND);
  EXPECT_EQ(gfx->stroke_style->GetLineJoin(), D2D1_LINE_JOIN_ROUND);
  EXPECT_FLOAT_EQ(gfx->stroke_style->GetMiterLimit(), 10.0f);
  // Text formats are not made up front, so the store starts empty.
  EXPECT_TRUE(gfx->text_formats.empty());

  auto dc = create_device_context(*gfx);
  ASSERT_TRUE(dc.has_value()) << dc.error().text();
}

TEST(GfxError, TextNamesTheStepTheSystemTextAndTheCode) {
  GfxError e = gfx_error("D3D11CreateDevice", E_OUTOFMEMORY);
  EXPECT_EQ(e.hr, E_OUTOFMEMORY);
  EXPECT_FALSE(e.message.empty());
  std::string t = e.text();
  // A result of 0 means that the text begins with the step's name.
  EXPECT_EQ(t.rfind("D3D11CreateDevice: ", 0), 0u) << t;
  EXPECT_NE(t.find("(0x8007000E)"), std::string::npos) << t;
}

}  // namespace
}  // namespace velka
