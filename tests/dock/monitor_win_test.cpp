/*
 * Runs the monitor, region and foreground functions against the real desktop, so it needs a
 * session with a primary monitor. Expected values are read from Windows itself instead of being
 * fixed numbers. Two tests create a window of their own, let the code shape or inspect it, and
 * destroy it at the end.
 */
#include "dock/monitor_win.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

TEST(MonitorWin, PrimaryMonitorPlacementAndName) {
  HMONITOR primary = primary_monitor();
  ASSERT_NE(primary, nullptr);
  auto placement = read_monitor_placement(primary);
  ASSERT_TRUE(placement);
  RECT work;
  // The work area leaves out the taskbar, and this call reports it for the primary monitor.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(placement->left, work.left);
  EXPECT_EQ(placement->top, work.top);
  EXPECT_EQ(placement->width, work.right - work.left);
  EXPECT_EQ(placement->height, work.bottom - work.top - 1);  // one pixel short
  EXPECT_GT(placement->scale, 0.5f);

  std::string name = monitor_device_name(primary);
  EXPECT_FALSE(name.empty());
  // The name must lead back to the same monitor. An empty or unknown name falls back to the
  // primary one, so a saved name stays usable after its display is gone.
  EXPECT_EQ(find_monitor_named(name), primary);
  EXPECT_EQ(find_monitor_named(""), primary);
  EXPECT_EQ(find_monitor_named("\\\\.\\NO-SUCH-DISPLAY"), primary);
  EXPECT_FALSE(read_monitor_placement(nullptr));
  EXPECT_EQ(monitor_device_name(nullptr), "");
}

LRESULT CALLBACK plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Both tests register the same class. The second attempt fails when they share a process, which
// does no harm because the class from the first is still there. The window starts hidden unless
// the style includes WS_VISIBLE.
HWND make_window(DWORD style, RECT r) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = plain_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelkaDockTest";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"VelkaDockTest", L"dock test", style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
}

TEST(MonitorWin, InputRegionShapesTheWindow) {
  HWND w = make_window(WS_POPUP, {0, 0, 10, 10});
  ASSERT_NE(w, nullptr);
  InputRegionPlan plan;
  plan.x = 100, plan.y = 50, plan.w = 200, plan.h = 100;
  plan.pieces.push_back({RegionPiece::Kind::Rect, 0, 0, 50, 50});
  RegionPiece ring;
  ring.kind = RegionPiece::Kind::Ring;
  ring.outer_left = 100, ring.outer_top = 0, ring.outer_d = 100;
  ring.inner_left = 125, ring.inner_top = 25, ring.inner_d = 50;
  plan.pieces.push_back(ring);
  // The plan's position is added to the origin passed here: 10 + 100 = 110 and 20 + 50 = 70.
  apply_input_region(w, 10, 20, plan);

  RECT r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 100);

  // GetWindowRgn copies into a region that must already exist, so an empty one is made first. The
  // copy belongs to the test, which deletes it below. Its points count from the window's top left
  // corner.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(w, rgn), ERROR);
  EXPECT_TRUE(PtInRegion(rgn, 10, 10));    // the rectangle
  EXPECT_FALSE(PtInRegion(rgn, 50, 10));   // its right edge is outside
  // The ring's centre is 150, 50. This point is 45 above it, between the hole's radius of 25 and
  // the outer 50.
  EXPECT_TRUE(PtInRegion(rgn, 105 + 45, 5));  // on the ring
  EXPECT_FALSE(PtInRegion(rgn, 150, 50));  // the ring's hole
  EXPECT_FALSE(PtInRegion(rgn, 80, 80));
  DeleteObject(rgn);
  DestroyWindow(w);
}

TEST(MonitorWin, ForegroundFactsOfACoveringWindow) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(primary_monitor(), &mi));
  HWND w = make_window(WS_POPUP, mi.rcMonitor);
  ASSERT_NE(w, nullptr);
  // Fully see-through, so tests that read the screen back meanwhile see past it.
  SetWindowLongW(w, GWL_EXSTYLE, GetWindowLongW(w, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(w, 0, 0, LWA_ALPHA);
  ShowWindow(w, SW_SHOW);
  // Windows may refuse to bring a window to the front, so the checks below run only if it really
  // got there.
  SetForegroundWindow(w);
  ForegroundFacts f = read_foreground_facts(nullptr);
  if (GetForegroundWindow() == w) {
    EXPECT_EQ(f.class_name, u"VelkaDockTest");
    EXPECT_EQ(f.style & WS_CAPTION, 0u);
    ASSERT_TRUE(f.window_rect);
    ASSERT_TRUE(f.monitor_rect);
    EXPECT_EQ(f.monitor_rect->right, mi.rcMonitor.right);
    EXPECT_TRUE(decide_fullscreen(f) || (f.notification_state && *f.notification_state >= 2));
    // The same window passed as the input window must be recognised as our own.
    ForegroundFacts own = read_foreground_facts(w);
    EXPECT_TRUE(own.foreground_is_input_window);
  }
  DestroyWindow(w);
}

}  // namespace
}  // namespace velka
