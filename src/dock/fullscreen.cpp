#include "dock/fullscreen.h"

#include <array>
#include <string_view>

namespace velka {

namespace {

// The taskbars and the desktop: moving to them always brings the island back.
constexpr std::array<std::u16string_view, 4> kShellClasses = {u"Shell_TrayWnd", u"Shell_SecondaryTrayWnd",
                                                              u"Progman", u"WorkerW"};
constexpr uint32_t kFullCaption = 0xC00000;  // WS_CAPTION: border and title bar

}  // namespace

bool decide_fullscreen(const ForegroundFacts& f) {
  // Busy (2), a Direct3D full-screen program (3), presentation mode (4).
  if (f.notification_state && *f.notification_state >= 2 && *f.notification_state <= 4) return true;
  if (!f.has_foreground || f.foreground_is_input_window) return false;
  for (auto shell : kShellClasses)
    if (f.class_name == shell) return false;
  if ((f.style & kFullCaption) == kFullCaption) return false;
  if (!f.window_rect || !f.monitor_rect) return false;
  const ScreenRect &w = *f.window_rect, &m = *f.monitor_rect;
  return w.left <= m.left && w.top <= m.top && w.right >= m.right && w.bottom >= m.bottom;
}

}  // namespace velka
