// One urgent alert: what kind and how old, the headline, who wrote it where,
// the excerpt, why it matters and what to do, with its two buttons and, when
// several are showing, a pager.
#include <algorithm>

#include "app/notices.h"
#include "gfx/text.h"
#include "panels/school_items.h"
#include "panels/school_text.h"
#include "panels/views.h"
#include "panels/widgets.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

// A layout may have no metrics. The fallback then stands in for the height, so the blocks below
// still get a position.
float height_or(const TextLayout& layout, float fallback) {
  const auto m = layout.metrics();
  return m ? m->height : fallback;
}

}  // namespace

// Paints downwards with y as the running bottom edge. Each optional part moves y on only when it
// is there, and the buttons follow wherever y ends up, whatever the panel's height. Returns no hit
// regions when there is no alert to show.
std::vector<HitRegion> paint_urgent_view(Canvas& c, const App& app, float W, float H, const PanelNow& now) {
  (void)H;
  const Alert* alert = find_shown_urgent_item(app);
  if (!alert) return {};
  const TextStyle small = text_style(12), strong = text_style(12, FontFamily::SegoeUi, 2);

  c.fill_rounded_rect({22, 22, 34, 34}, 10, 10, palette::kRed);
  draw_glyph(c, 0xE7BA, {39, 39}, 17, palette::kPrimary);
  const float w = c.measure_text("Urgent", strong);
  draw_text_box(c, "Urgent", {68, 21, w + 1, 16}, strong, palette::kRed);
  const std::string age = urgent_age_text(alert->at, now.unix_seconds);
  // The age is measured before the kind is drawn, because the kind gets what lies between "Urgent"
  // and the age, less 8. With W 400, w 40 and a 50, it starts at 108, is 212 wide and ends at 320,
  // 8 before the age.
  const float a = c.measure_text(age, small);
  draw_text_box(c, age, {W - 22 - a, 21, a + 1, 16}, small, palette::kSecondary, TextAlign::Trailing);
  draw_text_box(c, " · " + std::string(urgent_kind_label(alert->kind)), {68 + w, 21, (W - 22 - a) - 8 - 68 - w, 16},
                small, palette::kSecondary);

  const UrgentItemLayout item = layout_urgent_item(c, *alert);
  float y = 64;
  if (item.headline) {
    c.draw_text_layout({68, 40}, *item.headline, palette::kPrimary);
    // The headline's top at 40, its height, and 2 of space. Without a headline the source line
    // stays at 64.
    y = height_or(*item.headline, 0) + 42;
  }
  draw_text_box(c, urgent_source_line(alert->author, alert->conversation_title), {68, y, W - 90, 16}, small,
                palette::kSecondary);
  y += 16;
  if (item.excerpt) {
    // The 24 is 12 of padding above and below the text. The card starts 12 under the source line,
    // so its text starts at y + 24.
    const float card = height_or(*item.excerpt, 0) + 24;
    c.fill_rounded_rect({68, y + 12, W - 22 - 68, card}, 12, 12, palette::kRed.with_alpha(0.14f));
    c.draw_text_layout({80, y + 24}, *item.excerpt, palette::kPrimary);
    y += 12 + card;
  }
  if (item.why) {
    c.draw_text_layout({68, y + 8}, *item.why, palette::kSecondary);
    y += 8 + height_or(*item.why, 0);
  }
  const std::string_view action = ucd::trim_white_space(alert->action);
  // Tested after trimming, so an action of nothing but spaces takes up no room.
  if (!action.empty()) {
    draw_text_box(c, "→ " + std::string(action), {68, y + 10, W - 90, 18}, text_style(13, FontFamily::SegoeUi, 1),
                  palette::kRed);
    y += 28;
  }

  const float yb = y + 16;
  const TextStyle button = text_style(13, FontFamily::SegoeUi, 1);
  // Placed from the right edge: "Open Teams" first, then "Dismiss" 8 to its left. The 32 is 16 of
  // padding on each side of the text.
  const float b1 = c.measure_text("Open Teams", button) + 32, x1 = W - 22 - b1;
  c.fill_rounded_rect({x1, yb, b1, 30}, 15, 15, palette::kRed);
  draw_text_box(c, "Open Teams", {x1, yb, b1, 30}, button, palette::kPrimary, TextAlign::Centre);
  const float b2 = c.measure_text("Dismiss", button) + 32, x2 = x1 - 8 - b2;
  c.fill_rounded_rect({x2, yb, b2, 30}, 15, 15, Rgba{1, 1, 1, 0.14f});
  draw_text_box(c, "Dismiss", {x2, yb, b2, 30}, button, palette::kPrimary, TextAlign::Centre);
  // Both actions name the alert by its id, so they do not depend on its place in the list.
  std::vector<HitRegion> hits{{{x1, yb, b1, 30}, PanelAction::with_text(K::OpenUrgentLink, alert->id)},
                              {{x2, yb, b2, 30}, PanelAction::with_text(K::DismissUrgent, alert->id)}};

  std::vector<const Alert*> visible = visible_urgent(app);
  if (visible.size() < 2) return hits;
  std::reverse(visible.begin(), visible.end());  // the newest first
  const size_t n = visible.size();
  const auto found = std::find_if(visible.begin(), visible.end(), [&](const Alert* v) { return v->id == alert->id; });
  // An alert that is not in the visible list is counted as the first.
  const size_t i = found == visible.end() ? 0 : static_cast<size_t>(found - visible.begin());
  const std::string pager = std::to_string(i + 1) + " of " + std::to_string(n);
  const float t = c.measure_text(pager, small);
  draw_text_box(c, pager, {86, yb, t + 1, 30}, small, palette::kSecondary);
  // Both arrows are drawn every time and the one with nowhere to go is dimmed. Only an arrow with
  // a neighbour gets a hit region, and the same test keeps i - 1 and i + 1 inside the list.
  draw_glyph(c, 0xE76B, {72, yb + 15}, 10, i > 0 ? palette::kPrimary : palette::kDim);
  // The right arrow moves with the text: its region starts 4 after the pager's end at 86 + t, and
  // t + 102 is the middle of its 24.
  draw_glyph(c, 0xE76C, {t + 102, yb + 15}, 10, i + 1 < n ? palette::kPrimary : palette::kDim);
  if (i > 0) hits.push_back({{60, yb, 24, 30}, PanelAction::with_text(K::ShowUrgent, visible[i - 1]->id)});
  if (i + 1 < n) hits.push_back({{t + 90, yb, 24, 30}, PanelAction::with_text(K::ShowUrgent, visible[i + 1]->id)});
  return hits;
}

}  // namespace velka
