/*
 * Draws one set of shapes, brushes and images four times over: plainly, inside a clip, in a
 * half-opaque rotated layer, and in a masked layer nested in that one. Text and the other blends
 * are drawn once, under the clip. The passes share the canvas's transform, blend, clip and layer
 * stack, so each change is undone before returning, with the blend left at SourceOver.
 */
#include "gfx/warm_up.h"

#include <array>


namespace velka {

namespace {

const Rgba kInk = rgb8(235, 235, 245), kDim{0.5f, 0.5f, 0.55f, 0.6f};

// The shapes and brushes, as a frame draws them (inside a clip or a layer).
void paint_kinds(Canvas& c) {
  const std::vector<GradientStop> stops = {{0, rgb8(191, 90, 242)}, {1, Rgba{0.37f, 0.36f, 0.9f, 0.4f}}};
  const std::array<Brush, 3> brushes = {Brush(kInk), Brush::linear({0, 0}, {48, 24}, stops),
                                        Brush::radial({24, 24}, 20, 14, stops)};
  Path arc;
  arc.begin({4, 40}).bezier_to({14, 28}, {30, 52}, {44, 40}).arc_to({44, 58}, 9, 9).line_to({4, 58}).end(true);
  const Geometry path = Geometry::from_path(arc);
  for (const Brush& b : brushes) {
    c.fill_rect({2, 2, 20, 10}, b);
    c.fill_rounded_rect({4, 14, 40, 18}, 8, 8, b);
    c.fill_ellipse({50, 10}, 8, 6, b);
    c.fill_geometry(path, b);
    c.draw_line({2, 60}, {60, 34}, b, 2.5f, &round_stroke());
    c.draw_line({2, 62}, {60, 62}, b, 1);
    c.draw_rect({30, 30, 20, 12}, b, 1);
    c.draw_rounded_rect({6, 6, 50, 30}, 10, 10, b, 1.5f);
    c.draw_ellipse({32, 32}, 20, 20, b, 3, &round_stroke());
    c.draw_geometry(path, b, 2, &round_stroke());
  }
  // Built on the first pass and reused by the later ones.
  static const std::array<uint8_t, 4 * 4 * 4> pixels = [] {
    std::array<uint8_t, 64> p{};
    // All four bytes of a pixel are equal, so channel order does not matter and no colour exceeds
    // its alpha. Pixel 5 starts at i = 20 and gets 80; the last gets 240.
    for (size_t i = 0; i < p.size(); i += 4) p[i] = p[i + 1] = p[i + 2] = p[i + 3] = static_cast<uint8_t>(i * 4);
    return p;
  }();
  const ImageRef image{pixels, 4, 4};
  c.draw_image(image, {8, 8, 24, 24});
  c.draw_image(image, {30, 8, 24, 24}, 0.5f);
  c.fill_geometry_with_image(Geometry::rounded_rect({10, 36, 30, 20}, 6, 6), image, Matrix::scale(6, 6));
}

// Text in the faces the panels use first: the font files load and the
// glyphs are drawn as filled outlines, so once is enough.
void paint_text(Canvas& c) {
  for (TextStyle style : {text_style(12), text_style(14, FontFamily::SegoeUi, 2), text_style(22),
                          text_style(16, FontFamily::FluentIcons), text_style(13, FontFamily::CascadiaMono)}) {
    // A face that yields no layout is skipped, and the rest of the warm-up still runs.
    if (auto layout = c.make_text_layout("Ag 1", style, TextAlign::Leading, 60, 30, false))
      c.draw_text_layout({2, 20}, **layout, kInk);
  }
}

}  // namespace

void paint_device_warm_up(Canvas& c) {
  const Matrix saved = c.transform();
  c.clear({0, 0, 0, 0});
  paint_kinds(c);
  // The clip runs from 1 to 63, one unit inside each edge, so it really cuts the drawing.
  c.push_clip({1, 1, kWarmUpSize - 2, kWarmUpSize - 2});
  paint_kinds(c);
  paint_text(c);
  for (PrimitiveBlend blend : {PrimitiveBlend::Copy, PrimitiveBlend::Min, PrimitiveBlend::Add}) {
    c.set_primitive_blend(blend);
    c.fill_rounded_rect({8, 8, 30, 30}, 6, 6, kDim);
    c.fill_ellipse({40, 40}, 10, 10, Brush::radial({40, 40}, 10, 10, {{0, kInk}, {1, kDim}}));
  }
  // Back to ordinary blending before the layers, or their contents would be drawn with Add.
  c.set_primitive_blend(PrimitiveBlend::SourceOver);
  LayerParams faded;
  faded.content_bounds = {0, 0, kWarmUpSize, kWarmUpSize};
  faded.opacity = 0.5f;
  c.push_layer(faded);
  // 0.03 turns is 10.8 degrees; combining with the saved transform keeps the caller's own mapping.
  c.set_transform(Matrix::rotation_turns(0.03f, {32, 32}) * saved);
  paint_kinds(c);
  LayerParams masked;
  masked.content_bounds = {4, 4, 56, 56};
  masked.mask = Geometry::rounded_rect({4, 4, 56, 56}, 14, 14);
  c.push_layer(masked);
  paint_kinds(c);
  // Undone in reverse: the masked layer, the faded one, then the transform and the clip that
  // encloses both.
  c.pop_layer();
  c.pop_layer();
  c.set_transform(saved);
  c.pop_clip();
}

}  // namespace velka
