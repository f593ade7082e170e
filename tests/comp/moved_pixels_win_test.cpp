// A clip whose lines scrolled by whole pixels, put together by moving the
// pixels of the frame before and drawing only what the move does not bring,
// against the same frame drawn whole through Direct2D (under Wine in the
// suite): the text DirectWrite draws must come out the same either way.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comp/picture.h"
#include "comp/raster_win.h"
#include "comp/scene_frame.h"
#include "comp/window_target_win.h"
#include "scene/island_scene.h"
#include "gfx/d2d_canvas_win.h"
#include "support/gfx_suite_win.h"

namespace velka {
namespace {

constexpr uint32_t kSide = 320;

struct Case {
  const char* what;
  float scale;       // pixels per unit
  float step;        // units the lines move up by
  bool plain;        // the card under the lines is one colour
  bool moves;        // whether the frame moves pixels
};

class MovedPixels : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    make_test_device(gfx, dc);
    if (HasFatalFailure()) return;
    text = comp_scene_typesetter(gfx);
    auto made = comp_init(text, 1.0f);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    scene = std::move(*made);
    // The frames' clock is the test's: however long a frame takes to draw
    // on a busy machine, the next comes a frame's interval later on it.
    scene.compositor->set_clock([this] { return now; });
    Compositor& comp = *scene.compositor;
    const Case& c = GetParam();
    auto card = comp.create_sprite_visual();
    if (c.plain) {
      card->brush = comp.create_color_brush(Rgba{0.1f, 0.1f, 0.12f, 1});
    } else {
      auto shade = comp.create_linear_gradient_brush();
      shade->stops = {{0, Rgba{0.1f, 0.1f, 0.3f, 1}}, {1, Rgba{0.3f, 0.1f, 0.1f, 1}}};
      card->brush = shade;
    }
    card->set_size({300, 300});
    card->set_offset({10, 10, 0});
    (void)scene.root->children().insert_at_top(card);
    const auto px = static_cast<uint32_t>(260 * c.scale);
    surface = comp.create_drawing_surface(px, px);
    auto sprite = comp.create_sprite_visual();
    sprite->brush = comp.create_surface_brush(surface);
    sprite->set_size({static_cast<float>(px), static_cast<float>(px)});
    sprite->set_offset({20, 20, 0});
    (void)scene.root->children().insert_at_top(sprite);
    frames.allow_moves(true);
  }

  // The answer's lines, the first `lines` of them, scrolled up by `up` units
  // inside a clip, with a still title above it.
  void paint(int lines, float up) {
    const float k = GetParam().scale;
    PictureRecorder rec(*text);
    const TextStyle style = text_style(13);
    auto title = rec.make_text_layout("Steady tides", style, TextAlign::Leading, 200, 20, false);
    ASSERT_TRUE(title.has_value());
    rec.draw_text_layout({10, 4}, **title, Rgba{0.6f, 0.6f, 0.6f, 1});
    rec.push_clip({0, 30, 260, 160});
    rec.set_transform(Matrix::translation(0, 40 - up));
    for (int i = 0; i < lines; ++i) {
      auto l = rec.make_text_layout("Line " + std::to_string(i) + ": the moon's pull raises the sea", style,
                                    TextAlign::Leading, 240, 19, true);
      ASSERT_TRUE(l.has_value());
      rec.draw_text_layout({10, 19.0f * static_cast<float>(i)}, **l, Rgba{0.95f, 0.95f, 0.95f, 1});
    }
    rec.set_transform(Matrix::identity());
    rec.pop_clip();
    surface->set_picture(rec.finish(), k);
  }

  // An answer's paragraph as it has come so far, under the same title.
  void paint_answer(const std::string& answer) {
    PictureRecorder rec(*text);
    const TextStyle style = text_style(13);
    auto title = rec.make_text_layout("Steady tides", style, TextAlign::Leading, 200, 20, false);
    ASSERT_TRUE(title.has_value());
    rec.draw_text_layout({10, 4}, **title, Rgba{0.6f, 0.6f, 0.6f, 1});
    auto l = rec.make_text_layout(answer, style, TextAlign::Leading, 240, 100000, true);
    ASSERT_TRUE(l.has_value());
    rec.draw_text_layout({10, 30}, **l, Rgba{0.95f, 0.95f, 0.95f, 1});
    surface->set_picture(rec.finish(), GetParam().scale);
  }

  // Draws `parts` of the frame `f` prepared through the device into `pixels`.
  void draw(const std::vector<RectF>& parts, std::vector<uint32_t>& pixels, SceneFrames* f = nullptr) {
    if (!f) f = &frames;
    if (!bitmaps.target()) {
      auto made = bitmaps.make(dc.Get(), kSide, kSide);
      ASSERT_TRUE(made) << made.error().text();
    }
    dc->SetTarget(bitmaps.target());
    dc->BeginDraw();
    {
      D2dCanvas canvas(*gfx, dc.Get(), &layers);
      f->draw(canvas, bounding_rect(parts));
    }
    ASSERT_HRESULT_SUCCEEDED(dc->EndDraw());
    dc->SetTarget(nullptr);
    auto read = bitmaps.read({0, 0, kSide, kSide}, [&](const uint8_t* bits, uint32_t pitch) {
      for (const RectF& p : parts)
        for (auto y = static_cast<uint32_t>(p.y); y < static_cast<uint32_t>(p.bottom()); ++y)
          std::memcpy(&pixels[size_t{y} * kSide + static_cast<uint32_t>(p.x)],
                      bits + size_t{y} * pitch + static_cast<size_t>(p.x) * 4, static_cast<size_t>(p.w) * 4);
    });
    ASSERT_TRUE(read) << read.error().text();
  }

  double now = 0;
  std::shared_ptr<Gfx> gfx;
  ComPtr<ID2D1DeviceContext> dc;
  std::shared_ptr<Typesetter> text;
  D2dLayerTargets layers;
  ReadableTarget bitmaps;
  std::shared_ptr<DrawingSurface> surface;
  IslandScene scene;
  SceneFrames frames;
};

TEST_P(MovedPixels, AFrameOfMovedPixelsIsTheFrameDrawnWhole) {
  const Case& c = GetParam();
  const float s = static_cast<float>(kSide);
  std::vector<uint32_t> kept(size_t{kSide} * kSide, 0), whole(size_t{kSide} * kSide, 0);
  // The frame before, drawn whole.
  ASSERT_NO_FATAL_FAILURE(paint(8, 0));
  ASSERT_NO_FATAL_FAILURE(draw({frames.prepare(scene, s, s)}, kept));
  // The next: a line more, and the lines moved up by one step.
  ASSERT_NO_FATAL_FAILURE(paint(9, c.step));
  (void)frames.prepare(scene, s, s);
  const std::vector<PixelMove> moves = frames.moves();
  EXPECT_EQ(!moves.empty(), c.moves) << c.what;
  double drawn = 0;
  for (const RectF& p : frames.damage_parts()) drawn += p.w * p.h;
  if (c.moves) {
    EXPECT_LT(drawn, 0.25 * 160 * 260 * c.scale * c.scale) << c.what << ": the uncovered rows, not the clip";
  }
  move_pixels(moves, kept.data(), kSide, kSide, {});
  ASSERT_NO_FATAL_FAILURE(draw(frames.damage_parts(), kept));
  // The same frame drawn whole.
  frames.invalidate();
  ASSERT_NO_FATAL_FAILURE(draw({frames.prepare(scene, s, s)}, whole));
  size_t differ = 0, lit = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    differ += kept[i] != whole[i];
    lit += (whole[i] >> 24) != 0;
  }
  EXPECT_GT(lit, size_t{kSide} * kSide / 2) << c.what;
  EXPECT_EQ(differ, 0u) << c.what;
}

// An answer growing piece by piece, each frame drawn only where it changed
// over the pixels of the frame before: the words DirectWrite kerns, joins
// or hangs past their place (a piece in the middle of a word, "AV", "f",
// italic-like overhangs) come out as in the frame drawn whole, and a piece
// that stays on its line draws its own words, not the line.
TEST_P(MovedPixels, AnAnswerGrownOnItsLineIsTheFrameDrawnWhole) {
  const float s = static_cast<float>(kSide), k = GetParam().scale;
  const std::vector<std::string> pieces = {"The moon", "'s pu", "ll raises ", "the sea", " on the side ", "that fa",
                                           "ces it. AV", "AT", "av To", "ffi", "fj", " W.", "Wave", "y tides ",
                                           "turn; ", "ff", "ly on."};
  std::vector<uint32_t> kept(size_t{kSide} * kSide, 0), whole(size_t{kSide} * kSide, 0);
  std::string answer;
  size_t lines = 1;
  int same_line = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    answer += pieces[i];
    ASSERT_NO_FATAL_FAILURE(paint_answer(answer));
    const RectF area = frames.prepare(scene, s, s);
    const std::vector<RectF> parts = i == 0 ? std::vector<RectF>{area} : frames.damage_parts();
    ASSERT_NO_FATAL_FAILURE(draw(parts, kept));
    SceneFrames fresh;
    ASSERT_NO_FATAL_FAILURE(draw({fresh.prepare(scene, s, s)}, whole, &fresh));
    size_t differ = 0;
    for (size_t p = 0; p < whole.size(); ++p) differ += kept[p] != whole[p];
    EXPECT_EQ(differ, 0u) << "after \"" << answer << "\"";
    // 240 units a line: a piece's words are a fifth of it or so.
    auto layout = text->make_text_layout(answer, text_style(13), TextAlign::Leading, 240, 100000, true);
    ASSERT_TRUE(layout.has_value());
    const std::vector<LineMetrics> metrics = (*layout)->line_metrics();
    const size_t now_lines = metrics.size();
    if (i > 0 && now_lines == lines) {
      ++same_line;
      double drawn = 0;
      for (const RectF& p : parts) drawn += p.w * p.h;
      EXPECT_LT(drawn, 0.6 * 240 * metrics.back().height * k * k) << "after \"" << answer << "\": the new words, not the line";
    }
    lines = now_lines;
  }
  EXPECT_GE(same_line, 8);
}

// An answer streaming into a clip that keeps its size, a word or two a
// frame, its lines moving up a step with each new one, and nothing else
// changing: after its first frames each frame is put together from the
// pixels kept of the answer (moved with the window's, what changed painted
// into them) and must come out as the frame drawn whole through Direct2D.
TEST_P(MovedPixels, AStreamedAnswerPutTogetherFromItsKeptPixelsIsTheFrameDrawnWhole) {
  const Case& c = GetParam();
  const float s = static_cast<float>(kSide);
  const std::vector<std::string> words = {"The", "moon's", "pull", "raises", "the", "sea", "AV", "ffi", "on", "the",
                                          "side", "that", "faces", "it;", "Wave", "y", "tides", "turn."};
  // Whole lines above, the newest one as far as it has come.
  auto paint_stream = [&](int lines, size_t words_on_last, float up) {
    PictureRecorder rec(*text);
    const TextStyle style = text_style(13);
    auto title = rec.make_text_layout("Steady tides", style, TextAlign::Leading, 200, 20, false);
    ASSERT_TRUE(title.has_value());
    rec.draw_text_layout({10, 4}, **title, Rgba{0.6f, 0.6f, 0.6f, 1});
    rec.push_clip({0, 30, 260, 160});
    rec.set_transform(Matrix::translation(0, 40 - up));
    for (int i = 0; i <= lines; ++i) {
      std::string line = "Line " + std::to_string(i) + ":";
      const size_t n = i < lines ? 6 : words_on_last;
      for (size_t w = 0; w < n; ++w) line += " " + words[(static_cast<size_t>(i) * 3 + w) % words.size()];
      auto l = rec.make_text_layout(line, style, TextAlign::Leading, 240, 19, true);
      ASSERT_TRUE(l.has_value());
      rec.draw_text_layout({10, 19.0f * static_cast<float>(i)}, **l, Rgba{0.95f, 0.95f, 0.95f, 1});
    }
    rec.set_transform(Matrix::identity());
    rec.pop_clip();
    surface->set_picture(rec.finish(), c.scale);
  };
  RasterFrames rasters;
  D2dRasterizer rasterize(*gfx, dc.Get(), &layers);
  const Rasterizer raster_jobs = [&](const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
    return rasterize(jobs, blocks);
  };
  std::vector<uint32_t> kept(size_t{kSide} * kSide, 0), whole(size_t{kSide} * kSide, 0);
  ASSERT_NO_FATAL_FAILURE(paint_stream(8, 6, 2 * c.step));
  ASSERT_NO_FATAL_FAILURE(draw({frames.prepare(scene, s, s)}, kept));
  int from_rasters = 0, moved = 0;
  int lines = 8;
  size_t on_last = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    // A new line every fourth frame, its lines moved up a step.
    if (frame % 4 == 0) ++lines, on_last = 1;
    else ++on_last;
    ASSERT_NO_FATAL_FAILURE(paint_stream(lines, on_last, c.step * static_cast<float>(lines - 6)));
    now += 0.04;
    const RectF damage = frames.prepare(scene, s, s);
    rasters.repainted(frames.prepared(), frames.repaints(), scene.compositor->now());
    const RasterFrames::Plan plan = rasters.plan(*scene.compositor, frames.prepared(), damage);
    move_pixels(frames.moves(), kept.data(), kSide, kSide, {});
    moved += !frames.moves().empty();
    if (!(plan.area.w > 0) || !(plan.area.h > 0)) continue;
    std::vector<RectF> left;
    const std::vector<RectF> parts = frames.apart_within(plan.area);
    if (rasters.draw(frames.prepared(), plan.area, {}, kept.data(), kSide, raster_jobs, plan.at_rest, parts, &left) &&
        left.empty()) {
      ++from_rasters;
      frames.drawn();
    } else {
      ASSERT_NO_FATAL_FAILURE(draw(left.empty() ? frames.parts_within(plan.area) : left, kept));
    }
    SceneFrames fresh;
    ASSERT_NO_FATAL_FAILURE(draw({fresh.prepare(scene, s, s)}, whole, &fresh));
    size_t differ = 0;
    for (size_t p = 0; p < whole.size(); ++p) differ += kept[p] != whole[p];
    EXPECT_EQ(differ, 0u) << c.what << ", frame " << frame << (frames.moves().empty() ? "" : ", moved");
  }
  EXPECT_GE(from_rasters, 27) << c.what << ": frames put together from kept pixels";
  if (c.moves) {
    EXPECT_GE(moved, 6) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Scrolls, MovedPixels,
                         testing::Values(Case{"OverAPlainCard", 1, 19, true, true},
                                         Case{"AtOnePointFivePixelsAUnit", 1.5f, 20, true, true},
                                         Case{"OverAShadedCard", 1, 19, false, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace velka
