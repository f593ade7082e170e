#pragma once
// Whether the island should hide because the user is in a full-screen
// program, a presentation, or has a window covering a whole monitor. The
// Windows side gathers the facts; the decision is plain code.

#include <cstdint>
#include <optional>
#include <string>

namespace velka {

struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ForegroundFacts {
  std::optional<int> notification_state;  // absent when the shell query failed
  bool has_foreground = false;
  bool foreground_is_input_window = false;
  std::u16string class_name;
  uint32_t style = 0;
  std::optional<ScreenRect> window_rect;   // absent when it could not be read
  std::optional<ScreenRect> monitor_rect;  // the foreground window's monitor, whole (not the work area)
};

bool decide_fullscreen(const ForegroundFacts& facts);

}  // namespace velka
