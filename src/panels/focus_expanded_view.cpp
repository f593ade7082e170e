/*
 * Draws the running focus session with its label, the time left, a ring and two buttons, and
 * returns the buttons' rectangles as hit regions. The time left is worked out at each paint from
 * the host's clock and the session's start, so nothing is kept between paints. The digits and the
 * ring both come from that one value.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "gfx/shapes.h"
#include "gfx/text.h"
#include "panels/focus_view.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kGreyText{0.596078f, 0.596078f, 0.615686f, 1.0f};
constexpr Rgba kLightText{0.960784f, 0.960784f, 0.968627f, 1.0f};
constexpr Rgba kFocusBlue{0.392157f, 0.823529f, 1.0f, 1.0f};
constexpr Rgba kRingTrack{0.062745f, 0.188235f, 0.227451f, 1.0f};
constexpr Rgba kDarkFill{0.172549f, 0.172549f, 0.180392f, 1.0f};

}  // namespace

std::string focus_time_text(uint64_t s) {
  char buf[48];
  if (s < 3600)
    std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  return buf;
}

std::vector<HitRegion> paint_focus_expanded(Canvas& c, const App& app, float W, float H) {
  (void)H;
  if (!app.focus) return {};
  const FocusTimer& focus = *app.focus;
  using Seconds = std::chrono::duration<double>;
  const double length = Seconds(focus.length).count();
  const double elapsed = Seconds(app.host->now() - focus.start).count();
  // Held at zero once the session has run out, because converting a negative double to uint64_t
  // below would be undefined.
  const double left = std::max(length - elapsed, 0.0);

  draw_text_box(c, focus.label, {22, 22, W - 44, 20}, text_style(13, FontFamily::SegoeUi, 1), kGreyText);
  draw_text_box(c, focus_time_text(static_cast<uint64_t>(left)), {22, 44, 200, 46},
                text_style(36, FontFamily::SegoeUi, 2), kFocusBlue);
  // The ring empties as time passes: 600 s left of 1500 gives 0.4. Taking at least 1 as the length
  // avoids dividing by zero.
  draw_progress_ring(c, {W - 52, 62}, 26, 6, static_cast<float>(left / std::max(length, 1.0)), kRingTrack, kFocusBlue);

  // Two equal buttons with a gap of 10 between margins of 22: at W 400 each is 173 wide, at 22 and
  // 205.
  const float bw = (W - 44 - 10) / 2;
  const RectF extend{22, 96, bw, 32};
  const RectF stop{22 + bw + 10, 96, bw, 32};
  paint_pill_button(c, extend, "+5 min", kDarkFill, kLightText);
  paint_pill_button(c, stop, "Stop", kDarkFill, kFocusBlue);
  return {{extend, PanelAction::of(PanelAction::Kind::ExtendFocus)},
          {stop, PanelAction::of(PanelAction::Kind::StopFocus)}};
}

}  // namespace velka
