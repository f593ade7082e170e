/*
 * Supplies the tray menu's rows, the test for the clicks that open it, and the icon, which is
 * computed pixel by pixel from distances to two shapes.
 */
#include "app/tray_model.h"

#include <algorithm>
#include <cmath>

namespace velka {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A tab in a text sets off the shortcut.
const std::vector<TrayMenuItem>& tray_menu_items() {
  static const std::vector<TrayMenuItem> items = {
      {"Today", kTrayToday},
      {"Report", kTrayReport},
      {"Review", kTrayReview},
      {"", 0, true},
      {"Claude usage", kTrayClaudeUsage},
      {"Clipboard\tAlt+V", kTrayClipboard},
      {"Quick chat\tAlt+C", kTrayQuickChat},
      {"", 0, true},
      {"Settings", kTraySettings},
      {"Start with Windows", kTrayStartWithWindows, false, true},
      {"Open Today folder", kTrayOpenTodayFolder},
      {"Open settings file", kTrayOpenSettingsFile},
      {"Move island to top", kTrayMoveToTop},
      {"", 0, true},
      {"Quit Halvoran", kTrayQuit},
  };
  return items;
}

bool tray_message_opens_menu(uint32_t mouse_message) {
  return mouse_message == 0x202 /* WM_LBUTTONUP */ || mouse_message == 0x205 /* WM_RBUTTONUP */;
}

std::array<uint8_t, 32 * 32 * 4> draw_tray_icon_pixels() {
  std::array<uint8_t, 32 * 32 * 4> px{};
  auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  auto channel = [](float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); };
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 32; ++c) {
      float x = static_cast<float>(c) + 0.5f;
      float y = static_cast<float>(r) + 0.5f;
      float dy = y - 16.0f;
      // Coverage of the dot, radius 3 around (22.5, 16): 1 up to 2.5 from the centre, 0.5 at 3, 0
      // from 3.5 on.
      float d = clamp01(0.5f - (std::sqrt((x - 22.5f) * (x - 22.5f) + dy * dy) - 3.0f));
      // The pill is everything within 7 of the segment from x = 9 to x = 23; u is positive only
      // beyond its ends, which makes them round.
      float u = std::fabs(x - 16.0f) - 7.0f;
      float dist = u > 0 ? std::sqrt(u * u + dy * dy) : std::fabs(dy);
      float p = clamp01(0.5f - (dist - 7.0f));
      float red = 217.0f * d + 245.0f * (1.0f - d);
      float green = 119.0f * d + 245.0f * (1.0f - d);
      float blue = 87.0f * d + 247.0f * (1.0f - d);
      uint8_t* out = &px[static_cast<size_t>(r * 32 + c) * 4];
      // Multiplying by p premultiplies: at p = 0.5 the body's blue 247 becomes 123 and alpha 127.
      out[0] = channel(blue * p);
      out[1] = channel(green * p);
      out[2] = channel(red * p);
      out[3] = channel(255.0f * p);
    }
  }
  return px;
}

}  // namespace velka
