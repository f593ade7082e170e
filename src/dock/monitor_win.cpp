/*
 * Reads monitors and the foreground window into plain values, and applies a planned region to the
 * input window. Failed queries leave a fallback or an absent value, so the placement and
 * full-screen rules can decide without calling Windows themselves. Region handles are freed here,
 * except the final one once the window has accepted it.
 */
#include "dock/monitor_win.h"

#include <shellapi.h>
#include <shellscalingapi.h>

#include <vector>

#include "base/utf.h"

namespace velka {

std::optional<MonitorPlacement> read_monitor_placement(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  UINT dpi_x = 96, dpi_y = 96;
  // A failed query falls back to 96, hence scale 1; a reading of 144 gives 1.5.
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) dpi_x = 96;
  const RECT& w = info.rcWork;
  // The corner is in virtual-screen coordinates, so it can be negative for a monitor left of or
  // above the primary one.
  return MonitorPlacement{w.left, w.top, w.right - w.left, w.bottom - w.top - 1, static_cast<float>(dpi_x) / 96};
}

HMONITOR primary_monitor() { return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY); }

std::string monitor_device_name(HMONITOR monitor) {
  MONITORINFOEXW info{};
  // The size is how GetMonitorInfoW knows it was given the larger structure and may fill in
  // szDevice.
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return {};
  std::u16string name;
  for (size_t i = 0; i < CCHDEVICENAME && info.szDevice[i]; ++i) name.push_back(static_cast<char16_t>(info.szDevice[i]));
  return utf16_to_utf8(name);
}

namespace {

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  // The list is the caller's local vector, which is still alive because EnumDisplayMonitors makes
  // its callbacks before it returns. Returning TRUE keeps the enumeration going.
  reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
  return TRUE;
}

}  // namespace

HMONITOR find_monitor_named(const std::string& name) {
  if (name.empty()) return primary_monitor();
  std::vector<HMONITOR> monitors;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
  for (HMONITOR m : monitors)
    if (monitor_device_name(m) == name) return m;
  return primary_monitor();
}

ForegroundFacts read_foreground_facts(HWND input_window) {
  ForegroundFacts f;
  QUERY_USER_NOTIFICATION_STATE state{};
  // Asked before the foreground window, so the state is recorded even when there is no such
  // window.
  if (SUCCEEDED(SHQueryUserNotificationState(&state))) f.notification_state = static_cast<int>(state);
  HWND fg = GetForegroundWindow();
  f.has_foreground = fg != nullptr;
  if (!fg) return f;
  f.foreground_is_input_window = fg == input_window;
  // Room for 64 characters and the terminator; a longer class name is cut, and a failed read
  // leaves it empty.
  wchar_t cls[65] = {};
  int n = GetClassNameW(fg, cls, 65);
  for (int i = 0; i < n; ++i) f.class_name.push_back(static_cast<char16_t>(cls[i]));
  f.style = static_cast<uint32_t>(GetWindowLongW(fg, GWL_STYLE));
  RECT wr;
  if (GetWindowRect(fg, &wr)) f.window_rect = ScreenRect{wr.left, wr.top, wr.right, wr.bottom};
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (HMONITOR m = MonitorFromWindow(fg, MONITOR_DEFAULTTONEAREST); m && GetMonitorInfoW(m, &mi))
    f.monitor_rect = ScreenRect{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom};
  return f;
}

void apply_input_region(HWND input, int32_t origin_x, int32_t origin_y, const InputRegionPlan& plan) {
  SetWindowPos(input, HWND_TOPMOST, origin_x + plan.x, origin_y + plan.y, plan.w, plan.h, SWP_NOACTIVATE);
  // An empty region to gather the pieces in; CombineRgn needs its destination to exist already.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (!region) return;
  for (const RegionPiece& p : plan.pieces) {
    HRGN piece = nullptr;
    switch (p.kind) {
      case RegionPiece::Kind::Rect: piece = CreateRectRgn(p.left, p.top, p.right, p.bottom); break;
      case RegionPiece::Kind::RoundRect:
        piece = CreateRoundRectRgn(p.left, p.top, p.right, p.bottom, p.ellipse, p.ellipse);
        break;
      case RegionPiece::Kind::Ring: {
        piece = CreateEllipticRgn(p.outer_left, p.outer_top, p.outer_left + p.outer_d, p.outer_top + p.outer_d);
        // The ring is the outer disc minus the inner one; with an inner diameter of 0 the disc
        // stays full.
        if (piece && p.inner_d > 0) {
          if (HRGN hole = CreateEllipticRgn(p.inner_left, p.inner_top, p.inner_left + p.inner_d,
                                            p.inner_top + p.inner_d)) {
            CombineRgn(piece, piece, hole, RGN_DIFF);
            DeleteObject(hole);
          }
        }
        break;
      }
    }
    // A piece that could not be made is skipped and the rest still join. CombineRgn copies the
    // shape, so the piece can be deleted right after.
    if (!piece) continue;
    CombineRgn(region, region, piece, RGN_OR);
    DeleteObject(piece);
  }
  // The window owns the region from here on.
  if (!SetWindowRgn(input, region, FALSE)) DeleteObject(region);
}

}  // namespace velka
