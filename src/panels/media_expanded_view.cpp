/*
 * Paints the expanded media panel from the current media session and returns the regions that can
 * be clicked. Cover, title and artist come first, then the progress bar if the session has a
 * timeline, the lyrics if there are some, and the transport buttons. The position worked out for
 * the bar also picks the lyric line, so the timeline has to be handled before the lyrics. Without
 * a session nothing is painted and no region is returned.
 */
#include <algorithm>
#include <array>

#include "gfx/icons.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "media/lyrics.h"
#include "panels/focus_view.h"
#include "panels/panel_dispatch.h"
#include "panels/views.h"

namespace velka {

namespace {

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kLightText{0.960784f, 0.960784f, 0.968627f, 1.0f};
constexpr Rgba kGreyText{0.596078f, 0.596078f, 0.615686f, 1.0f};
constexpr Rgba kDimText{0.388235f, 0.388235f, 0.4f, 1.0f};
constexpr Rgba kDarkFill{0.172549f, 0.172549f, 0.180392f, 1.0f};
constexpr Rgba kCoverPlaceholder{0.368627f, 0.360784f, 0.901961f, 1.0f};
constexpr Rgba kPurple{0.749020f, 0.352941f, 0.949020f, 1.0f};

// The outline of a four-pointed star around the origin, in units that the icon context scales: at
// 7.5 a tip lies 6.6 from the centre. The first point is repeated at the end so that the polyline
// closes.
constexpr std::array<Point, 9> kSparkle{{{0, -0.88f},
                                         {0.2f, -0.2f},
                                         {0.88f, 0},
                                         {0.2f, 0.2f},
                                         {0, 0.88f},
                                         {-0.2f, 0.2f},
                                         {-0.88f, 0},
                                         {-0.2f, -0.2f},
                                         {0, -0.88f}}};

// Whole seconds, as the focus view counts them.
std::string media_time_text(double seconds) {
  // Negative values are raised to zero before the cast, since converting a negative double to an
  // unsigned integer is undefined. The cast drops the fraction, so 59.9 counts as 59.
  return focus_time_text(static_cast<uint64_t>(std::max(seconds, 0.0)));
}

}  // namespace

std::vector<HitRegion> paint_media_expanded(Canvas& c, const App& app, float W, float H) {
  (void)H;
  const MediaInfo& media = app.media;
  if (!media.has_session) return {};

  if (app.artwork) {
    if (!beat_bars_allowed(app))
      draw_image_rounded(c, ImageRef{app.artwork->pixels, app.artwork->width, app.artwork->height}, {22, 22, 72, 72},
                         14);
    // Else the beat visuals stand in the square.
  } else {
    c.fill_rounded_rect({22, 22, 72, 72}, 14, 14, kCoverPlaceholder);
    draw_glyph(c, 0xEC4F, {58, 58}, 26, kLightText);
  }
  draw_text_box(c, media.title, {108, 30, W - 164, 22}, text_style(15, FontFamily::SegoeUi, 2), kLightText);
  draw_text_box(c, media.artist, {108, 52, W - 164, 18}, text_style(13, FontFamily::SegoeUi, 0), kGreyText);

  c.fill_rounded_rect({W - 50, 28, 28, 28}, 14, 14, kDarkFill);
  draw_icon_polyline(icon_context(c, {W - 36, 42}, 7.5f, kPurple), kSparkle);  // stroke 1.275

  // Stays empty without a timeline; the lyrics then read the position as 0.
  std::optional<double> shown;
  if (media.timeline) {
    const MediaTimeline& t = *media.timeline;
    // The clock gives milliseconds and the position is in seconds; dividing by 1000.0 keeps the
    // fraction.
    shown = media_position_at(t, media.playing, app.host->unix_millis() / 1000.0);
    const float track = W - 130;
    // A live stream reports no length: the bar keeps its minimum.
    const double fraction = t.length > 0 ? std::min(*shown / t.length, 1.0) : 0.0;
    // With W 400 the track is 270 wide, so 50 s into a 200 s song fills 67.5. The minimum of 4
    // matches the bar's height and keeps its rounded ends whole at the start of a song.
    const float fill = static_cast<float>(std::max(track * fraction, 4.0));
    c.fill_rounded_rect({108, 78, track, 4}, 2, 2, kDarkFill);
    c.fill_rounded_rect({108, 78, fill, 4}, 2, 2, kLightText);
    draw_text_box(c, media_time_text(*shown), {108, 84, 60, 14}, text_style(11, FontFamily::SegoeUi, 1), kGreyText);
    // The time left stops at zero when the position has passed the length, or when the length is
    // zero.
    draw_text_box(c, "-" + media_time_text(std::max(t.length - *shown, 0.0)), {W - 82, 84, 60, 14},
                  text_style(11, FontFamily::SegoeUi, 1), kGreyText, TextAlign::Trailing);
  }

  if (app.lyrics) {
    const std::vector<LyricLine>& lines = *app.lyrics;
    // `k` is how many lines have begun, so the current line is `k - 1` and the next one is `k`. At
    // 0 there is no current line, and at `lines.size()` no next one; both ends are checked before
    // indexing.
    const size_t k = lyric_lines_begun(lines, shown.value_or(0.0));
    const std::string& now_text = k > 0 ? lines[k - 1].text : std::string();
    // A note stands in before the first line and during a line with empty text.
    draw_text_box(c, now_text.empty() ? "\u266A" : now_text, {22, 106, W - 44, 22},
                  text_style(15, FontFamily::SegoeUi, 2), kLightText);
    if (k < lines.size())
      draw_text_box(c, lines[k].text, {22, 128, W - 44, 18}, text_style(13, FontFamily::SegoeUi, 0), kDimText);
  }

  // The buttons move up when no lyrics take the space. Glyphs and hit regions both derive from `y`
  // and `cx`, so they shift together.
  const float y = app.lyrics ? 170.0f : 116.0f;
  const float cx = W / 2;
  draw_glyph(c, 0xF8AC, {cx - 64, y}, 20, kLightText);
  draw_glyph(c, media.playing ? 0xF8AE : 0xF5B0, {cx, y}, 26, kLightText);
  draw_glyph(c, 0xF8AD, {cx + 64, y}, 20, kLightText);

  // Each transport region is 48 by 40 and centred on its glyph: the one from `cx - 88` to `cx -
  // 40` has its middle at `cx - 64`.
  return {{{W - 50, 28, 28, 28}, PanelAction::of(PanelAction::Kind::OpenMood)},
          {{cx - 88, y - 20, 48, 40}, PanelAction::of(PanelAction::Kind::PreviousSong)},
          {{cx - 24, y - 20, 48, 40}, PanelAction::of(PanelAction::Kind::PlayPause)},
          {{cx + 40, y - 20, 48, 40}, PanelAction::of(PanelAction::Kind::NextSong)}};
}

}  // namespace velka
