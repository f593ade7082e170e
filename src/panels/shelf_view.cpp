/*
 * Paints the shelf: a tab title, a subtitle beside it and the chosen tab's body, returning the
 * regions that can be clicked. The subtitle is worked out from the App's state at each paint, and
 * trouble with the Claude bridge takes its place on that tab. The clipboard body is painted here
 * from the filtered history, while the other three bodies are handed to their own painters. The
 * App is only read; clicks come back as actions.
 */
#include "panels/shelf_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "daytext/daytext.h"
#include "gfx/text.h"
#include "app/clipboard_history.h"
#include "app/app_reads.h"
#include "panels/panel_text.h"
#include "panels/views.h"
#include "panels/widgets.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Indexed by the numeric value of ShelfTab, so the order must follow that enum.
constexpr std::string_view kTabTitles[] = {"Claude", "Today", "Clipboard", "Settings"};

// The last finished turn takes precedence; the session count shows only while there is no notice.
std::string claude_subtitle(const App& app) {
  if (!app.last_notice) {
    const size_t n = app.claude.sessions.size();
    return n == 0 ? "No sessions" : count_text(n, "session", "sessions");
  }
  const TurnNotice& turn = *app.last_notice;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(turn.elapsed).count();
  // A negative duration is raised to 0 before the unsigned cast, which would otherwise turn it
  // into an enormous time.
  std::string out = "Last turn: " + turn.name + " in " + format_working_time(static_cast<uint64_t>(std::max<int64_t>(secs, 0)));
  if (turn.cost_usd) {
    char cost[48];
    std::snprintf(cost, sizeof cost, " · $%.2f", *turn.cost_usd);
    out += cost;
  }
  if (turn.failed_subagents) out += " · " + count_text(turn.failed_subagents, "subagent failed", "subagents failed");
  return out;
}

std::string today_subtitle(const App& app, const PanelNow& now) {
  std::string date = format_time("%a %-d %b", now.local);
  if (!app.plan) return date;
  // Only unfinished blocks count, so a plan with everything done shows the date alone, just as
  // having no plan does.
  uint64_t m = 0;
  for (const PlanBlock& b : *app.plan)
    if (!b.done) m += b.minutes;
  if (m == 0) return date;
  // 95 minutes reads "1h 35m", 60 reads "1h 0m" and 45 reads "45m".
  const std::string amount = m > 59 ? std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m" : std::to_string(m) + "m";
  return date + " · " + amount + " of homework";
}

struct ClipLook {
  Rgba tile;
  char32_t glyph;
  Rgba glyph_colour;
  std::string_view label;
  // Selects the monospaced font for the item's first line.
  bool code;
};

ClipLook clip_look(ClipKind kind) {
  const Rgba tile = rgb8(44, 44, 46);
  switch (kind) {
    case ClipKind::Link: return {tile, 0xE71B, palette::kSecondary, "Link", false};
    case ClipKind::Code: return {tile, 0xE943, palette::kSecondary, "Code", true};
    case ClipKind::Image: return {rgb8(94, 92, 230), 0xEB9F, palette::kPrimary, "Image · this session", false};
    // Text leaves the switch and shares the final return, which also covers a value outside the
    // enum.
    case ClipKind::Text: break;
  }
  return {tile, 0xE8D2, palette::kSecondary, "Text", false};
}

}  // namespace

// Finds the first line that is not blank and trims it: "\r\n  a b\r\nc" gives "a b". The result is
// a view into the caller's text, so that text must outlive it; all-blank text gives an empty view.
std::string_view clip_first_line(std::string_view text) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = ucd::trim_white_space(line);
    if (!line.empty()) return line;
    // Must come before the advance: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return {};
}

std::string shelf_subtitle(const App& app, ShelfTab tab, const PanelNow& now) {
  switch (tab) {
    case ShelfTab::Claude: return claude_subtitle(app);
    case ShelfTab::Today: return today_subtitle(app, now);
    case ShelfTab::Clipboard: {
      const std::string_view search = clipboard_search_text(app);
      if (!search.empty()) return "“" + std::string(search) + "”";
      return count_text(app.clipboard.items.size(), "item", "items");
    }
    case ShelfTab::Settings: return "What the corner ring shows in its centre";
  }
  return {};
}

std::vector<HitRegion> paint_clipboard_tab(Canvas& c, const App& app, float W, float H, const PanelNow& now) {
  std::vector<HitRegion> out;
  const std::vector<uint64_t> matches = filter_clipboard_history(app);
  if (matches.empty()) {
    // An empty list has two causes, and the search text tells them apart.
    const bool searching = !clipboard_search_text(app).empty();
    draw_text_box(c, searching ? "No matches." : "Copy something and it shows up here.", {26, 58, W - 44, 30},
                  text_style(13), palette::kSecondary);
    return out;
  }
  const float body_h = H - 80;
  // Rows are 40 apart, but the last needs only 36, hence the 4 added. With H at 300 the body is
  // 220, and 224 / 40 gives 5 rows.
  const float fit = std::floor((body_h + 4) / 40);
  // At most six rows. A body too short gives zero or a negative fit, which is caught here because
  // casting a negative float to size_t is undefined.
  const size_t n = std::min<size_t>({matches.size(), 6, fit > 0 ? static_cast<size_t>(fit) : 0});
  for (size_t r = 0; r < n; ++r) {
    // The item's position in the full history, not the row number, so the pin and paste actions
    // reach the right item while a search is filtering the list.
    const uint64_t i = matches[r];
    const ClipItem& item = app.clipboard.items[i];
    const ClipLook kind = clip_look(item.kind);
    const float y = 58 + 40 * static_cast<float>(r);
    c.fill_rounded_rect({22, y + 4, 32, 32}, 9, 9, kind.tile);
    draw_glyph(c, kind.glyph, {38, y + 20}, 13, kind.glyph_colour);
    const TextStyle first_style = kind.code ? text_style(12.5f, FontFamily::CascadiaMono) : text_style(13);
    draw_text_box(c, clip_first_line(item.text), {66, y + 3, W - 128, 19}, first_style, palette::kPrimary);
    draw_text_box(c, std::string(kind.label) + " · " + format_age_short(item.at, now.unix_seconds),
                  {66, y + 21, 220, 16}, text_style(12), palette::kSecondary);
    draw_glyph(c, 0xE718, {W - 38, y + 20}, 12, item.pinned ? palette::kYellow : palette::kDim);
    out.push_back({{W - 52, y + 6, 28, 28}, PanelAction::at(PanelAction::Kind::TogglePin, i)});
    // Ends at W - 56, four pixels before the pin's region starts at W - 52, so a click cannot both
    // pin and paste.
    out.push_back({{22, y, W - 78, 40}, PanelAction::at(PanelAction::Kind::PasteClip, i)});
  }
  return out;
}

Painted paint_shelf(Canvas& c, const App& app, ShelfTab tab, float W, float H, const PanelNow& now) {
  const TextStyle title_style = text_style(15, FontFamily::SegoeUi, 2);
  // The mask keeps the index within the four titles whatever value the tab holds.
  const std::string_view title = kTabTitles[static_cast<size_t>(tab) & 3];
  const float tw = c.measure_text(title, title_style);
  draw_text_box(c, title, {26, 22, tw + 1, 22}, title_style, palette::kPrimary);
  // The title's width is added to the left edge and taken from the width, so the subtitle always
  // ends at W - 70.
  const RectF subtitle{26 + tw + 8, 23, W - 104 - tw, 22};
  if (tab == ShelfTab::Claude && app.claude.bridge_trouble)  // no count of sessions means anything then
    draw_sentence(c, bridge_trouble_sentence(*app.claude.bridge_trouble), subtitle, text_style(12), palette::kAmber);
  else
    draw_text_box(c, shelf_subtitle(app, tab, now), subtitle, text_style(12), palette::kSecondary);
  // The clipboard tab takes W and H instead and derives the same top of 58 and height of H - 80
  // itself; change them together.
  const RectF body{22, 58, W - 44, H - 80};
  switch (tab) {
    case ShelfTab::Claude: return {paint_usage_tab(c, app, body), {}};
    case ShelfTab::Today: return paint_today_tab(c, app, body);
    case ShelfTab::Clipboard: return {paint_clipboard_tab(c, app, W, H, now), {}};
    case ShelfTab::Settings: return paint_centre_settings_tab(c, app, body);
  }
  return {};
}

}  // namespace velka
