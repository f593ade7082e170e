// Frames put together from kept rasters against the same frames drawn
// through Direct2D: the turning colour ring, the open dial and a card's
// entrance (under Wine in the suite).

#include "comp/raster_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "scene/bindings.h"
#include "scene/dial.h"
#include "scene/layers.h"
#include "scene/ring.h"
#include "scene/shape_slots.h"
#include "comp/picture.h"
#include "comp/window_target_win.h"
#include "gfx/fills.h"
#include "gfx/recording_canvas.h"
#include "support/gfx_suite_win.h"

namespace velka {
namespace {


class RasterOnDevice : public testing::Test {
 protected:
  void SetUp() override {
    make_test_device(gfx, dc);
    if (HasFatalFailure()) return;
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
    return build_display_list(*scene.root, side, side);
  }
  // The frame drawn whole through Direct2D and read back.
  std::vector<uint32_t> through_device(const DisplayList& list) {
    std::vector<uint32_t> out(size_t{side} * side, 0);
    ReadableTarget bitmaps;
    auto made = bitmaps.make(dc.Get(), side, side);
    EXPECT_TRUE(made) << made.error().text();
    if (!made) return out;
    const RectF all{0, 0, static_cast<float>(side), static_cast<float>(side)};
    device_draw(bitmaps, list, all, out);
    return out;
  }
  // Draws `area` of the list into `bitmaps` and copies it into `out`.
  void device_draw(ReadableTarget& bitmaps, const DisplayList& list, const RectF& area, std::vector<uint32_t>& out) {
    dc->SetTarget(bitmaps.target());
    dc->BeginDraw();
    {
      D2dCanvas canvas(*gfx, dc.Get(), &layers);
      draw_display_list(list, canvas, area);
    }
    EXPECT_HRESULT_SUCCEEDED(dc->EndDraw());
    dc->SetTarget(nullptr);
    const auto x0 = static_cast<uint32_t>(area.x), y0 = static_cast<uint32_t>(area.y);
    const auto x1 = static_cast<uint32_t>(area.right()), y1 = static_cast<uint32_t>(area.bottom());
    auto read = bitmaps.read({x0, y0, x1, y1}, [&](const uint8_t* bits, uint32_t pitch) {
      for (uint32_t y = y0; y < y1; ++y)
        std::memcpy(&out[size_t{y} * side + x0], bits + size_t{y} * pitch + size_t{x0} * 4, size_t{x1 - x0} * 4);
    });
    EXPECT_TRUE(read) << read.error().text();
  }
  Rasterizer counted() {
    return [this](const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks) {
      new_rasters += jobs.size();
      for (const RasterJob& j : jobs) new_pixels += uint64_t{j.width} * j.height;
      return (*rasterizer)(jobs, blocks);
    };
  }
  bool composed(const DisplayList& list, std::vector<uint32_t>& pixels) {
    pixels.assign(size_t{side} * side, 0);
    const float s = static_cast<float>(side);
    return frames.draw(list, {0, 0, s, s}, {}, pixels.data(), side, counted());
  }
  // One frame at `t` as the window makes it on `screen`: only what the plan
  // asks for, put together from kept rasters or drawn through the device.
  // True when put together.
  bool window_frame(double t) {
    now = t;
    const float s = static_cast<float>(side);
    if (screen.size() != size_t{side} * side) {
      screen.assign(size_t{side} * side, 0);
      auto made = window_bitmaps.make(dc.Get(), side, side);
      EXPECT_TRUE(made) << made.error().text();
    }
    const RectF damage = window.prepare(scene, s, s);
    frames.repainted(window.prepared(), window.repaints(), t);
    const RasterFrames::Plan plan = frames.plan(*scene.compositor, window.prepared(), damage);
    last_plan = plan;
    last_left.clear();
    if (!(plan.area.w > 0) || !(plan.area.h > 0)) return false;
    const bool put_together = frames.draw(window.prepared(), plan.area, {}, screen.data(), side, counted(),
                                          plan.at_rest, window.apart_within(plan.area), &last_left);
    // What kept rasters left is drawn through the device, as the window does.
    for (const RectF& part : last_left) device_draw(window_bitmaps, window.prepared(), part, screen);
    if (!put_together) device_draw(window_bitmaps, window.prepared(), plan.area, screen);
    window.drawn();
    return put_together && last_left.empty();
  }

  // A raster of the picture scaled 1.5 times, from (x0, y0) of the scaled
  // drawing.
  static RasterJob picture_job(const std::shared_ptr<const Picture>& p, const RectF& clip, int x0, int y0,
                               uint32_t w, uint32_t h) {
    DisplayItem item;
    item.kind = DisplayItem::Kind::Picture;
    item.picture = p;
    item.picture_clip = clip;
    item.local_bounds = item.picture_clip;
    item.transform = Matrix::scale(1.5f, 1.5f) * Matrix::translation(static_cast<float>(-x0), static_cast<float>(-y0));
    item.bounds = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    return RasterJob{std::move(item), w, h};
  }
  // The job drawn through the device where the rasterizer's bitmap has it.
  std::vector<uint32_t> job_on_device(const RasterJob& j) {
    const uint32_t m = D2dRasterizer::kMargin;
    ReadableTarget bitmaps;
    EXPECT_TRUE(bitmaps.make(dc.Get(), m + j.width, m + j.height));
    DisplayList list;
    list.items.push_back(j.item);
    list.items[0].transform = j.item.transform * Matrix::translation(static_cast<float>(m), static_cast<float>(m));
    list.items[0].bounds = {static_cast<float>(m), static_cast<float>(m), static_cast<float>(j.width),
                            static_cast<float>(j.height)};
    dc->SetTarget(bitmaps.target());
    dc->BeginDraw();
    {
      D2dCanvas canvas(*gfx, dc.Get(), &layers);
      draw_display_list(list, canvas, list.items[0].bounds);
    }
    EXPECT_HRESULT_SUCCEEDED(dc->EndDraw());
    dc->SetTarget(nullptr);
    std::vector<uint32_t> out(size_t{j.width} * j.height);
    EXPECT_TRUE(bitmaps.read({m, m, m + j.width, m + j.height}, [&](const uint8_t* bits, uint32_t pitch) {
      for (uint32_t y = 0; y < j.height; ++y)
        std::memcpy(&out[size_t{y} * j.width], bits + size_t{m + y} * pitch + size_t{m} * 4, size_t{j.width} * 4);
    }));
    return out;
  }

  uint32_t side = 120;
  double now = 10;
  SceneFrames window;
  ReadableTarget window_bitmaps;
  std::vector<uint32_t> screen;
  RasterFrames::Plan last_plan;
  std::vector<RectF> last_left;  // of the last frame, drawn through the device
  std::shared_ptr<Gfx> gfx;
  ComPtr<ID2D1DeviceContext> dc;
  D2dLayerTargets layers;
  IslandScene scene;
  std::unique_ptr<D2dRasterizer> rasterizer;
  RasterFrames frames;
  size_t new_rasters = 0;
  uint64_t new_pixels = 0;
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

// A frame put together from kept rasters looks as the device draws it:
// within a few levels on average, and covering what it covers.
void expect_looks_drawn(const std::vector<uint32_t>& kept, const std::vector<uint32_t>& device,
                        const std::string& at) {
  const Difference d = compare(kept, device);
  EXPECT_LT(d.mean, 6.0) << at;
  EXPECT_NEAR(d.coverage, 1.0, 0.04) << at;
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
    expect_looks_drawn(pixels, through_device(list), "at " + std::to_string(t) + " s");
  }
  EXPECT_EQ(new_rasters, made) << "later angles use the rasters already kept";
}

// The ring zoomed back from well over twice its size (the dial collapsing
// into its disc) is sampled from halved copies of the large raster it was
// drawn in, not drawn again: those copies must look as the device draws
// the ring at its own size, with no gaps or shimmer from skipped pixels.
TEST_F(RasterOnDevice, ARingZoomedBackFromALargeRasterLooksAsDrawnThroughTheDevice) {
  side = 160;
  ASSERT_TRUE(scene.ring);
  Visual& root = *scene.ring->ring_root;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(root.set("Scale", Vec3{2.45f, 2.45f, 1}));
  (void)composed(frame_at(12), pixels);
  ASSERT_TRUE(root.set("Scale", Vec3{2.4f, 2.4f, 1}));
  ASSERT_TRUE(composed(frame_at(12.3), pixels)) << "the large ring turning";
  const size_t made = new_rasters;
  for (float scale : {1.3f, 1.0f, 0.8f}) {
    for (double t : {12.6, 13.1}) {
      // Still zooming, so that nothing comes to rest and is drawn exactly.
      const double at = t + scale;
      ASSERT_TRUE(root.set("Scale", Vec3{scale * 1.02f, scale * 1.02f, 1}));
      (void)composed(frame_at(at - 0.01), pixels);
      ASSERT_TRUE(root.set("Scale", Vec3{scale, scale, 1}));
      const DisplayList list = frame_at(at);
      ASSERT_TRUE(composed(list, pixels)) << scale;
      expect_looks_drawn(pixels, through_device(list), "at " + std::to_string(scale) + "x");
    }
  }
  EXPECT_EQ(new_rasters, made) << "every smaller scale is sampled from the large raster";
}

// A raster of a rounded card in one colour, a little inside its block.
RasterJob card_job(uint32_t w, uint32_t h, Rgba colour) {
  RasterJob j;
  j.width = w;
  j.height = h;
  j.item.kind = DisplayItem::Kind::Fill;
  const RectF inside{2, 3, static_cast<float>(w) - 4, static_cast<float>(h) - 5};
  j.item.geometry = Geometry::rounded_rect(inside, 9, 9);
  j.item.brush = colour;
  j.item.local_bounds = inside;
  j.item.bounds = {0, 0, static_cast<float>(w), static_cast<float>(h)};
  return j;
}

// A panel's entrance asks for thousands of rows of rasters in one frame:
// they are drawn in bitmaps of a bounded height, a pass at a time, and each
// comes out as it does when drawn alone.
// Gradients, a glow, grain specks under a rounded layer: what a cover draws.
void paint_cover_like(void*, Canvas& c) {
  const RectF r{0, 0, 60, 40};
  c.push_layer({r, Geometry::rounded_rect(r, 8, 8), 1});
  const GradientStop stops[] = {{0, Rgba{0.8f, 0.2f, 0.5f, 1}}, {1, Rgba{0.1f, 0.2f, 0.6f, 1}}};
  fill_rect_gradient(c, r, {0, 0}, {60, 40}, stops);
  fill_radial_glow(c, {45, 10}, 20, Rgba{1, 0.8f, 0.3f, 0.6f});
  Path grain;
  grain.fill_mode = FillMode::Winding;
  for (int i = 0; i < 300; ++i) {
    const auto x = static_cast<float>(i * 37 % 59), y = static_cast<float>(i * 53 % 39);
    grain.begin({x, y}).lines_to({{x + 0.7f, y}, {x + 0.7f, y + 0.7f}, {x, y + 0.7f}}).end(true);
  }
  c.fill_geometry(Geometry::from_path(std::move(grain)), Rgba{1, 1, 1, 0.3f});
  c.pop_layer();
}

// A drawing that only moves once painted (the Mood view's cover) is drawn
// once into its surface's pixels by the window's device: shown one to one
// at a whole-pixel place, as at rest, those pixels are the drawing's own.
TEST_F(RasterOnDevice, ADrawingPaintedOnceIntoPixelsLooksAsTheDrawingDrawnThere) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Velka.PaintedOnce";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP,
                                0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(comp_attach_window(scene, window, gfx).has_value());
  Compositor& c = *scene.compositor;
  auto shown = [&](bool once, size_t& ops) {
    auto surface = c.create_drawing_surface(90, 60);  // 60 x 40 units at 1.5
    const LayerPaintCallback paint{nullptr, paint_cover_like};
    EXPECT_TRUE(once ? comp_draw_into_surface_once(scene, *surface, paint)
                     : comp_draw_into_surface(scene.scale, *scene.text, *surface, paint));
    ops = surface->picture() ? surface->picture()->size() : 0;
    auto sprite = c.create_sprite_visual();
    sprite->brush = c.create_surface_brush(surface);
    sprite->set_size({90, 60});
    sprite->set_offset({13, 21, 0});
    auto root = c.create_container_visual();
    EXPECT_TRUE(root->children().insert_at_top(sprite));
    return through_device(build_display_list(*root, static_cast<float>(side), static_cast<float>(side)));
  };
  size_t drawing_ops = 0, pixel_ops = 0;
  const std::vector<uint32_t> drawn = shown(false, drawing_ops);
  const std::vector<uint32_t> painted = shown(true, pixel_ops);
  EXPECT_GT(drawing_ops, 3u);
  EXPECT_EQ(pixel_ops, 1u) << "the surface holds one image";
  size_t covered = 0, off = 0;
  int most = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] >> 24) ++covered;
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(static_cast<int>((drawn[i] >> shift) & 255) - static_cast<int>((painted[i] >> shift) & 255));
      most = std::max(most, d);
      if (d > 1) ++off;
    }
  }
  EXPECT_GT(covered, 4000u) << "the drawing is shown";
  EXPECT_EQ(off, 0u) << "channels more than a level apart; the most: " << most;
  DestroyWindow(window);
}

// A raster that begins inside a glyph (an answer's words painted again from
// just before its last word, a typed line from just before the caret) holds
// the pixels of that glyph as the raster of the whole line does: Direct2D
// under Wine draws a glyph that hangs past its bitmap's left or top edge a
// pixel off.
TEST_F(RasterOnDevice, ARasterBeginningInsideAGlyphHoldsThePixelsOfTheWholeLine) {
  PictureRecorder rec(*scene.text);
  auto line = rec.make_text_layout("The moon's pull raises the sea twice a day.", text_style(13), TextAlign::Leading,
                                   280, 20, false);
  ASSERT_TRUE(line.has_value());
  rec.draw_text_layout({6.3f, 5}, **line, Rgba{0.95f, 0.95f, 0.95f, 1});
  const std::shared_ptr<const Picture> picture = rec.finish();
  auto job = [&](int x0, int y0, uint32_t w, uint32_t h) {
    DisplayItem item;
    item.kind = DisplayItem::Kind::Picture;
    item.picture = picture;
    item.picture_clip = {0, 0, 300, 30};
    item.local_bounds = item.picture_clip;
    item.transform = Matrix::translation(static_cast<float>(-x0), static_cast<float>(-y0));
    item.bounds = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    return RasterJob{std::move(item), w, h};
  };
  std::vector<PixelBlock> whole;
  ASSERT_TRUE((*rasterizer)({job(0, 0, 300, 30)}, whole));
  size_t lit = 0;
  for (uint32_t p : whole[0].pixels) lit += (p >> 24) != 0;
  ASSERT_GT(lit, 1000u) << "the line is drawn";
  // Pieces from every column through the first words, each drawn alone
  // (at the corner of the bitmap the rasters are drawn in), and some rows
  // down through the glyphs.
  size_t differ = 0, pieces = 0;
  std::string first;
  for (int y0 : {0, 7}) {
    for (int x0 = 0; x0 < 80; ++x0) {
      std::vector<PixelBlock> piece;
      ASSERT_TRUE((*rasterizer)({job(x0, y0, 40, 20)}, piece));
      ++pieces;
      size_t here = 0;
      for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 40; ++x)
          here += piece[0].pixels[size_t{y} * 40 + x] !=
                  whole[0].pixels[size_t{y + static_cast<uint32_t>(y0)} * 300 + x + static_cast<uint32_t>(x0)];
      if (here && first.empty()) first = "from " + std::to_string(x0) + "," + std::to_string(y0);
      differ += here;
    }
  }
  EXPECT_EQ(differ, 0u) << "pixels unlike the whole line's in " << pieces << " pieces, the first " << first;
}

// Words on a panel's colour (what a streamed answer's new words and a
// panel's text layer draw) are drawn without a pass through the device,
// and come out as the device draws them; a job with anything more goes
// through the device (but for its text, drawn over the device's pixels).
TEST_F(RasterOnDevice, RastersOfTextAloneAreDrawnWithoutTheDeviceAsItDrawsThem) {
  auto picture = [&](bool rounded) {
    PictureRecorder rec(*scene.text);
    rec.fill_rect({0, 0, 300, 90}, Rgba{0.11f, 0.11f, 0.12f, 1});
    if (rounded) rec.fill_rounded_rect({4, 4, 60, 20}, 6, 6, Rgba{0.3f, 0.3f, 0.35f, 1});
    auto body = rec.make_text_layout("The moon's pull raises the sea twice a day; AV Ty 11:11, a link and more.",
                                     text_style(13), TextAlign::Leading, 230, 60, true);
    auto title = rec.make_text_layout("Tides", text_style(20, FontFamily::SegoeUi, 2), TextAlign::Leading, 200, 30,
                                      false);
    EXPECT_TRUE(body.has_value() && title.has_value());
    if (!body || !title) return rec.finish();
    (*body)->set_colour({50, 6}, Rgba{0.392f, 0.824f, 1, 1});
    rec.draw_text_layout({8, 2}, **title, Rgba{1, 1, 1, 1});
    rec.push_clip({0, 30, 300, 44.5f});
    rec.draw_text_layout({8.4f, 31}, **body, Rgba{0.95f, 0.95f, 0.95f, 0.9f});
    rec.pop_clip();
    return rec.finish();
  };
  const auto words = picture(false), card = picture(true);
  // Rasters beginning inside the words, as an answer's repaints do.
  const RectF clip{0, 0, 300, 90};
  const std::vector<RasterJob> jobs = {
      picture_job(words, clip, 0, 0, 450, 135), picture_job(words, clip, 97, 50, 120, 40),
      picture_job(words, clip, 13, 3, 61, 33), picture_job(card, clip, 0, 0, 450, 135)};
  const uint64_t passes = rasterizer->device_passes(), off = rasterizer->cpu_rasters();
  std::vector<PixelBlock> blocks;
  ASSERT_TRUE((*rasterizer)({jobs[0], jobs[1], jobs[2]}, blocks));
  EXPECT_EQ(rasterizer->device_passes() - passes, 0u) << "text alone needs no pass";
  EXPECT_EQ(rasterizer->cpu_rasters() - off, 3u);
  std::vector<PixelBlock> mixed;
  ASSERT_TRUE((*rasterizer)({jobs[1], jobs[3]}, mixed));
  EXPECT_EQ(rasterizer->device_passes() - passes, 1u) << "a rounded card goes through the device";
  EXPECT_EQ(rasterizer->cpu_rasters() - off, 4u);
  blocks.push_back(mixed[1]);
  for (size_t k = 0; k < jobs.size(); ++k) {
    const std::vector<uint32_t> device = job_on_device(jobs[k]);
    size_t differ = 0, lit = 0;
    for (size_t i = 0; i < device.size(); ++i) {
      differ += blocks[k].pixels[i] != device[i];
      lit += (device[i] & 0xff) > 0x40;
    }
    EXPECT_GT(lit, 40u) << "job " << k << " shows its words";
    EXPECT_EQ(differ, 0u) << "job " << k;
  }
  EXPECT_EQ(mixed[0].pixels, blocks[1].pixels) << "drawn alike beside a job of the device";
}

// Settings' cards: the device draws the cards, outlines and toggles, and
// the CPU their labels over its pixels, unless something drawn after a
// label touches it; either way the pixels are the device's whole drawing.
TEST_F(RasterOnDevice, TextBesideWhatOnlyTheDeviceDrawsIsDrawnOnTheCpuWhereNothingLaterTouchesIt) {
  enum Later { Toggle, Badge, Underlined };
  auto picture = [&](Later later) {
    PictureRecorder rec(*scene.text);
    rec.fill_rect({0, 0, 300, 120}, Rgba{0.11f, 0.11f, 0.12f, 1});
    const Rgba card{0.2f, 0.2f, 0.22f, 1}, line{0.4f, 0.4f, 0.45f, 1};
    rec.fill_rounded_rect({6, 6, 288, 50}, 10, 10, card);
    rec.draw_rounded_rect({6.5f, 6.5f, 287, 49}, 10, 10, line, 1, nullptr);
    rec.fill_rounded_rect({6, 62, 288, 50}, 10, 10, card);
    auto title = rec.make_text_layout("Start with Windows", text_style(14), TextAlign::Leading, 200, 20, false);
    auto hint = rec.make_text_layout("Opens at sign-in, quietly, in its corner.", text_style(12),
                                     TextAlign::Leading, 220, 18, false);
    auto other = rec.make_text_layout("Sounds", text_style(14, FontFamily::SegoeUi, 2), TextAlign::Leading, 200, 20,
                                      false);
    EXPECT_TRUE(title.has_value() && hint.has_value() && other.has_value());
    if (!title || !hint || !other) return rec.finish();
    if (later == Underlined) (*other)->set_underline({0, 6}, true);
    rec.draw_text_layout({18, 12}, **title, Rgba{1, 1, 1, 1});
    rec.draw_text_layout({18.4f, 32}, **hint, Rgba{0.7f, 0.7f, 0.75f, 1});
    rec.draw_text_layout({18, 78}, **other, Rgba{1, 1, 1, 1});
    // The toggle beside the first label, drawn after it.
    rec.fill_rounded_rect({246, 20, 36, 20}, 10, 10, Rgba{0.392f, 0.824f, 1, 1});
    rec.fill_ellipse({272, 30}, 7, 7, Rgba{1, 1, 1, 1});
    rec.draw_ellipse({160, 87}, 8, 8, line, 1.5f, nullptr);
    // A badge over the second card's word.
    if (later == Badge) rec.fill_ellipse({50, 86}, 6, 6, Rgba{0.9f, 0.2f, 0.3f, 1});
    return rec.finish();
  };
  const struct {
    const char* name;
    Later later;
    uint64_t texts_on_cpu, passes;
  } cases[] = {
      {"a toggle beside its label", Toggle, 1, 1},
      {"a badge over a word", Badge, 0, 1},
      // Found only as its glyphs are walked: the device draws it all again.
      {"an underlined word", Underlined, 0, 2},
  };
  const RectF clip{0, 0, 300, 120};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = picture(c.later);
    for (const RasterJob& j : {picture_job(p, clip, 0, 0, 450, 180), picture_job(p, clip, 21, 13, 300, 140)}) {
      const uint64_t passes = rasterizer->device_passes(), texts = rasterizer->cpu_texts();
      std::vector<PixelBlock> blocks;
      ASSERT_TRUE((*rasterizer)({j}, blocks));
      EXPECT_EQ(rasterizer->cpu_texts() - texts, c.texts_on_cpu);
      EXPECT_EQ(rasterizer->device_passes() - passes, c.passes);
      const std::vector<uint32_t> device = job_on_device(j);
      size_t differ = 0, lit = 0;
      for (size_t i = 0; i < device.size(); ++i) {
        differ += blocks[0].pixels[i] != device[i];
        lit += (device[i] & 0xff) > 0xc0;
      }
      EXPECT_GT(lit, 200u) << "the labels show";
      EXPECT_EQ(differ, 0u);
    }
  }
}

TEST_F(RasterOnDevice, AFramesManyRastersAreDrawnInBoundedPassesAsEachAlone) {
  // Mostly one to a row (two do not fit beside each other), some 3,400 rows,
  // with one raster taller than a pass by itself and small ones after it.
  const std::vector<RasterJob> jobs = {
      card_job(300, 500, {0.9f, 0.2f, 0.3f, 1}),    card_job(300, 500, {0.2f, 0.8f, 0.4f, 0.7f}),
      card_job(200, 1100, {0.3f, 0.4f, 1, 1}),      card_job(300, 500, {1, 1, 1, 0.5f}),
      card_job(120, 40, {0.1f, 0.1f, 0.1f, 1}),     card_job(120, 40, {0.9f, 0.9f, 0.2f, 1}),
      card_job(510, 700, {0.5f, 0.3f, 0.8f, 0.9f}),
  };
  std::vector<PixelBlock> together;
  ASSERT_TRUE((*rasterizer)(jobs, together));
  ASSERT_EQ(together.size(), jobs.size());
  constexpr uint32_t m = D2dRasterizer::kMargin;
  EXPECT_LE(rasterizer->held_pixels(), uint64_t{512 + m} * (1100 + m)) << "the bitmap grew to hold every row of the frame";
  for (size_t n = 0; n < jobs.size(); ++n) {
    D2dRasterizer alone_rasterizer(*gfx, dc.Get(), &layers);
    std::vector<PixelBlock> alone;
    ASSERT_TRUE(alone_rasterizer({jobs[n]}, alone));
    ASSERT_EQ(together[n].width, jobs[n].width);
    ASSERT_EQ(together[n].height, jobs[n].height);
    int differ = 0, most = 0;  // channels
    for (size_t i = 0; i < alone[0].pixels.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = std::abs(static_cast<int>((together[n].pixels[i] >> shift) & 255) -
                               static_cast<int>((alone[0].pixels[i] >> shift) & 255));
        if (d) ++differ;
        most = std::max(most, d);
      }
    // Under Wine a curve's edge pixel may flip with where the raster lies in
    // the bitmap; a raster read from the wrong place differs in thousands.
    EXPECT_LE(differ, 8) << "raster " << n << ", by up to " << most << " levels";
  }
}

// A panel's content makes one large raster as it comes in; the frames
// after it make a few small ones (a chip, a toggle's knob). Reading those
// back through the large bitmap maps all of it (tens of milliseconds a
// frame under Wine): they are drawn in a bitmap near their own size.
TEST_F(RasterOnDevice, SmallRastersAfterALargeOneAreDrawnInABitmapNearTheirSize) {
  std::vector<PixelBlock> large;
  ASSERT_TRUE((*rasterizer)({card_job(520, 590, {0.2f, 0.3f, 0.9f, 1})}, large));
  EXPECT_GE(rasterizer->held_pixels(), uint64_t{520} * 590);
  const std::vector<RasterJob> small = {card_job(39, 39, {0.9f, 0.5f, 0.1f, 0.8f}), card_job(123, 64, {1, 1, 1, 0.6f})};
  for (int frame = 0; frame < 2; ++frame) {
    std::vector<PixelBlock> blocks;
    ASSERT_TRUE((*rasterizer)(small, blocks));
    ASSERT_EQ(blocks.size(), small.size());
    EXPECT_LE(rasterizer->held_pixels(), uint64_t{256} * 256) << "frame " << frame << " after the large raster";
    for (size_t n = 0; n < small.size(); ++n) {
      D2dRasterizer alone_rasterizer(*gfx, dc.Get(), &layers);
      std::vector<PixelBlock> alone;
      ASSERT_TRUE(alone_rasterizer({small[n]}, alone));
      ASSERT_EQ(blocks[n].pixels.size(), alone[0].pixels.size());
      size_t differ = 0;
      for (size_t i = 0; i < alone[0].pixels.size(); ++i) differ += blocks[n].pixels[i] != alone[0].pixels[i];
      EXPECT_LE(differ, 8u) << "raster " << n << " in frame " << frame;
    }
  }
  // A large one again grows it as before.
  ASSERT_TRUE((*rasterizer)({card_job(520, 590, {0.2f, 0.3f, 0.9f, 1})}, large));
  EXPECT_GE(rasterizer->held_pixels(), uint64_t{520} * 590);
}

// The open dial and a card's entrance, each in a scene of its own.
class MotionOnDevice : public RasterOnDevice {
 protected:
  void SetUp() override {
    RasterOnDevice::SetUp();
    if (HasFatalFailure()) return;
    auto s = comp_init(comp_scene_typesetter(gfx), 1.5f);
    ASSERT_TRUE(s.has_value()) << s.error().message;
    scene = std::move(*s);
    scene.compositor->set_clock([this] { return now; });
    side = 320;
  }
  // The pill at `pill` with corners `radius` and the card layer clipped by
  // it, shown at once.
  void show_pill_with_card(const RectF& pill, float radius) {
    scene.instant = true;
    ASSERT_TRUE(comp_apply_colour(scene, Rgba{0.55f, 0.6f, 0.9f, 1}));
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, pill, radius, {}, 0));
    ASSERT_TRUE(comp_move_layer(scene, "card", {0, 0, 128, 68}, {nullptr, paint_card}));
    scene.instant = false;
  }
  static void paint_card(void*, Canvas& c) {
    c.fill_rounded_rect({4, 4, 120, 60}, 10, 10, Rgba{0.95f, 0.9f, 0.8f, 1});
    c.fill_ellipse({30, 34}, 12, 12, Rgba{0.2f, 0.5f, 0.9f, 1});
    c.draw_line({50, 24}, {110, 24}, Rgba{0.1f, 0.1f, 0.1f, 1}, 3);
    c.draw_line({50, 42}, {96, 42}, Rgba{0.4f, 0.1f, 0.1f, 0.8f}, 2);
  }
};

TEST_F(MotionOnDevice, TheOpenDialPutTogetherFromKeptRastersLooksAsDrawnThroughTheDevice) {
  std::vector<DialBubbleInfo> layout;
  for (int i = 0; i < 6; ++i) layout.push_back({static_cast<float>(i) * 1.0472f, Rgba{0.2f, 0.6f, 1, 1}});
  const Rgba stops[] = {Rgba{0.9f, 0.4f, 0.2f, 1}};
  ASSERT_TRUE(comp_show_dial(scene, 100, 100, 70, 0, 0, stops, layout, {30, 30, 23}));
  // Its springs and fade settle; from then on the comets and the star turn.
  for (double t = 10; t < 11.5; t += 1.0 / 60) (void)window_frame(t);
  const size_t made = new_rasters;
  int kept = 0, frames_drawn = 0;
  for (double t = 11.5; t < 12.5; t += 1.0 / 60) {
    ++frames_drawn;
    if (window_frame(t)) ++kept;
  }
  EXPECT_EQ(kept, frames_drawn) << "every frame of the open dial comes from kept rasters";
  EXPECT_LE(new_rasters, made + 4) << "the turning comets and star reuse their rasters";
  for (double t : {12.51, 13.2, 14.05}) {
    ASSERT_TRUE(window_frame(t)) << t;
    const Difference d = compare(screen, through_device(frame_at(t)));
    EXPECT_LT(d.mean, 6.0) << "at " << t << " s";
    EXPECT_NEAR(d.coverage, 1.0, 0.04) << "at " << t << " s";
  }
}

// A chord and a circle drawn on, as the dial's are when it opens: their
// frames come from a raster of each whole stroke, cut to what the trim
// keeps, and must look as the device draws each trimmed stroke, from the
// first sliver to nearly whole, still or growing; at rest, exactly.
TEST_F(MotionOnDevice, StrokesDrawnOnFromTheirWholeRastersLookAsDrawnThroughTheDeviceAndEndExactly) {
  Compositor& c = *scene.compositor;
  struct Case {
    const char* what;
    bool circle;
    bool grows;  // the stroke's visual zooms in as it is drawn on
  } cases[] = {{"a chord", false, false}, {"a chord growing", false, true}, {"a circle", true, false},
               {"a circle growing", true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto v = c.create_shape_visual();
    v->set_relative_size({1, 1});
    std::shared_ptr<CompositionGeometry> geometry;
    std::shared_ptr<CompositionSpriteShape> shape;
    if (!k.circle) {
      auto line = c.create_line_geometry();
      ASSERT_TRUE(line->set("Start", Vec2{40.3f, 60.6f}));
      ASSERT_TRUE(line->set("End", Vec2{250.2f, 190.1f}));
      auto gradient = c.create_linear_gradient_brush();
      gradient->absolute = true;
      (void)gradient->set("StartPoint", Vec2{40.3f, 60.6f});
      (void)gradient->set("EndPoint", Vec2{250.2f, 190.1f});
      gradient->stops = {{0.0f, Rgba{0.2f, 0.6f, 1, 0.9f}}, {1.0f, Rgba{1, 0.4f, 0.3f, 0.9f}}};
      shape = c.create_sprite_shape(line);
      shape->stroke_brush = gradient;
      (void)shape->set("StrokeThickness", 4.5f);
      shape->stroke_start_cap = shape->stroke_end_cap = CapStyle::Round;
      geometry = line;
    } else {
      auto circle = c.create_ellipse_geometry();
      ASSERT_TRUE(circle->set("Center", Vec2{160.5f, 150.25f}));
      ASSERT_TRUE(circle->set("Radius", Vec2{52, 52}));
      shape = c.create_sprite_shape(circle);
      shape->stroke_brush = c.create_color_brush(Rgba{1, 0.65f, 0.23f, 0.8f});
      (void)shape->set("StrokeThickness", 1.2f);
      geometry = circle;
    }
    v->shapes.push_back(shape);
    ASSERT_TRUE(v->set("CenterPoint", Vec3{160, 150, 0}));
    ASSERT_TRUE(comp_trim_end_animation(true, c, *geometry, 0));
    if (k.grows) {
      ASSERT_TRUE(v->set("Scale", Vec3{0.7f, 0.7f, 1}));
      auto zoom = c.create_key_frame_animation(3);
      ASSERT_TRUE(zoom->insert_key_frame(1.0f, Vec3{1, 1, 1}));
      zoom->set_duration_ticks(600 * kTicksPerMs);
      ASSERT_TRUE(v->start_animation("Scale", zoom));
    }
    ASSERT_TRUE(scene.underlay->children().insert_at_top(v));
    const size_t made = new_rasters;
    int compared = 0;
    const double start = now;
    // Whether every pixel `a` draws lies within `reach` pixels of one `b` draws.
    auto within = [this](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int reach) {
      const auto n = static_cast<int>(side);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          if ((a[size_t(y) * side + size_t(x)] >> 24) < 64) continue;
          bool found = false;
          for (int v = std::max(0, y - reach); v <= std::min(n - 1, y + reach) && !found; ++v)
            for (int u = std::max(0, x - reach); u <= std::min(n - 1, x + reach) && !found; ++u)
              found = b[size_t(v) * side + size_t(u)] != 0;
          if (!found) return false;
        }
      return true;
    };
    for (double t = start; t < start + 0.62; t += 1.0 / 60) {
      const bool kept = window_frame(t);
      const float trim = geometry->trim_end();
      if (!(trim > 0) || trim >= 1) continue;
      EXPECT_TRUE(kept) << "at " << t << " s: the draw-on is put together from kept rasters";
      const std::vector<uint32_t> device = through_device(frame_at(t));
      const std::string at = "at " + std::to_string(t) + " s, trim " + std::to_string(trim);
      // The device here draws strokes unsmoothed, round caps flat and an
      // arc of a circle a pixel off the circle: the kept frame is within
      // reach of a cap of what it draws, and covers as much but for a
      // cap's worth at either end.
      EXPECT_TRUE(within(screen, device, 3)) << at << ": drawn where the device draws nothing";
      EXPECT_TRUE(within(device, screen, 3)) << at << ": the device draws where the kept frame shows nothing";
      const Difference d = compare(screen, device);
      double drawn = 0;
      for (uint32_t px : device) drawn += (px >> 24) / 255.0;
      if (drawn >= 60) {
        EXPECT_NEAR(d.coverage, 1.0, 0.1) << at;
      }
      ++compared;
    }
    EXPECT_GE(compared, 20);
    EXPECT_LE(new_rasters - made, 4u) << "the whole stroke is drawn a few times at most, not once a frame";
    // At rest the window shows exactly what the device draws.
    double t = now;
    for (int n = 0; n < 120 && !(last_plan.at_rest && last_plan.area.w > 0); ++n) (void)window_frame(t += 1.0 / 60);
    ASSERT_EQ(geometry->trim_end(), 1.0f);
    const std::vector<uint32_t> exact = through_device(frame_at(t));
    size_t differ = 0;
    for (size_t i = 0; i < exact.size(); ++i) differ += screen[i] != exact[i];
    EXPECT_EQ(differ, 0u) << "the stroke at rest is drawn exactly";
    scene.underlay->children().remove(*v);
    for (int n = 0; n < 10; ++n) (void)window_frame(t += 1.0 / 60);
  }
}

TEST_F(MotionOnDevice, ACardsEntranceLooksAsDrawnThroughTheDeviceAndEndsExactly) {
  const RectF rect{20, 20, 128, 68};
  scene.instant = true;
  ASSERT_TRUE(comp_set_rounded_rect(scene, 0, rect, 12, {}, 0));
  scene.instant = false;
  for (double t = 10; t < 10.3; t += 1.0 / 60) (void)window_frame(t);
  ASSERT_TRUE(comp_update_layer(scene, 0, "card", rect, 0, {nullptr, paint_card}));
  int kept = 0;
  bool compared = false;
  double t = 10.3;
  for (; t < 11.5; t += 1.0 / 60) {
    if (!window_frame(t)) continue;
    ++kept;
    // Midway through the fade and the zoom.
    if (!compared && t > 10.42) {
      compared = true;
      const Difference d = compare(screen, through_device(frame_at(t)));
      EXPECT_LT(d.mean, 6.0) << "at " << t << " s";
      EXPECT_NEAR(d.coverage, 1.0, 0.04) << "at " << t << " s";
    }
  }
  EXPECT_GE(kept, 15) << "the entrance's frames come from kept rasters";
  EXPECT_TRUE(compared);
  // Everything has come to rest: the next frame draws exactly what the
  // device draws, over whatever was put together.
  EXPECT_FALSE(scene.compositor->animating());
  EXPECT_FALSE(window_frame(t));
  EXPECT_TRUE(last_plan.at_rest);
  EXPECT_EQ(screen, through_device(frame_at(t))) << "the frame at rest is the exact one";
}

// The pill growing from a sliver into a panel, with its rim, shadows and a
// layer clipped by it: its corners and edges are stretched from small kept
// rasters while its size springs, and what the device draws at rest ends it.
TEST_F(MotionOnDevice, APillGrowingFromKeptCornersLooksAsDrawnThroughTheDeviceAndEndsExactly) {
  ASSERT_NO_FATAL_FAILURE(show_pill_with_card({70, 8, 60, 16}, 8));
  for (double t = 10; t < 10.3; t += 1.0 / 60) (void)window_frame(t);
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {10, 8, 180, 120}, 14, {true, 0.5f, 0.8f}, 0));
  int kept = 0, frames_drawn = 0, compared = 0;
  double t = 10.3;
  for (; t < 12; t += 1.0 / 60) {
    if (!scene.compositor->animating()) break;
    ++frames_drawn;
    if (!window_frame(t)) continue;
    ++kept;
    // While it grows and its corners spring from one radius to the other.
    if (compared < 3 && t > 10.36 + compared * 0.08) {
      ++compared;
      const Difference d = compare(screen, through_device(frame_at(t)));
      EXPECT_LT(d.mean, 6.0) << "at " << t << " s";
      EXPECT_NEAR(d.coverage, 1.0, 0.04) << "at " << t << " s";
    }
  }
  EXPECT_EQ(compared, 3);
  EXPECT_GE(kept, frames_drawn - 1) << "after its first frame the pill grows from kept rasters";
  EXPECT_FALSE(window_frame(t + 0.1));
  EXPECT_TRUE(last_plan.at_rest);
  EXPECT_EQ(screen, through_device(frame_at(t + 0.1))) << "the frame at rest is the exact one";
}

// A panel that reaches its size while a card beside it still grows (the
// chips sliding out beside Settings): its large layers stop, keep the
// pixels they were last put together with while the card moves, and the
// frame at rest draws them exactly.
TEST_F(MotionOnDevice, APanelThatStopsWhileACardStillGrowsLooksAsDrawnThroughTheDeviceAndEndsExactly) {
  side = 420;
  ASSERT_NO_FATAL_FAILURE(show_pill_with_card({100, 8, 60, 16}, 8));
  scene.instant = true;
  ASSERT_TRUE(comp_set_rounded_rect(scene, 0u, {200, 248, 16, 16}, 8, {}, 0));
  scene.instant = false;
  for (double t = 10; t < 10.3; t += 1.0 / 60) (void)window_frame(t);
  // 360 x 300 pixels: too large to be made exact whole in a frame.
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {10, 8, 240, 200}, 14, {true, 0.25f, 1.0f}, 0));
  ASSERT_TRUE(comp_set_rounded_rect(scene, 0u, {150, 240, 110, 30}, 14, {true, 0.6f, 1.0f}, 150));
  int kept = 0, frames_drawn = 0, compared = 0;
  double t = 10.3;
  for (; t < 13; t += 1.0 / 60) {
    if (!scene.compositor->animating()) break;
    ++frames_drawn;
    if (!window_frame(t)) continue;
    ++kept;
    if (t > 10.4 + compared * 0.15) {
      ++compared;
      const Difference d = compare(screen, through_device(frame_at(t)));
      EXPECT_LT(d.mean, 6.0) << "at " << t << " s";
      EXPECT_NEAR(d.coverage, 1.0, 0.04) << "at " << t << " s";
    }
  }
  EXPECT_GE(compared, 5);
  EXPECT_EQ(kept, frames_drawn) << "the panel's stop and the card's growth come from kept rasters";
  EXPECT_FALSE(window_frame(t + 0.1));
  EXPECT_TRUE(last_plan.at_rest);
  EXPECT_EQ(screen, through_device(frame_at(t + 0.1))) << "the frame at rest is the exact one";
}

// A pill given a new size while it grows (an answer's panel a line taller,
// and again) holds still for the frame its spring starts in: that frame is
// put together from small rasters of its corners drawn where its edges
// now lie, looks as the device draws it, and makes no raster of all of it.
TEST_F(MotionOnDevice, APillHeldStillAsItsSpringIsGivenNewSizesLooksAsDrawnAndMakesNoRasterOfAllOfIt) {
  side = 420;
  ASSERT_NO_FATAL_FAILURE(show_pill_with_card({10, 8, 240, 150}, 14));
  double t = 10;
  for (; t < 10.3; t += 1.0 / 60) (void)window_frame(t);
  // 360 pixels wide and 300 to 390 high: well past what is kept whole.
  const float heights[] = {200, 230, 260};
  int held = 0, frames_drawn = 0, kept = 0;
  for (float h : heights) {
    // Given as the next frame is due, as the chat's refresh does: that
    // frame shows the spring's start.
    now = t;
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {10, 8, 240, h}, 14, {true, 0.34f, 0.82f}, 0));
    for (int n = 0; n < 9; ++n, t += 1.0 / 60) {
      new_pixels = 0;
      const bool put_together = window_frame(t);
      if (last_plan.area.w > 0) {
        ++frames_drawn;
        kept += put_together;
      }
      if (n > 0 || h == heights[0]) continue;
      // The frame a new spring starts in, on the pill's way: where the
      // last frame left it.
      ++held;
      EXPECT_TRUE(put_together) << "height " << h;
      // Its corners' rasters, and the clip and layer where the frame first
      // needs them whole: less than one raster of the pill.
      EXPECT_LT(new_pixels, uint64_t{360} * 300) << "height " << h << ": no raster of all of it";
      const Difference d = compare(screen, through_device(frame_at(t)));
      EXPECT_LT(d.mean, 1.0) << "height " << h;
      EXPECT_NEAR(d.coverage, 1.0, 0.01) << "height " << h;
    }
  }
  EXPECT_EQ(held, 2);
  EXPECT_EQ(kept, frames_drawn) << "every frame comes from kept rasters";
  for (; scene.compositor->animating() && t < 13; t += 1.0 / 60) (void)window_frame(t);
  EXPECT_FALSE(window_frame(t + 0.1));
  EXPECT_TRUE(last_plan.at_rest);
  EXPECT_EQ(screen, through_device(frame_at(t + 0.1))) << "the frame at rest is the exact one";
}

// A panel (a numbered card: shadows, opaque body, rim) with a row whose
// time changes: the frame after it draws only the parts that changed, and
// what it leaves out there (the clear, the shadows and rim the body hides)
// changes no pixel of what a whole drawing gives.
class PanelOnDevice : public RasterOnDevice {
 protected:
  void SetUp() override {
    RasterOnDevice::SetUp();
    if (HasFatalFailure()) return;
    side = 240;
    scene.instant = true;
    // The corner disc collapsed to nothing, the panel in a card of its own.
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 0, 0}, 0, {}, 0).has_value());
    ASSERT_TRUE(comp_set_rounded_rect(scene, 0u, panel, 24, {}, 0).has_value());
    show("24:34", 0.30f);
  }
  void show(std::string text, float done) {
    row = {std::move(text), done};
    ASSERT_TRUE(comp_update_layer(scene, 0, "Row", panel, 0, {&row, paint_row}).has_value());
  }
  struct Row {
    std::string time;
    float done = 0;  // of the ring
  };
  static void paint_row(void* env, Canvas& c) {
    const Row& r = *static_cast<const Row*>(env);
    c.fill_rect({0, 0, 150, 20}, Rgba{0.1f, 0.1f, 0.12f, 1});
    c.draw_ellipse({24, 50}, 10, 10, Rgba{0.3f, 0.3f, 0.3f, 1}, 3, nullptr);
    c.draw_geometry(Geometry::from_path(arc_path({24, 50}, 10, 0, r.done)), Rgba{0.2f, 0.8f, 0.9f, 1}, 3, nullptr);
    auto l = c.make_text_layout(r.time, text_style(14), TextAlign::Leading, 60, 24, false);
    if (l) c.draw_text_layout({70, 40}, **l, {1, 1, 1, 1});
  }
  static Path arc_path(Point centre, float radius, float from, float to) {
    std::vector<Point> pts;
    for (int i = 0; i <= 24; ++i) {
      const float a = 6.2831853f * (from + (to - from) * static_cast<float>(i) / 24) - 1.5707963f;
      pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return polyline_path(pts);
  }
  const RectF panel{4, 4, 150, 90};  // units of 1.5 px: 225 x 135 px
  Row row;
};

TEST_F(PanelOnDevice, ItsChangedPartsDrawnAloneLookAsTheWholeFrameDrawn) {
  const DisplayList before = frame_at(20);
  show("24:33", 0.31f);
  const DisplayList after = frame_at(21);
  const std::vector<RectF> parts = display_damage_parts(before, after);
  ASSERT_FALSE(parts.empty());
  // Inside the black body: drawn without the clear, the shadows and the
  // rim, and the row's content without a layer.
  for (const RectF& p : parts) {
    RecordingCanvas recorded;
    draw_display_list(after, recorded, p);
    EXPECT_TRUE(recorded.ops_of(DrawOp::Kind::Clear).empty()) << p.x << "," << p.y << " " << p.w << "x" << p.h;
    EXPECT_TRUE(recorded.ops_of(DrawOp::Kind::DrawRoundedRect).empty()) << p.x << "," << p.y;
    EXPECT_TRUE(recorded.ops_of(DrawOp::Kind::PushLayer).empty()) << p.x << "," << p.y;
  }

  // The window's pixels: the frame before, whole, then the parts of the
  // frame after, each drawn as the window draws it.
  const std::vector<uint32_t> old = through_device(before);
  std::vector<uint32_t> window = old;
  ReadableTarget bitmaps;
  ASSERT_TRUE(bitmaps.make(dc.Get(), side, side));
  for (const RectF& p : parts) device_draw(bitmaps, after, p, window);
  const std::vector<uint32_t> whole = through_device(after);
  size_t differ = 0, inside_parts = 0;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const size_t i = size_t{y} * side + x;
      differ += window[i] != whole[i];
      for (const RectF& p : parts)
        inside_parts += static_cast<float>(x) >= p.x && static_cast<float>(x) < p.right() &&
                        static_cast<float>(y) >= p.y && static_cast<float>(y) < p.bottom() && whole[i] != old[i];
    }
  EXPECT_EQ(differ, 0u) << "pixels that differ from the whole frame drawn through the device";
  EXPECT_GT(inside_parts, 0u) << "the parts hold what changed";
}

// A panel's painted layer, larger than a raster kept whole, over a cover
// that drifts (scaling slowly for ever), with a heart: in a row below the
// cover, or in the part of the layer kept round the cover. A click
// repaints the layer with the heart filled: the frame that shows it draws
// the heart through the device and puts the rest together from what was
// kept (the layer's pixels round the cover included), or, where the heart
// lies in those kept pixels, paints them again there and puts it all
// together.
struct HeartPlace {
  const char* name;
  Point heart;  // panel units
  bool kept;    // in the layer's pixels kept round the cover
};

class RepaintOnDevice : public MotionOnDevice, public testing::WithParamInterface<HeartPlace> {
 protected:
  void SetUp() override {
    MotionOnDevice::SetUp();
    if (HasFatalFailure()) return;
    Compositor& c = *scene.compositor;
    scene.instant = true;
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 210, 210}, 20, {}, 0));
    // The cover: a layer of its own under the panel's, clipped round.
    cover = c.create_container_visual();
    cover->set_offset({24, 24, 0});
    cover->set_size({180, 90});
    auto surface = c.create_drawing_surface(180, 90);
    auto sprite = c.create_sprite_visual();
    sprite->brush = c.create_surface_brush(surface);
    sprite->set_size({180, 90});
    ASSERT_TRUE(cover->children().insert_at_top(sprite));
    ASSERT_TRUE(comp_draw_into_surface(1.5f, *scene.text, *surface, {nullptr, paint_cover}));
    auto g = c.create_rounded_rectangle_geometry();
    ASSERT_TRUE(g->set("Size", Vec2{180, 90}));
    ASSERT_TRUE(g->set("CornerRadius", Vec2{18, 18}));
    cover->clip = c.create_geometric_clip(g);
    ASSERT_TRUE(sprite->set("CenterPoint", Vec3{90, 45, 0}));
    auto drift = c.create_key_frame_animation(3);
    ASSERT_TRUE(drift->insert_key_frame(0, Vec3{1, 1, 1}));
    ASSERT_TRUE(drift->insert_key_frame(0.5f, Vec3{1.08f, 1.08f, 1}));
    ASSERT_TRUE(drift->insert_key_frame(1, Vec3{1, 1, 1}));
    drift->set_duration_ticks(static_cast<int64_t>(22 * kTicksPerSec));
    drift->set_forever(true);
    ASSERT_TRUE(sprite->start_animation("Scale", drift));
    ASSERT_TRUE(scene.layer_root->children().insert_above(cover, *scene.backdrop));
    scene.instant = false;
  }
  void show(bool liked) {
    heart.liked = liked;
    ASSERT_TRUE(comp_move_layer(scene, "panel", panel, {&heart, paint_panel}));
  }
  static void paint_cover(void*, Canvas& c) {
    c.fill_rect({0, 0, 120, 60}, Rgba{0.75f, 0.2f, 0.25f, 1});
    for (int i = 0; i < 6; ++i)
      c.fill_ellipse({10 + 20.0f * static_cast<float>(i), 30}, 7, 7, Rgba{0.95f, 0.85f, 0.3f, 1});
    c.draw_line({0, 12}, {120, 48}, Rgba{0.1f, 0.1f, 0.4f, 1}, 2);
  }
  struct Heart {
    Point at;
    bool liked = false;
  };
  // The card's frame round the cover (which shows through it), a button
  // row, a song's line and the heart.
  static void paint_panel(void* env, Canvas& c) {
    const Heart& h = *static_cast<const Heart*>(env);
    c.draw_rounded_rect({12, 12, 128, 68}, 12, 12, Rgba{0.8f, 0.7f, 0.5f, 1}, 4);
    c.fill_ellipse({110, 46}, 16, 16, Rgba{1, 1, 1, 0.3f});
    c.fill_rounded_rect({12, 96, 60, 20}, 10, 10, Rgba{0.2f, 0.2f, 0.22f, 1});
    c.draw_line({12, 140}, {120, 140}, Rgba{0.9f, 0.9f, 0.9f, 1}, 2);
    if (h.liked) c.fill_ellipse(h.at, 6, 6, Rgba{0.95f, 0.25f, 0.45f, 1});
    else c.draw_ellipse(h.at, 6, 6, Rgba{0.6f, 0.6f, 0.6f, 1}, 1.5f);
  }
  const RectF panel{0, 0, 200, 200};  // units of 1.5 px: 300 x 300 px, too large to keep whole
  std::shared_ptr<ContainerVisual> cover;
  Heart heart;
};

TEST_P(RepaintOnDevice, AHeartFilledOverADriftingCoverIsDrawnAloneAndTheRestPutTogether) {
  const HeartPlace& c = GetParam();
  {
    heart.at = c.heart;
    scene.instant = true;
    show(false);
    scene.instant = false;
    double t = 10;
    for (; t < 11; t += 1.0 / 60) (void)window_frame(t);
    ASSERT_TRUE(window_frame(t += 1.0 / 60)) << "the drift is put together from kept rasters";
    size_t made = new_rasters;
    for (bool liked : {true, false}) {
      SCOPED_TRACE(liked ? "filled" : "emptied");
      show(liked);
      t += 1.0 / 60;
      const std::vector<uint32_t> before = screen;
      const bool put_together = window_frame(t);
      double left_px = 0;
      for (const RectF& p : last_left) left_px += static_cast<double>(p.w) * p.h;
      if (c.kept) {
        EXPECT_TRUE(put_together) << "the heart's part of the kept pixels is painted again, and all put together";
        EXPECT_EQ(new_rasters, made + 1) << "one small raster: the heart's";
        made = new_rasters;
      } else {
        EXPECT_FALSE(put_together);
        ASSERT_FALSE(last_left.empty()) << "the click's frame is put together but for what it changed";
        EXPECT_LT(left_px, 40 * 40) << "only the heart goes through the device";
        EXPECT_EQ(new_rasters, made) << "the panel's pixels kept round the cover hold for its new drawing";
      }

      const std::vector<uint32_t> device = through_device(frame_at(t));
      const Difference d = compare(screen, device);
      EXPECT_LT(d.mean, 6.0);
      EXPECT_NEAR(d.coverage, 1.0, 0.04);
      // The heart's own pixels, round its place.
      const auto hx = static_cast<uint32_t>(c.heart.x * 1.5f), hy = static_cast<uint32_t>(c.heart.y * 1.5f);
      auto round_heart = [&](const std::vector<uint32_t>& pixels) {
        std::vector<uint32_t> out;
        for (uint32_t y = hy - 12; y < hy + 12; ++y)
          for (uint32_t x = hx - 12; x < hx + 12; ++x) out.push_back(pixels[size_t{y} * side + x]);
        return out;
      };
      const std::vector<uint32_t> at_heart = round_heart(screen), device_heart = round_heart(device),
                                  heart_before = round_heart(before);
      size_t heart_changed = 0;
      for (size_t i = 0; i < at_heart.size(); ++i) heart_changed += at_heart[i] != heart_before[i];
      EXPECT_LT(compare(at_heart, device_heart).mean, 2.0) << "the heart looks as the device draws it";
      EXPECT_GT(heart_changed, 20u) << "and shows the click";
      if (!c.kept) {
        EXPECT_EQ(at_heart, device_heart) << "drawn by the device itself";
        // Everything the click changed lies in what the device drew.
        size_t outside = 0;
        for (uint32_t y = 0; y < side; ++y)
          for (uint32_t x = 0; x < side; ++x) {
            const bool in_left = std::any_of(last_left.begin(), last_left.end(), [&](const RectF& p) {
              return static_cast<float>(x) >= p.x && static_cast<float>(x) < p.right() &&
                     static_cast<float>(y) >= p.y && static_cast<float>(y) < p.bottom();
            });
            const bool cover_area = x < 220 && y < 130;
            outside += !in_left && !cover_area && screen[size_t{y} * side + x] != before[size_t{y} * side + x];
          }
        EXPECT_EQ(outside, 0u) << "nothing but the drift and the heart changed";
      }

      for (int i = 0; i < 5; ++i) EXPECT_TRUE(window_frame(t += 1.0 / 60)) << "the drift goes on from kept rasters";
      EXPECT_EQ(new_rasters, made) << "and makes none of the panel again";
      EXPECT_LT(compare(round_heart(screen), round_heart(through_device(frame_at(t)))).mean, 2.0)
          << "nor shows the old heart";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hearts, RepaintOnDevice,
                         testing::Values(HeartPlace{"BelowTheCover", {150, 160}, false},
                                         HeartPlace{"InThePixelsKeptRoundTheCover", {150, 60}, true}),
                         [](const testing::TestParamInfo<HeartPlace>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velka
