#pragma once
// The tray icon's picture and its popup menu, as plain data.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velka {

struct TrayMenuItem {
  std::string_view text;  // empty for a separator
  uint8_t command = 0;    // 0 for a separator
  bool separator = false;
  bool checkable = false;  // "Start with Windows": checked when the Run value exists
};

// The fifteen items, in menu order.
const std::vector<TrayMenuItem>& tray_menu_items();

enum TrayCommand : uint8_t {
  kTrayToday = 1,
  kTrayClipboard = 2,
  kTrayClaudeUsage = 3,
  kTrayQuickChat = 4,
  kTrayStartWithWindows = 5,
  kTrayOpenSettingsFile = 6,
  kTrayOpenTodayFolder = 7,
  kTrayMoveToTop = 8,
  kTrayQuit = 9,
  kTraySettings = 10,
  kTrayReview = 11,
  kTrayReport = 12,
};

// True for the mouse messages of the tray callback that open the menu
// (left or right button released).
bool tray_message_opens_menu(uint32_t mouse_message);

// 32 by 32 pixels, top-down, premultiplied blue, green, red, alpha: a light
// pill with an orange dot near its right end, each with a one-pixel soft edge.
std::array<uint8_t, 32 * 32 * 4> draw_tray_icon_pixels();

}  // namespace velka
