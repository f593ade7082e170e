/*
 * Paints the list of chat models: a header with a status, a window of rows cut from the full list,
 * and a scroll thumb when the rows do not all fit. The rows, the highlighted row and the scroll
 * position are all read from the app state, and nothing is written back. Each painted row yields
 * one hit region whose action carries the model's id.
 */
#include <algorithm>

#include "app/quick_chat.h"
#include "chat/model_names.h"
#include "chat/model_picker.h"
#include "gfx/text.h"
#include "panels/chat_panel.h"
#include "panels/widgets.h"

namespace velka {

namespace {

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kHeader{0.596f, 0.596f, 0.616f, 1};
constexpr Rgba kStatus{0.388f, 0.388f, 0.4f, 1};
constexpr Rgba kHighlight{0.173f, 0.173f, 0.180f, 1};
constexpr Rgba kChosenName{0.961f, 0.961f, 0.969f, 1};
constexpr Rgba kBadgeGreen{0.188f, 0.820f, 0.345f, 1};
constexpr Rgba kCheck{0.039f, 0.518f, 1, 1};
constexpr Rgba kThumb = palette::kWhite.with_alpha(0.22f);

constexpr float kRowTop = 34;
constexpr float kRowHeight = 32;

}  // namespace

std::vector<HitRegion> paint_model_picker(Canvas& c, const App& app, float W) {
  std::vector<HitRegion> out;
  const std::string filter = parse_model_command(app).value_or("");
  const std::vector<std::string> rows = build_model_picker_list(app);
  // Counts the merged ids whatever the filter text, so the status can set the rows shown against
  // the whole. A model list that has not loaded counts as empty, which leaves the configured model
  // to merge.
  const size_t total =
      merge_model_ids(app.models.value_or(std::vector<std::string>{}), app.config.chat_model).size();

  draw_text_box(c, "Model", {20, 12, 100, 16}, text_style(12), kHeader);
  draw_text_box(c,
                model_picker_status(app.models.has_value(), app.models_error.has_value(), !filter.empty(),
                                    rows.size(), total),
                {W - 160, 12, 140, 16}, text_style(12), kStatus, TextAlign::Trailing);
  if (rows.empty()) {
    draw_text_box(c, "No model matches “" + filter + "”", {20, 34, W - 40, 32}, text_style(13), kStatus);
    return out;
  }

  const size_t n = rows.size();
  // At least one row is shown, which also keeps the thumb's track longer than zero.
  const size_t v = std::max<uint64_t>(model_picker_visible_rows(app), 1);
  // The stored top is clamped so that the last window is full: with 20 rows, 8 visible and a top
  // of 15, painting starts at row 12. The subtraction is unsigned and is made just when `n > v`.
  const size_t first = n > v ? std::min<size_t>(app.picker_top, n - v) : 0;
  const TextStyle name_style = text_style(13, FontFamily::SegoeUi, 1);
  const TextStyle badge_style = text_style(10, FontFamily::SegoeUi, 2);
  for (size_t k = 0; k < v && first + k < n; ++k) {
    const size_t row = first + k;
    const std::string& id = rows[row];
    const float y = kRowTop + kRowHeight * static_cast<float>(k);
    // `picker_row` counts from the start of the whole list, so it is compared with `row`, not with
    // the window's `k`. The selected row and the configured model are separate marks and may fall
    // on different rows.
    const bool selected = row == app.picker_row;
    const bool configured = id == app.config.chat_model;
    if (selected) c.fill_rounded_rect({8, y, W - 16, kRowHeight}, 16, 16, kHighlight);
    const ModelName name = format_model_display_name(id);
    // The name is measured first because the badge follows it, 8 units after the text that starts
    // at 20.
    const float nw = c.measure_text(name.name, name_style);
    draw_text_box(c, name.name, {20, y, nw + 1, kRowHeight}, name_style, configured || selected ? kChosenName : kHeader);
    if (name.free) {
      const RectF badge{nw + 28, y + 8, c.measure_text("FREE", badge_style) + 10, 16};
      c.fill_rounded_rect(badge, 8, 8, kBadgeGreen.with_alpha(0.16f));
      draw_text_box(c, "FREE", badge, badge_style, kBadgeGreen, TextAlign::Centre);
    }
    if (configured) draw_glyph(c, 0xE73E, {W - 26, y + 16}, 12, kCheck);
    out.push_back({{8, y, W - 16, kRowHeight}, PanelAction::with_text(PanelAction::Kind::SetChatModel, id)});
  }
  if (n > v) {
    // The thumb's length is the visible share of the track, at least 18, and its travel is what
    // remains. With 8 of 20 rows the track is 244 and the thumb 97.6; at the last window it starts
    // at 186.4 and ends at 284, the track's end.
    const float t = static_cast<float>(v) * kRowHeight - 12;
    const float h = std::max(static_cast<float>(v) * t / static_cast<float>(n), 18.0f);
    const float top = 40 + (t - h) * static_cast<float>(first) / static_cast<float>(n - v);
    c.fill_rounded_rect({W - 5, top, 2.5f, h}, 1.25f, 1.25f, kThumb);
  }
  return out;
}

}  // namespace velka
