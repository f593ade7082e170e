#pragma once
// How large the island is for each view, where the sliver's dots sit,
// whether a view repaints on every animation tick, and where a card shows
// its caption. All values are panel units.

#include <cstdint>
#include <optional>

#include "app/app.h"
#include "gfx/text.h"
#include "gfx/text_layout.h"
#include "panels/panel_now.h"

namespace velka {

struct ViewSize {
  float width = 0, height = 0, radius = 0;
  friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

using SlotRect = RectF;

struct CaptionSlot {
  RectF rect;
  Rgba colour;
  TextStyle style;
};

// The monitor work area's height less 20: tall panels never outgrow it.
float panel_cap(const App& app);

// The collapsed bar (or the corner disc) for a dock and a number of dots.
ViewSize sliver_size(const Dock& dock, size_t dots);

// A sentence a view shows in a band of its own, up to three lines: below
// the view a press opened nothing in (with the file's whole path), above
// the Settings tab while config.json does not read (where the program's
// own words stay whole and the file's problem, `shortenable` as a byte
// range of the sentence, gives up its end to "…" if it must).
struct ViewNotice {
  std::string sentence;
  bool above = false;
  std::optional<std::pair<size_t, size_t>> shortenable;
};
inline constexpr float kViewNoticeRoom = 62;
std::optional<ViewNotice> view_notice(const App& app, const IslandView& view);

// How a notice's band in a panel W wide lays its sentence out: the text
// shown (breakable at separators, and a shortenable part shortened to "…"
// where even the smallest size does not fit), its fit, its first line and
// the lowest its lines reach (from the band's top), and the band's height.
// A band above the view is as tall as its lines need, so that the view's
// title follows them at a line's gap; a band below takes kViewNoticeRoom.
struct NoticeLayout {
  std::string shown;
  SentenceFit fit;
  RectF line;
  float bottom = 0;
  float room = 0;
};
NoticeLayout layout_view_notice(Typesetter& text, const ViewNotice& notice, float W);

// Text is measured through the typesetter (the Alert and Ask views). A view
// with a notice is its band's height taller.
ViewSize island_view_size(Typesetter& text, const App& app, const IslandView& view, const PanelNow& now);

// Slot i of n in a bar W x H: inset 2 from the ends, 4 apart; a bar taller
// than wide stacks its slots vertically.
SlotRect layout_slot_rect(size_t n, size_t i, float W, float H);

// The last dot's slot in the sliver's rectangle (layout units), while media
// plays and the island is not a corner disc.
std::optional<SlotRect> sliver_last_dot_rect(const App& app, const RectF& sliver);

// True: the view is repainted on every animation tick.
bool view_is_animating(const App& app, const IslandView& view);

// Card designs: 0 vinyl, 1 cassette, 2 ticket, 3 boarding, 4 receipt,
// 5 magazine, 6 film, 7 radio, 8 postcard, 9 setlist, 10 console,
// 11 polaroid. Designs without a caption give none.
std::optional<CaptionSlot> card_caption_slot(uint8_t card_style, const RectF& card);

}  // namespace velka
