// The scene on screen under Wine: a layered window presented through
// UpdateLayeredWindow, looked at the way a user sees it, with ImageMagick's
// `import -window root` of the virtual screen (a compositing manager runs
// there, so pixels left transparent show the root window).

#include "comp/window_target_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "scene/beat_bars.h"
#include "scene/dial.h"
#include "scene/layers.h"
#include "scene/shape_slots.h"
#include "gfx/text.h"
#include "support/fake_service_win.h"
#include "support/screen_shot_win.h"
#include "support/support.h"

namespace velka {
namespace {

// Far from where other tests' windows open.
constexpr int kX = 1300, kY = 650, kW = 480, kH = 240;
const Rgba kPanel = rgb8(28, 28, 30);

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Shot {
  std::string rgb;
  Rgb at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * kW + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

// The window's area of the root window, as raw RGB bytes.
std::optional<Shot> grab() {
  auto rgb = test::screen_rgb(kX, kY, kW, kH);
  if (!rgb) return std::nullopt;
  return Shot{std::move(*rgb)};
}

void pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool close_to(Rgb a, const Rgba& c, int tol) {
  return std::abs(a.r - static_cast<int>(std::lround(c.r * 255))) <= tol &&
         std::abs(a.g - static_cast<int>(std::lround(c.g * 255))) <= tol &&
         std::abs(a.b - static_cast<int>(std::lround(c.b * 255))) <= tol;
}

void paint_panel(void*, Canvas& c) { c.fill_rect({0, 0, 300, 100}, kPanel); }
// Fills its layer with the colour its context points at.
void paint_colour(void* colour, Canvas& c) { c.fill_rect({0, 0, 2000, 2000}, *static_cast<const Rgba*>(colour)); }
void paint_wide_panel(void*, Canvas& c) { c.fill_rect({0, 0, 440, 200}, kPanel); }

class PresentedScene : public testing::Test {
 protected:
  void SetUp() override {
    // The suite runs its cases in parallel processes, and these read the
    // screen where each one's window stands: one at a time.
    screen = CreateMutexW(nullptr, FALSE, L"Local\\Velka.ScreenTests");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(WaitForSingleObject(screen, 50000), WAIT_TIMEOUT) << "another screen test held the screen";
    auto g = create_gfx();
    ASSERT_TRUE(g.has_value()) << g.error().text();
    gfx = std::make_shared<Gfx>(std::move(*g));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Velka.CompTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName,
                             L"comp test", WS_POPUP, kX, kY, kW, kH, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    auto s = comp_init(comp_scene_typesetter(gfx), 1.0f);
    ASSERT_TRUE(s.has_value()) << s.error().message;
    scene = std::move(*s);
    scene.compositor->set_clock([this] { return now; });
    auto attached = comp_attach_window(scene, window, gfx);
    ASSERT_TRUE(attached.has_value()) << attached.error().text();
    ShowWindow(window, SW_SHOWNA);
    pump(200);
    auto b = grab();
    ASSERT_TRUE(b.has_value()) << "import -window root gave nothing";
    baseline = std::move(*b);
  }
  void TearDown() override {
    scene = IslandScene();
    if (window) DestroyWindow(window);
    if (screen) {
      ReleaseMutex(screen);
      CloseHandle(screen);
    }
  }
  Shot present_and_grab() {
    auto ok = comp_present(scene);
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().message);
    pump(250);
    auto s = grab();
    EXPECT_TRUE(s.has_value());
    return s.value_or(Shot{std::string(static_cast<size_t>(kW) * kH * 3, '\0')});
  }

  double now = 1000;
  std::shared_ptr<Gfx> gfx;
  HANDLE screen = nullptr;
  HWND window = nullptr;
  IslandScene scene;
  Shot baseline;
};

TEST_F(PresentedScene, PillLayerAndClipReachTheScreen) {
  scene.instant = true;
  const RectF pill{40, 60, 300, 100};
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, pill, 50, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, {nullptr, paint_panel}).has_value());
  Shot shot = present_and_grab();

  // Inside the pill: the panel's colour.
  for (auto [x, y] : {std::pair{190, 110}, std::pair{95, 110}, std::pair{300, 70}}) {
    Rgb p = shot.at(x, y);
    EXPECT_TRUE(close_to(p, kPanel, 3)) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
  }
  // Outside the pill and its shadows (a corner of its bounding box, and far
  // away): the root window, untouched.
  for (auto [x, y] : {std::pair{42, 62}, std::pair{5, 5}, std::pair{470, 230}}) {
    Rgb p = shot.at(x, y), b = baseline.at(x, y);
    EXPECT_TRUE(p.r == b.r && p.g == b.g && p.b == b.b)
        << x << "," << y << ": " << p.r << " vs root " << b.r << " (no compositing manager?)";
  }
  // Just below the body (y 160), inside the 5- and 10-unit shadows: the root
  // darkened by their two alphas (40 and 20 of 255), not replaced.
  const double keep = (1 - 40.0 / 255) * (1 - 20.0 / 255);
  int checked = 0;
  for (int x = 120; x < 260; ++x) {
    Rgb b = baseline.at(x, 163), p = shot.at(x, 163);
    if (b.r < 120) continue;
    EXPECT_NEAR(p.r, b.r * keep, 6) << "x " << x;
    EXPECT_LT(p.r, b.r);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no bright root pixels under the shadow to compare with";
}

TEST_F(PresentedScene, TheWindowCoversWhatIsDrawnAndAClosedPanelLeavesNothingBehind) {
  // Placed on an area, as the island on its work area.
  comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
  scene.instant = true;
  auto show = [&](RectF pill, LayerPaintCallback painter) {
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, pill, 20, {}, 0).has_value());
    ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, painter).has_value());
  };
  auto window_rect = [&] {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(window, &r));
    return r;
  };
  auto holds = [](const RECT& r, RectF pill) {  // in the area's pixels
    return r.left - kX <= pill.x && r.top - kY <= pill.y && r.right - kX >= pill.right() &&
           r.bottom - kY >= pill.bottom();
  };
  const RectF small{40, 60, 120, 40}, wide{20, 20, 440, 200};
  show(small, {nullptr, paint_panel});
  Shot sliver = present_and_grab();
  RECT r = window_rect();
  EXPECT_TRUE(holds(r, small)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  EXPECT_LT((r.right - r.left) * (r.bottom - r.top), kW * kH / 2) << "the window is the whole area";
  EXPECT_TRUE(close_to(sliver.at(100, 80), kPanel, 3));

  show(wide, {nullptr, paint_wide_panel});
  Shot open = present_and_grab();
  EXPECT_TRUE(holds(window_rect(), wide));
  for (auto [x, y] : {std::pair{30, 30}, std::pair{440, 200}, std::pair{240, 120}}) {
    Rgb p = open.at(x, y);
    EXPECT_TRUE(close_to(p, kPanel, 3)) << "open, " << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
  }

  show(small, {nullptr, paint_panel});
  Shot closed = present_and_grab();
  // A loaded machine's compositing manager may show the resized window a
  // moment before its new pixels; stale pixels stay, so a wait hides none.
  auto root_at = [&](const Shot& shot, int x, int y) {
    Rgb p = shot.at(x, y), b = baseline.at(x, y);
    return p.r == b.r && p.g == b.g && p.b == b.b;
  };
  for (int i = 0; i < 20 && !root_at(closed, 30, 30); ++i) {
    pump(250);
    if (auto again = grab()) closed = std::move(*again);
  }
  r = window_rect();
  EXPECT_TRUE(holds(r, small));
  EXPECT_LT((r.right - r.left) * (r.bottom - r.top), kW * kH / 2) << "the window kept the open panel's size";
  EXPECT_TRUE(close_to(closed.at(100, 80), kPanel, 3));
  // Where only the open panel was: the root window again, nothing stale.
  for (auto [x, y] : {std::pair{30, 30}, std::pair{440, 200}, std::pair{240, 150}, std::pair{200, 62}}) {
    Rgb p = closed.at(x, y), b = baseline.at(x, y);
    EXPECT_TRUE(p.r == b.r && p.g == b.g && p.b == b.b)
        << "closed, " << x << "," << y << ": " << p.r << " " << p.g << " " << p.b << " vs root " << b.r;
  }
}

TEST_F(PresentedScene, AClosedPanelsBitmapsAreLetGoOnceStillAndItOpensAgainAsBefore) {
  comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
  const RectF small{40, 60, 120, 40}, wide{20, 20, 440, 200};
  auto frames_until_still = [&] {
    for (int i = 0; i < 240 && (i < 60 || scene.compositor->animating()); ++i) {
      now += 1.0 / 60;
      auto ok = comp_present(scene);
      ASSERT_TRUE(ok.has_value()) << ok.error().message;
    }
    now += 1.0 / 60;
    ASSERT_TRUE(comp_present(scene).has_value());  // the frame at rest
  };
  auto open = [&] {
    scene.instant = true;
    EXPECT_TRUE(comp_set_rounded_rect(scene, 0, wide, 20, {}, 0).has_value());
    scene.instant = false;  // the panel comes in: it fades and grows from kept rasters
    EXPECT_TRUE(comp_update_layer(scene, 0, "Panel", wide, 0, {nullptr, paint_wide_panel}).has_value());
    frames_until_still();
    return present_and_grab();
  };
  scene.instant = true;
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, small, 20, {}, 0).has_value());
  frames_until_still();

  const Shot first = open();
  const HeldPixels opened = comp_held_pixels(scene);
  EXPECT_GT(opened.atlas, 0u) << "the entrance drew no kept rasters: nothing here to let go";

  scene.instant = true;
  ASSERT_TRUE(comp_update_layer(scene, 0, std::nullopt, wide, 0, {}).has_value());
  ASSERT_TRUE(comp_set_rounded_rect(scene, 0, RectF{small.x, small.y, 0, 0}, 0, {}, 0).has_value());
  frames_until_still();
  comp_release_unused(scene);
  const HeldPixels closed = comp_held_pixels(scene);
  EXPECT_EQ(closed.atlas, 0u) << "the kept rasters' bitmap outlived the panel";
  EXPECT_EQ(closed.layers, 0u);
  EXPECT_EQ(closed.rasters, 0u);
  // The pill shows on, and nothing of the panel.
  const Shot still = present_and_grab();
  auto root_at = [&](const Shot& shot, int x, int y) {
    const Rgb p = shot.at(x, y), b = baseline.at(x, y);
    return p.r == b.r && p.g == b.g && p.b == b.b;
  };
  EXPECT_FALSE(root_at(still, 100, 80));
  EXPECT_TRUE(root_at(still, 400, 200));

  const Shot again = open();
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Rgb a = first.at(x, y), b = again.at(x, y);
      differ += std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1;
    }
  EXPECT_EQ(differ, 0) << "opened again after the release, the panel looks otherwise";
  EXPECT_GT(comp_held_pixels(scene).atlas, 0u) << "its entrance came from kept rasters again";
}

TEST_F(PresentedScene, AWholeWindowMovesAndResizesWithTheFrameThatDrawsIt) {
  scene.instant = true;
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 200, 120}, 6, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Panel", {0, 0, 200, 120}, {nullptr, paint_panel}).has_value());
  auto window_rect = [&] {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(window, &r));
    return r;
  };
  auto same_rect = [](RECT a, RECT b) { return EqualRect(&a, &b) != FALSE; };
  auto is_root = [&](const Shot& shot, int x, int y) {
    Rgb p = shot.at(x, y), b = baseline.at(x, y);
    return p.r == b.r && p.g == b.g && p.b == b.b;
  };
  const RECT first{kX + 20, kY + 20, kX + 220, kY + 140};
  comp_place_window(scene, first, WindowCover::Whole);
  Shot shot = present_and_grab();
  EXPECT_TRUE(same_rect(first, window_rect()));
  EXPECT_TRUE(close_to(shot.at(30, 30), kPanel, 3));
  EXPECT_TRUE(close_to(shot.at(190, 100), kPanel, 3));

  // Moved only: nothing in the scene changed, yet the frame moves it.
  const RECT moved{kX + 260, kY + 100, kX + 460, kY + 220};
  comp_place_window(scene, moved, WindowCover::Whole);
  EXPECT_TRUE(same_rect(first, window_rect())) << "moved before its frame";
  shot = present_and_grab();
  EXPECT_TRUE(same_rect(moved, window_rect()));
  EXPECT_TRUE(close_to(shot.at(270, 110), kPanel, 3));
  EXPECT_TRUE(close_to(shot.at(430, 180), kPanel, 3));
  EXPECT_TRUE(is_root(shot, 30, 30)) << "the old place still shows the panel";

  // Moved and resized: the window keeps its old place until the frame
  // that draws the new size.
  const RECT grown{kX + 10, kY + 10, kX + 450, kY + 210};
  comp_place_window(scene, grown, WindowCover::Whole);
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {0, 0, 440, 200}, 6, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Panel", {0, 0, 440, 200}, {nullptr, paint_wide_panel}).has_value());
  EXPECT_TRUE(same_rect(moved, window_rect()));
  shot = present_and_grab();
  EXPECT_TRUE(same_rect(grown, window_rect()));
  for (auto [x, y] : {std::pair{20, 20}, std::pair{440, 200}, std::pair{300, 150}})
    EXPECT_TRUE(close_to(shot.at(x, y), kPanel, 3)) << x << "," << y;
}

// After the device is lost (as a driver update, a graphics reset or a
// switch of session loses it), the window that meets the loss makes new
// devices and draws its frame whole on them, another window on the same
// devices remakes what it draws with before its next frame, the loss is
// told once, and the frames after go on as before.
TEST_F(PresentedScene, ALostDeviceIsMadeAgainAndTheFramesGoOn) {
  std::vector<std::string> told;
  gfx->on_device_remade = [&](const std::string& line) { told.push_back(line); };
  // The island's way: placed on an area, covering what it draws.
  comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
  scene.instant = true;
  Rgba badge = rgb8(220, 40, 40);
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {20, 20, 300, 190}, 6, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Badge", {60, 140, 80, 60}, {&badge, paint_colour}).has_value());

  // A watch window's way: a second window on the same devices, all of its
  // area.
  HWND second = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                L"Velka.CompTest", L"comp test 2", WS_POPUP, kX + 340, kY + 120, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(second, nullptr);
  auto made = comp_init(comp_scene_typesetter(gfx), 1.0f);
  ASSERT_TRUE(made.has_value());
  IslandScene other = std::move(*made);
  other.compositor->set_clock([this] { return now; });
  ASSERT_TRUE(comp_attach_window(other, second, gfx).has_value());
  other.instant = true;
  comp_place_window(other, RECT{kX + 340, kY + 120, kX + 460, kY + 220}, WindowCover::Whole);
  Rgba bubble = rgb8(40, 200, 60);
  ASSERT_TRUE(comp_set_rounded_rect(other, std::nullopt, {0, 0, 120, 100}, 6, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(other, "Card", {0, 0, 120, 100}, {&bubble, paint_colour}).has_value());
  ShowWindow(second, SW_SHOWNA);
  ASSERT_TRUE(comp_present(other).has_value());
  Shot shot = present_and_grab();
  ASSERT_TRUE(close_to(shot.at(100, 170), badge, 3));
  ASSERT_TRUE(close_to(shot.at(400, 170), bubble, 3));
  // The pill around the badge, which no frame below changes.
  const std::pair<int, int> rest[] = {{30, 30}, {300, 110}, {160, 60}, {310, 200}};
  std::vector<Rgb> pill;
  for (auto [x, y] : rest) {
    pill.push_back(shot.at(x, y));
    Rgb b = baseline.at(x, y);
    ASSERT_FALSE(pill.back().r == b.r && pill.back().g == b.g && pill.back().b == b.b) << x << "," << y;
  }

  struct Case {
    HRESULT hr;
    const char* hex;
    Rgba badge, bubble;
  };
  const Case cases[] = {
      {static_cast<HRESULT>(D2DERR_RECREATE_TARGET), "0x8899000C", rgb8(40, 60, 230), rgb8(230, 200, 40)},
      {static_cast<HRESULT>(DXGI_ERROR_DEVICE_REMOVED), "0x887A0005", rgb8(230, 130, 20), rgb8(160, 40, 200)},
      {static_cast<HRESULT>(DXGI_ERROR_DEVICE_RESET), "0x887A0007", rgb8(20, 200, 200), rgb8(240, 240, 240)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    told.clear();
    const uint64_t generation = gfx->device_generation;
    ComPtr<ID2D1Device> lost = gfx->d2d_device;
    // Only the badge changes: a frame drawn only where it changed would
    // leave the pill out of the new buffers.
    badge = c.badge;
    ASSERT_TRUE(comp_move_layer(scene, "Badge", {60, 140, 80, 60}, {&badge, paint_colour}).has_value());
    bubble = c.bubble;
    ASSERT_TRUE(comp_move_layer(other, "Card", {0, 0, 120, 100}, {&bubble, paint_colour}).has_value());
    now += 1;
    comp_fail_next_draw(scene, c.hr);
    EXPECT_TRUE(comp_present(scene).has_value());
    EXPECT_EQ(gfx->device_generation, generation + 1);
    EXPECT_NE(gfx->d2d_device.Get(), lost.Get());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.hex), std::string::npos) << told[0];
    // The other window draws on the new devices, without a word more.
    EXPECT_TRUE(comp_present(other).has_value());
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(gfx->device_generation, generation + 1);
    pump(250);
    auto seen = grab();
    ASSERT_TRUE(seen.has_value());
    shot = std::move(*seen);
    EXPECT_TRUE(close_to(shot.at(400, 170), c.bubble, 3)) << "the other window";
    EXPECT_TRUE(close_to(shot.at(100, 170), c.badge, 3)) << "the changed part";
    for (size_t i = 0; i < std::size(rest); ++i) {
      Rgb p = shot.at(rest[i].first, rest[i].second);
      EXPECT_TRUE(std::abs(p.r - pill[i].r) <= 3 && std::abs(p.g - pill[i].g) <= 3 && std::abs(p.b - pill[i].b) <= 3)
          << "the rest of the frame, " << rest[i].first << "," << rest[i].second << ": " << p.r << " " << p.g << " "
          << p.b << " was " << pill[i].r << " " << pill[i].g << " " << pill[i].b;
    }

    // Nothing either window draws with is left over the lost device.
    lost->AddRef();
    EXPECT_EQ(lost->Release(), 1u) << "something still holds the lost device";
  }
  other = IslandScene();
  DestroyWindow(second);
}

// A panel growing down past the window's surface (a chat answer adding
// lines): the larger surface keeps the pixels the window showed, draws only
// what changed and its new cells, and shows the grown panel whole.
TEST_F(PresentedScene, ASurfaceThatGrowsKeepsThePixelsItShowed) {
  comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
  scene.instant = true;
  Rgba colour = rgb8(40, 90, 160);
  auto show = [&](RectF pill) {
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, pill, 20, {}, 0).has_value());
    ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, {&colour, paint_colour}).has_value());
  };
  show({40, 20, 300, 140});
  (void)present_and_grab();
  RECT before{};
  ASSERT_TRUE(GetWindowRect(window, &before));
  show({40, 20, 300, 175});
  const uint64_t drawn = scene.window_target->counts.drawn_pixels;
  Shot grown = present_and_grab();
  RECT after{};
  ASSERT_TRUE(GetWindowRect(window, &after));
  ASSERT_GT(after.bottom - after.top, before.bottom - before.top) << "the surface grew";
  const auto surface = static_cast<uint64_t>(after.right - after.left) * static_cast<uint64_t>(after.bottom - after.top);
  EXPECT_LT(scene.window_target->counts.drawn_pixels - drawn, surface / 2) << "of " << surface;
  // Above the old bottom, across the new rows and at the new bottom corners.
  for (auto [x, y] : {std::pair{60, 40}, std::pair{300, 100}, std::pair{190, 170}, std::pair{60, 185}, std::pair{320, 185}}) {
    Rgb p = grown.at(x, y);
    EXPECT_TRUE(close_to(p, colour, 3)) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
  }
  Rgb below = grown.at(190, 236), root = baseline.at(190, 236);
  EXPECT_TRUE(below.r == root.r && below.g == root.g && below.b == root.b) << "below the panel";
}

// A panel with a countdown's time at its right end, drawn a character at a
// time as Home draws it; the context points at the seconds left.
void paint_countdown(void* left, Canvas& c) {
  c.fill_rect({0, 0, 300, 100}, kPanel);
  draw_text_box(c, "Reading", {20, 30, 150, 34}, text_style(13), rgb8(240, 240, 240));
  const int s = *static_cast<const int*>(left);
  const std::string t = std::to_string(s / 60) + (s % 60 < 10 ? ":0" : ":") + std::to_string(s % 60);
  const float tw = c.measure_text(t, text_style(12));
  draw_text_by_character(c, t, {278 - tw, 30, tw + 1, 34}, text_style(12), rgb8(90, 200, 250), TextAlign::Trailing);
}

// Each second of a countdown presented on the window: from its second
// minute on, a second whose digits the device drew before over the same
// row is copied from what it drew then, and the screen shows what the
// frame drawn whole shows.
TEST_F(PresentedScene, ACountdownsSecondsComeBackFromThePixelsTheDeviceDrewForThem) {
  comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
  scene.instant = true;
  const RectF pill{40, 60, 300, 100};
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, pill, 20, {}, 0).has_value());
  int left = 25 * 60;
  WindowTarget::Counts at_minute;
  for (int second = 0; second <= 125; ++second, --left) {
    ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, {&left, paint_countdown}).has_value());
    now += 1;
    auto ok = comp_present(scene);
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    if (second == 65) at_minute = scene.window_target->counts;
  }
  const WindowTarget::Counts& after = scene.window_target->counts;
  EXPECT_EQ(after.shown - at_minute.shown, 60u) << "a picture a second";
  // The seconds whose tens change draw beside the minutes, which are new
  // each minute: those go through the device.
  EXPECT_GE(after.from_kept_parts - at_minute.from_kept_parts, 50u);
  EXPECT_LE(after.through_device - at_minute.through_device, 8u) << "a few seconds a minute, not every one";
  pump(250);
  const std::optional<Shot> kept = grab();
  ASSERT_TRUE(kept);
  // The same second drawn whole by a new target, which keeps nothing yet.
  ASSERT_TRUE(comp_attach_window(scene, window, gfx).has_value());
  comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
  const Shot whole = present_and_grab();
  EXPECT_EQ(scene.window_target->counts.through_device, 1u) << "drawn whole through the device";
  int differ = 0, lit = 0;
  for (int y = 60; y < 160; ++y)
    for (int x = 40; x < 340; ++x) {
      const Rgb a = kept->at(x, y), b = whole.at(x, y);
      differ += a.r != b.r || a.g != b.g || a.b != b.b;
      lit += b.b > 150;
    }
  EXPECT_GT(lit, 40) << "the time and the label are drawn";
  EXPECT_EQ(differ, 0);
}

// A panel with an answer as far as it has come, the panel's colour under it.
void paint_answer(void* answer, Canvas& c) {
  c.fill_rect({0, 0, 300, 140}, kPanel);
  draw_text_box(c, "What makes the tides?", {20, 12, 260, 20}, text_style(12), rgb8(150, 150, 155));
  auto l = c.make_text_layout(*static_cast<const std::string*>(answer), text_style(13), TextAlign::Leading, 260, 100,
                              true);
  if (l) c.draw_text_layout({20, 36}, **l, rgb8(240, 240, 240));
}

// An answer streamed word by word onto the window: each frame's new words
// are drawn without a pass through the device (under Wine, where its text
// is DirectWrite's coverage), and the screen shows what the frame drawn
// whole shows.
TEST_F(PresentedScene, AStreamedAnswersNewWordsAreDrawnWithoutTheDevice) {
  comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
  scene.instant = true;
  const RectF pill{40, 40, 300, 140};
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, pill, 20, {}, 0).has_value());
  const std::string words =
      "The moon's pull raises the sea on the side that faces it, and AVATAR-like kerning, Ty, To and 11:11 "
      "come and go; the far side bulges too, so most coasts see two high tides a day, a little later each day.";
  std::string answer;
  ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, {&answer, paint_answer}).has_value());
  ASSERT_TRUE(comp_present(scene).has_value());
  scene.instant = false;
  const WindowTarget::Counts start = scene.window_target->counts;
  size_t pieces = 0;
  for (size_t at = 0; at < words.size(); ++pieces) {
    const size_t next = std::min(words.find(' ', at + 1), words.size());
    answer = words.substr(0, next);
    at = next;
    ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, {&answer, paint_answer}).has_value());
    // Something else on the island moves meanwhile (the panel's edge here),
    // so frames are put together rather than drawn exactly at rest.
    RectF edge = pill;
    edge.w += pieces % 2 ? 3.0f : 0.0f;
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, edge, 20, {}, 0).has_value());
    now += 0.04;
    auto ok = comp_present(scene);
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
  }
  const WindowTarget::Counts after = scene.window_target->counts;
  EXPECT_GT(pieces, 30u);
  EXPECT_GE(after.from_rasters - start.from_rasters, pieces - 2) << "frames put together from kept rasters";
  EXPECT_GE(after.rasters_off_device - start.rasters_off_device, pieces - 2);
  EXPECT_LE(after.raster_passes - start.raster_passes, 2u) << "the moving edge's two looks, none for the words";
  pump(250);
  const std::optional<Shot> streamed = grab();
  ASSERT_TRUE(streamed);
  // The panel at rest, drawn exactly through the device.
  for (int i = 0; i < 20; ++i) {
    now += 0.5;
    ASSERT_TRUE(comp_present(scene).has_value());
  }
  EXPECT_GT(scene.window_target->counts.through_device, after.through_device) << "drawn exactly at rest";
  const Shot whole = present_and_grab();
  int differ = 0, lit = 0;
  // The answer's rows, inside the panel's moving edge.
  for (int y = 50; y < 175; ++y)
    for (int x = 50; x < 330; ++x) {
      const Rgb a = streamed->at(x, y), b = whole.at(x, y);
      differ += a.r != b.r || a.g != b.g || a.b != b.b;
      lit += b.r > 150;
    }
  EXPECT_GT(lit, 400) << "the answer is on screen";
  EXPECT_EQ(differ, 0);
}

// An answer streaming into a panel where nothing else moves, presented on
// the window frame after frame: each repaint gets its exact pixels made
// once it follows the one before with the frame clock still for less than
// a quarter second, however long the frames between take to draw (a busy
// machine's), and then every frame is put together from those pixels; a
// picture painted again a second apart (a countdown's) keeps going
// through the device.
TEST_F(PresentedScene, AStreamedAnswerIsPutTogetherFromItsKeptPixelsHoweverLongItsFramesTake) {
  struct Case {
    const char* what;
    double frame_s;  // what a frame takes on the frame clock
    double still_s;  // the frame clock still between frames
    bool kept;
  } cases[] = {
      {"frames drawn at once, 0.05 s apart", 0, 0.05, true},
      {"frames that take 0.3 s, 0.05 s apart", 0.3, 0.05, true},
      {"frames that take a second, 0.05 s apart", 1, 0.05, true},
      {"frames drawn at once, a second apart", 0, 1, false},
  };
  const std::string words =
      "The moon's pull raises the sea on the side that faces it; the far side bulges too, so most coasts see "
      "two high tides a day, a little later each day.";
  const RectF pill{40, 40, 300, 140};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Once a frame has ticked, the clock shows it taking its time.
    scene.compositor->set_clock([this, frame_s = c.frame_s] {
      if (scene.compositor->last_tick() == now) now += frame_s;
      return now;
    });
    ASSERT_TRUE(comp_attach_window(scene, window, gfx).has_value());
    comp_place_window(scene, RECT{kX, kY, kX + kW, kY + kH});
    scene.instant = true;
    ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, pill, 20, {}, 0).has_value());
    std::string answer = "The";
    ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, {&answer, paint_answer}).has_value());
    ASSERT_TRUE(comp_present(scene).has_value());
    const WindowTarget::Counts start = scene.window_target->counts;
    size_t pieces = 0;
    for (size_t at = answer.size(); at < words.size(); ++pieces) {
      const size_t next = std::min(words.find(' ', at + 1), words.size());
      answer = words.substr(0, next);
      at = next;
      ASSERT_TRUE(comp_move_layer(scene, "Panel", pill, {&answer, paint_answer}).has_value());
      now += c.still_s;
      auto ok = comp_present(scene);
      ASSERT_TRUE(ok.has_value()) << ok.error().message;
    }
    const WindowTarget::Counts after = scene.window_target->counts;
    ASSERT_GT(pieces, 20u);
    const uint64_t from_rasters = after.from_rasters - start.from_rasters;
    if (c.kept) {
      // The first repaints go through the device; the third makes its pixels.
      EXPECT_GE(from_rasters, pieces - 2) << "of " << pieces << " frames put together from kept pixels";
    } else {
      EXPECT_EQ(from_rasters, 0u) << "of " << pieces;
    }
  }
  scene.compositor->set_clock([this] { return now; });
}

TEST_F(PresentedScene, SpringMovesThePillWhereTheSceneSays) {
  scene.instant = true;
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {20, 60, 200, 100}, 50, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Panel", {20, 60, 200, 100}, {nullptr, paint_panel}).has_value());
  (void)present_and_grab();
  scene.instant = false;
  scene.move_spring = {true, 0.4f, 0.8f};
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, {220, 60, 200, 100}, 50, {}, 0).has_value());
  ASSERT_TRUE(comp_move_layer(scene, "Panel", {220, 60, 200, 100}, {nullptr, paint_panel}).has_value());
  const double start = now;
  float last = 20;
  for (double t : {0.05, 0.12, 0.3}) {
    now = start + t;
    Shot shot = present_and_grab();
    float edge = scene.pill.geometry->offset().x;  // where the scene has the pill's left edge now
    EXPECT_GT(edge, last);
    last = edge;
    int seen = -1;
    for (int x = 0; x < kW; ++x) {
      if (close_to(shot.at(x, 110), kPanel, 6)) {
        seen = x;
        break;
      }
    }
    EXPECT_NEAR(seen, edge, 2.0) << "at " << t << " s";
  }
}

TEST_F(PresentedScene, DialCometsAreArcsNotRings) {
  scene.instant = true;
  const float cx = 120, cy = 120, R = 80, kHalfPi = 1.5707964f;
  ASSERT_TRUE(comp_show_dial(scene, cx, cy, R, 0, kHalfPi, {}, {}, {cx, cy, 10}).has_value());
  Shot shot = present_and_grab();
  // The reddest pixel within two of the point on the ring (strokes are antialiased).
  auto on_ring = [&](float a) {
    const int x0 = static_cast<int>(std::lround(cx + R * std::cos(a))), y0 = static_cast<int>(std::lround(cy + R * std::sin(a)));
    Rgb best = shot.at(x0, y0);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        Rgb p = shot.at(x0 + dx, y0 + dy);
        if (p.r - p.b > best.r - best.b) best = p;
      }
    return best;
  };
  // Both comets' heads (just short of three and nine o'clock): near-white orange.
  for (float a : {-0.1f, 3.1415927f - 0.1f}) {
    Rgb p = on_ring(a);
    EXPECT_GT(p.r, 190) << "head at " << a;
    EXPECT_GT(p.r, p.b + 40) << "head at " << a;
  }
  // A quarter turn away from both: only the faint white track, no orange.
  Rgb top = on_ring(-kHalfPi), root = baseline.at(static_cast<int>(cx), static_cast<int>(cy - R));
  EXPECT_LT(std::abs((top.r - top.b) - (root.r - root.b)), 12) << top.r << " " << top.g << " " << top.b;
  // The marker dot at six o'clock, orange lightened by 0.3.
  EXPECT_TRUE(close_to(shot.at(static_cast<int>(cx), static_cast<int>(cy + R)), {1.0f, 0.736f, 0.297f, 1}, 12));
}

TEST_F(PresentedScene, BeatFieldGlowsAndItsBarsRise) {
  scene.instant = true;
  const RectF panel{240, 20, 220, 200};
  ASSERT_TRUE(comp_set_rounded_rect(scene, std::nullopt, panel, 28, {}, 0).has_value());
  BeatSpec field;
  field.tag = BeatSpec::Tag::Field;
  field.rect = panel;
  field.colour = {1, 0, 0, 1};
  field.cover = {panel.x + 22, panel.y + 22, 72, 72};
  ASSERT_TRUE(comp_build_beat_bars(scene, field, nullptr).has_value());
  now += 1;
  Shot rest = present_and_grab();
  // The red glow is strongest where the cover would be.
  Rgb centre = rest.at(298, 78), corner = rest.at(450, 30);
  EXPECT_GT(centre.r, centre.g + 20);
  EXPECT_GT(centre.r, corner.r);
  // Bar 11 of the front row, halfway up its full height: dark at rest, red at a full beat.
  const int bx = 240 + static_cast<int>(20 + 11.5f * (180.0f / 22)), by = 20 + 192 - 40;
  EXPECT_LT(rest.at(bx, by).r, 70);
  BandLevelArray full;
  full.fill(1);
  comp_apply_beat_levels(scene, full);
  now += 1;
  Shot loud = present_and_grab();
  EXPECT_GT(loud.at(bx, by).r, 110);
  EXPECT_LT(loud.at(bx, by).g, 40);
}

}  // namespace
}  // namespace velka
