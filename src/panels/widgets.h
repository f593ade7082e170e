#pragma once
// The small controls the panels share. Each draws on the canvas and keeps
// no state; the text field alone records where the caret goes.

#include <string_view>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"

namespace velka {

// The colours the panels share (primary, secondary and dim text, and so
// on); a colour one painter alone uses stays beside it.
namespace palette {
inline constexpr Rgba kPrimary = rgb8(245, 245, 247);
inline constexpr Rgba kSecondary = rgb8(152, 152, 157);
inline constexpr Rgba kDim = rgb8(99, 99, 102);
inline constexpr Rgba kRed = rgb8(255, 69, 58);
inline constexpr Rgba kAmber = rgb8(255, 159, 10);
inline constexpr Rgba kGreen = rgb8(48, 209, 88);
inline constexpr Rgba kChatBlue = rgb8(10, 132, 255);
inline constexpr Rgba kTeamsIndigo = rgb8(123, 131, 235);
inline constexpr Rgba kCardFill = rgb8(28, 28, 30);
inline constexpr Rgba kHairline = rgb8(56, 56, 58);
inline constexpr Rgba kDarkFill = rgb8(44, 44, 46);
inline constexpr Rgba kAccent = rgb8(191, 90, 242);
inline constexpr Rgba kWhite{1, 1, 1, 1};
inline constexpr Rgba kBlack{0, 0, 0, 1};
inline constexpr Rgba kYellow = rgb8(255, 214, 10);
inline constexpr Rgba kPink = rgb8(255, 55, 95);
inline constexpr Rgba kWeChatGreen = rgb8(7, 193, 96);
inline constexpr Rgba kSettingsOrange = rgb8(255, 165, 58);
inline constexpr Rgba kFocusBlue = rgb8(100, 210, 255);
inline constexpr Rgba kFocusTrack = rgb8(16, 48, 58);  // under the focus blue (and the weekly limit)
inline constexpr Rgba kClaudeOrange = rgb8(217, 119, 87);
inline constexpr Rgba kClaudeTrack = rgb8(58, 32, 24);            // under the Claude orange
inline constexpr Rgba kFocusOutline = rgb8(142, 140, 248, 0.7f);  // a text field being typed in
}  // namespace palette

// A rounded pill with its text centred (14, weight step 2); returns the
// text's laid-out width.
float paint_pill_button(Canvas& c, const RectF& r, std::string_view text, const Rgba& fill, const Rgba& text_colour);

// The switch occupies (x, cy - 10, 34, 20), which it returns.
RectF paint_toggle_switch(Canvas& c, float x, float cy, bool on);

// A green disc of radius 9 with a check mark.
void paint_check_circle(Canvas& c, float cx, float cy);

void paint_tab_indicator(Canvas& c, const RectF& r, bool selected);

// The colour of a subject code's badge: a hue from the FNV-1a hash of its
// bytes (61 for an empty code) at value 0.92 and chroma 0.506.
Rgba subject_badge_colour(std::string_view code);
// The badge (x, cy - 9, 26, 18); returns the laid-out text width.
float paint_subject_badge(Canvas& c, std::string_view code, float x, float cy);

// The "Focus" button at the right end of a row box starting at x, w wide;
// returns its rectangle.
RectF paint_focus_button(Canvas& c, float x, float w, float cy);

// The one-line input of the text-input modes in the box, or the
// placeholder, and where its caret goes; its click target belongs to the
// caller.
TextCaret paint_text_field(Canvas& c, const App& app, const RectF& box, std::string_view placeholder);

// A vinyl record as an icon.
void paint_disc_icon(Canvas& c, float cx, float cy, float r, const Rgba& label);

}  // namespace velka
