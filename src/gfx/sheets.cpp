/*
 * Paints two fixed pictures for judging the drawing layer by eye, keeping no state and returning
 * nothing. The icon sheet is one loop over a ten-column grid whose cells follow the sheet's width.
 * The shapes sheet is one long run down the page: in its first two rows x moves 88 to the right
 * from sample to sample, and each name goes 74 below the row's top, so a new sample has to move x
 * on for the next.
 */
#include "gfx/sheets.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/fills.h"
#include "gfx/icons.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace velka {

namespace {

constexpr Rgba kCardFill = rgb8(28, 28, 30);
constexpr Rgba kPrimary = rgb8(245, 245, 247);
constexpr Rgba kSecondary = rgb8(152, 152, 157);
constexpr Rgba kDim = rgb8(99, 99, 102);
constexpr Rgba kHairline = rgb8(56, 56, 58);
constexpr Rgba kRed = rgb8(255, 69, 58);
constexpr Rgba kAmber = rgb8(255, 159, 10);
constexpr Rgba kGreen = rgb8(48, 209, 88);
constexpr Rgba kBlue = rgb8(10, 132, 255);
constexpr Rgba kIndigo = rgb8(123, 131, 235);
constexpr Rgba kPurple = rgb8(191, 90, 242);

void label(Canvas& c, std::string_view text, float x, float y, float w) {
  draw_text_box(c, text, {x, y, w, 14}, text_style(10), kSecondary, TextAlign::Centre);
}

}  // namespace

void paint_icon_sheet(Canvas& canvas, float width, float height, std::string_view state) {
  // Any state but "light" gives the dark sheet, an empty one included.
  const bool light = state == "light";
  const Rgba ground = light ? rgb8(242, 242, 247) : kCardFill;
  const Rgba ink = light ? rgb8(28, 28, 30) : kPrimary;
  canvas.fill_rect({0, 0, width, height}, ground);
  draw_text_box(canvas, "Vector icons", {16, 8, width - 32, 24}, text_style(15, FontFamily::SegoeUi, 2), ink);
  const Rgba tints[] = {kPrimary, kAmber, kGreen, kBlue, kPurple};
  const int columns = 10;
  const float cell_w = (width - 32) / columns, cell_h = 96;
  // The height only sizes the ground; rows go on for as many kinds as there are. At width 752 a
  // cell is 72 wide, and kind 13 lands at (232, 136).
  for (int k = 0; k < kIconKindCount; ++k) {
    const float x = 16 + static_cast<float>(k % columns) * cell_w;
    const float y = 40 + static_cast<float>(k / columns) * cell_h;
    // Numbers from 0 up stand for the kinds, so the enumerators must run without gaps.
    const auto kind = static_cast<IconKind>(k);
    canvas.draw_rounded_rect({x + 3, y + 3, cell_w - 6, cell_h - 6}, 10, 10, light ? rgb8(210, 210, 215) : kHairline,
                             1);
    draw_icon(canvas, kind, {x + cell_w / 2, y + 32}, 14, ink);  // large
    // The two small icons take tints two places apart, so they differ within each dark cell: kind
    // 4 is purple here and amber beside it.
    draw_icon(canvas, kind, {x + cell_w / 2 - 16, y + 66}, 6, light ? ink : tints[k % 5]);
    draw_icon(canvas, kind, {x + cell_w / 2 + 14, y + 66}, 4, light ? ink : tints[(k + 2) % 5]);  // smallest stroke
    char text[32];
    // Copied into a string for the terminator that %s needs; a name too long for the buffer is
    // cut.
    std::snprintf(text, sizeof text, "%d %s", k, std::string(tool_kind_name(kind)).c_str());
    label(canvas, text, x, y + cell_h - 22, cell_w);
  }
}

void paint_shapes_sheet(Canvas& canvas, float width, float height, std::string_view) {
  canvas.fill_rect({0, 0, width, height}, kCardFill);
  draw_text_box(canvas, "Shapes, fills and text", {16, 8, width - 32, 24}, text_style(15, FontFamily::SegoeUi, 2),
                kPrimary);

  // Row 1: arcs and rings.
  float y = 48;
  // The spans take each path through draw_arc: 0.5 is still the short arc, 0.55 the long one,
  // 0.9991 becomes an ellipse, and 0.75 to 1.36 runs on past twelve o'clock.
  struct ArcCase {
    float start, end;
    const char* name;
  } arcs[] = {{0.25f, 0.75f, "arc .25-.75"},
              {0.25f, 0.8f, "arc .25-.8"},
              {0.0f, 0.9991f, "arc 0-.9991"},
              {0.75f, 1.36f, "arc .75-1.36"}};
  float x = 16;
  for (const ArcCase& a : arcs) {
    draw_arc(canvas, {x + 40, y + 36}, 26, 5, a.start, a.end, kBlue);
    label(canvas, a.name, x, y + 74, 80);
    x += 88;
  }
  for (float p : {0.0f, 0.3f, 0.75f, 1.0f}) {
    draw_progress_ring(canvas, {x + 40, y + 36}, 26, 5, p, kHairline, kGreen);
    char text[32];
    std::snprintf(text, sizeof text, "ring %.2f", static_cast<double>(p));
    label(canvas, text, x, y + 74, 80);
    x += 88;
  }
  draw_burst(canvas, {x + 40, y + 36}, 28, kAmber);
  label(canvas, "burst", x, y + 74, 80);
  x += 88;
  for (int i = 0; i < 5; ++i)
    draw_line(canvas, {x + 8, y + 10 + 12.0f * static_cast<float>(i)}, {x + 72, y + 20 + 12.0f * static_cast<float>(i)},
              kSecondary);
  label(canvas, "lines 1.2", x, y + 74, 80);

  // Row 2: covers and fills.
  y = 150;
  x = 16;
  std::vector<uint8_t> cover(96 * 48 * 4);
  for (uint32_t py = 0; py < 48; ++py)
    for (uint32_t px = 0; px < 96; ++px) {
      // Four bytes a pixel, in the order blue, green, red, alpha. The row shade 4 * py ends at
      // 188, inside a byte.
      uint8_t* p = &cover[(py * 96 + px) * 4];
      p[2] = static_cast<uint8_t>(px < 32 ? 230 : 40);              // red third
      p[1] = static_cast<uint8_t>(px >= 32 && px < 64 ? 200 : 60);  // green third
      p[0] = static_cast<uint8_t>(px >= 64 ? 230 : 4 * py);         // blue third
      p[3] = 255;
    }
  // Scaled by 4/3, the 96 x 48 picture loses 24 columns on each side, so the box shows columns 24
  // to 71: the whole green third between strips of red and blue.
  draw_image_rounded(canvas, {cover, 96, 48}, {x + 8, y + 4, 64, 64}, 12);
  label(canvas, "cover (middle)", x, y + 74, 80);
  x += 88;
  fill_radial_glow(canvas, {x + 40, y + 36}, 34, kPurple);
  label(canvas, "radial glow", x, y + 74, 80);
  x += 88;
  // The points are joined in an order that makes the outline cross itself and enclose the middle
  // twice, which the alternate rule leaves empty.
  const Point star[] = {{x + 40, y + 2}, {x + 62, y + 68}, {x + 4, y + 26}, {x + 76, y + 26}, {x + 18, y + 68}};
  fill_polygon(canvas, star, kAmber);
  label(canvas, "polygon (alternate)", x, y + 74, 80);
  x += 88;
  const GradientStop stops[] = {{0, kRed}, {0.5f, kAmber}, {1, kBlue.with_alpha(0.2f)}};
  fill_rect_gradient(canvas, {x + 8, y + 4, 64, 64}, {x + 8, y + 4}, {x + 72, y + 68}, stops);
  label(canvas, "linear gradient", x, y + 74, 80);
  x += 88;
  for (int i = 0; i < 4; ++i)
    fill_rotated_ellipse(canvas, {x + 40, y + 36}, 32, 7, 0.125f * static_cast<float>(i), kIndigo.with_alpha(0.55f));
  label(canvas, "rotated ellipses", x, y + 74, 80);
  x += 88;
  canvas.fill_rect({x + 8, y + 4, 64, 64}, kGreen);
  fill_vignette(canvas, {x + 8, y + 4, 64, 64}, 0.6f);
  label(canvas, "vignette 0.6", x, y + 74, 80);
  x += 88;
  {
    // Both fills reach past the rounded mask, which cuts them, and the opacity applies to the
    // layer as a whole. The pop must come before the label, or that would be clipped too.
    LayerParams layer;
    layer.content_bounds = {x + 8, y + 4, 64, 64};
    layer.mask = Geometry::rounded_rect({x + 8, y + 4, 64, 64}, 18, 18);
    layer.opacity = 0.8f;
    canvas.push_layer(layer);
    canvas.fill_rect({x, y, 80, 80}, kBlue);
    canvas.fill_ellipse({x + 72, y + 68}, 24, 24, kRed);
    canvas.pop_layer();
  }
  label(canvas, "masked layer", x, y + 74, 80);
  x += 88;
  {
    // paint_ring_sparks centres on (side / 2, side / 2), so the origin is moved to the sample, on
    // top of the transform already set. The shift must end with this block, because the label uses
    // sheet coordinates again.
    SavedTransform saved(canvas);
    canvas.set_transform(Matrix::translation(x + 8, y + 4) * saved.saved());
    const Rgba palette[] = {kRed, kAmber, kGreen, kBlue};
    canvas.draw_ellipse({32, 32}, 21, 21, kHairline, 2);
    paint_ring_sparks(canvas, 64, palette);
  }
  label(canvas, "ring sparks", x, y + 74, 80);
  x += 88;
  {
    // The smaller rectangle lies inside the larger, so its area counts twice and the alternate
    // rule makes it a hole.
    Geometry cut = Geometry::group(FillMode::Alternate, {Geometry::rounded_rect({x + 8, y + 4, 64, 64}, 14, 14),
                                                         Geometry::rounded_rect({x + 22, y + 18, 36, 22}, 5, 5)});
    canvas.fill_geometry(cut, Brush::linear({0, y + 4}, {0, y + 68}, {{0, kSecondary}, {1, kDim}}));
  }
  label(canvas, "cut-out group", x, y + 74, 80);

  // Text styles.
  y = 250;
  // Indexed by FontFamily's number: the order must match the enumerators, with at least
  // kFontFamilyCount names.
  const char* families[] = {
      "Segoe UI (interface)", "Cascadia Mono", "Fluent Icons", "Cambria Math", "Georgia", "Ink Free", "Bahnschrift"};
  for (int f = 0; f < kFontFamilyCount; ++f) {
    const auto fam = static_cast<FontFamily>(f);
    const float row = y + 26.0f * static_cast<float>(f);
    draw_text_box(canvas, families[f], {16, row, 150, 24}, text_style(11), kDim);
    if (fam == FontFamily::FluentIcons) {
      for (int i = 0; i < 6; ++i)
        draw_glyph(canvas, 0xE700 + static_cast<char32_t>(i) * 3, {180.0f + 24 * static_cast<float>(i), row + 12}, 9,
                   kPrimary);
      draw_text_box(canvas, "(icon font: private-use glyphs)", {330, row, 300, 24}, text_style(11), kDim);
      continue;
    }
    draw_text_box(canvas, "Halvoran 12:45 \xe2\x80\x94 quick brown fox", {170, row, 300, 24}, text_style(14, fam),
                  kPrimary);
    draw_text_box(canvas, "Bold 0123456789", {480, row, 200, 24}, text_style(14, fam, 3), kPrimary);
    draw_text_box(canvas, "Italic 24", {690, row, 120, 24}, text_style(14, fam, 0, true), kPrimary);
  }
  // Weights, sizes at the display boundary, trimming and baselines.
  y = 250 + 26 * kFontFamilyCount + 8;
  x = 16;
  // Steps 0 to 3 stand for weights 400 to 700. Four samples of 116 leave x at 480 for the two
  // sizes.
  for (uint8_t step = 0; step < 4; ++step) {
    char text[32];
    std::snprintf(text, sizeof text, "Weight %d", 400 + 100 * step);
    draw_text_box(canvas, text, {x, y, 110, 24}, text_style(13, FontFamily::SegoeUi, step), kPrimary);
    x += 116;
  }
  draw_text_box(canvas, "Size 19.9", {x, y - 4, 110, 30}, text_style(19.9f), kPrimary);
  draw_text_box(canvas, "Size 20", {x + 116, y - 4, 110, 30}, text_style(20), kPrimary);
  y += 34;
  canvas.draw_rect({16, y, 170, 24}, kHairline, 1);
  draw_text_box(canvas, "A title much too long for its box, cut with an ellipsis", {16, y, 170, 24}, text_style(13),
                kPrimary);
  canvas.draw_rect({196, y, 170, 24}, kHairline, 1);
  draw_text_box(canvas, "Centred", {196, y, 170, 24}, text_style(13), kPrimary, TextAlign::Centre);
  canvas.draw_rect({376, y, 170, 24}, kHairline, 1);
  draw_text_box(canvas, "Trailing", {376, y, 170, 24}, text_style(13), kPrimary, TextAlign::Trailing);
  // Lies at the same y + 18 that is passed as the baseline below; drawn first, it stays under the
  // descenders.
  canvas.draw_line({556, y + 18}, {760, y + 18}, kRed.with_alpha(0.6f), 1);
  draw_text_baseline(canvas, "On the baseline: xgjpq", 560, y + 18, text_style(13), kPrimary);
  y += 34;
  // Equal widths mean that 0 and 1 share one advance; the two samples below show the same at one
  // left edge.
  const float zeros = canvas.measure_text("0000", text_style(16));
  const float ones = canvas.measure_text("1111", text_style(16));
  char tab[96];
  std::snprintf(tab, sizeof tab, "Tabular figures: \"0000\" %.2f wide, \"1111\" %.2f wide", static_cast<double>(zeros),
                static_cast<double>(ones));
  draw_text_box(canvas, tab, {16, y, 460, 24}, text_style(12), kSecondary);
  draw_text_box(canvas, "0000", {480, y, 80, 24}, text_style(16), kPrimary);
  draw_text_box(canvas, "1111", {480, y + 22, 80, 24}, text_style(16), kPrimary);
  const std::string_view paragraph =
      "A wrapping paragraph starts at the top of its box and breaks between words; the link here is tinted.";
  // A wrapped paragraph starts at its box's top, so a layout height of 200 behind a 60 high
  // outline does not move the text.
  auto wrapped = canvas.make_text_layout(paragraph, text_style(12), TextAlign::Leading, 220, 200, true);
  if (wrapped) {
    // The word must stay in the paragraph: the value find returns on failure would become a start
    // far past the text's end.
    const TextRange link{static_cast<uint32_t>(paragraph.find("link")), 4};  // ASCII: bytes are UTF-16 units
    (*wrapped)->set_colour(link, rgb8(100, 210, 255));
    (*wrapped)->set_underline(link, true);
    canvas.draw_rect({580, y, 220, 60}, kHairline, 1);
    canvas.draw_text_layout({580, y}, **wrapped, kPrimary);
  }
  (void)height;
}

}  // namespace velka
