#include "panels/panel_dispatch.h"

#include <algorithm>

#include "app/app_reads.h"
#include "gfx/text.h"
#include "panels/home_view.h"
#include "panels/panel_text.h"
#include "panels/shelf_view.h"
#include "panels/view_size.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {
using Kind = IslandView::Kind;
}

bool beat_bars_allowed(const App& app) {
  return app.media.has_session && app.media.playing && app.config.beat && !app.fullscreen_hidden &&
         !app.session_locked && !battery_saver_on(app) && !island_drag_under_way(app);
}

bool sliver_last_dot_dimmed(const App& app) { return beat_bars_allowed(app); }

void paint_sliver_dots(Canvas& c, std::span<const Rgba> dots, Dock::Kind dock, bool dim_last, float W, float H) {
  if (dock == Dock::Kind::Corner) return;
  for (size_t i = 0; i < dots.size(); ++i) {
    const SlotRect r = layout_slot_rect(dots.size(), i, W, H);
    Rgba colour = dots[i];
    if (dim_last && i + 1 == dots.size()) colour.a = 0.22f;
    const float radius = 0.5f * std::min(r.w, r.h);
    c.fill_rounded_rect(r, radius, radius, colour);
  }
}

namespace {

Painted paint_view(Canvas& c, const App& app, const IslandView& view, float W, float H, const PanelNow& now) {
  switch (view.kind) {
    case Kind::Sliver:
      paint_sliver_dots(c, status_dot_colours(app), sliver_dock(app).kind, sliver_last_dot_dimmed(app), W, H);
      return {};
    case Kind::Home: return {paint_home_view(c, app, W, now), {}};
    case Kind::Alert: return {paint_alert_view(c, app, W, H, now), {}};
    case Kind::Ask: return {paint_ask_view(c, app, W, H, now), {}};
    case Kind::Urgent: return {paint_urgent_view(c, app, W, H, now), {}};
    case Kind::Digest: return {paint_digest_view(c, app, W, H, now), {}};
    case Kind::ChatReady:
    case Kind::ReportReady:
    case Kind::MaterialsReady: return {paint_ready_notice(c, app, view.kind, W, H), {}};
    case Kind::Report: return {paint_report_view(c, app, W, H, now), {}};
    case Kind::Materials: return paint_materials_view(c, app, W, H, now);
    case Kind::Mood: return paint_mood_view(c, app, W, H);
    case Kind::ClaudeExpanded: return {paint_claude_expanded(c, app, W, H), {}};
    case Kind::MediaExpanded: return {paint_media_expanded(c, app, W, H), {}};
    case Kind::FocusExpanded: return {paint_focus_expanded(c, app, W, H), {}};
    case Kind::Shelf: return paint_shelf(c, app, view.tab, W, H, now);
    case Kind::SettingsItem:
      if (view.target.kind == SettingsTarget::Kind::Tuning) return {paint_settings_more_page(c, app, W, H), {}};
      return {paint_centre_rule_editor(c, app, view.target, W, H), {}};
    case Kind::Chat: return paint_chat_panel(c, app, W, H);
  }
  return {};
}

// The notice whole on the band's lines, smaller if it must; a part it may
// shorten gives up words from its end to "…" when even that does not fit.
void paint_view_notice(Canvas& c, const ViewNotice& notice, const RectF& line, float bottom) {
  const TextStyle style = text_style(12);
  std::string shown = breakable_at_separators(notice.sentence);
  if (notice.shortenable && !fit_sentence(c, shown, line, bottom, style).fits) {
    const auto [from, to] = *notice.shortenable;
    const std::string head = notice.sentence.substr(0, from), tail = notice.sentence.substr(to);
    std::string part = notice.sentence.substr(from, to - from);
    auto with = [&](std::string_view p) { return breakable_at_separators(head + std::string(p) + "\u2026" + tail); };
    while (!part.empty()) {
      const size_t space = part.find_last_of(' ');
      part.resize(space == std::string::npos ? 0 : space);
      while (!part.empty() && (part.back() == ' ' || part.back() == ',')) part.pop_back();
      if (fit_sentence(c, with(part), line, bottom, style).fits) break;
    }
    shown = with(part);
  }
  draw_sentence(c, shown, line, bottom, style, palette::kAmber);
}

}  // namespace

Painted paint_island_panel(Canvas& c, const App& app, const IslandView& view, float W, float H, const PanelNow& now) {
  const std::optional<ViewNotice> notice = view_notice(app, view);
  if (!notice) return paint_view(c, app, view, W, H, now);
  // The view keeps its own height; the sentence takes the room above or
  // below it, and a view drawn below the band moves down with its targets.
  const float room = kViewNoticeRoom;
  if (!notice->above) {
    Painted painted = paint_view(c, app, view, W, H - room, now);
    paint_view_notice(c, *notice, {22, H - room + 2, W - 44, 18}, H - 16);
    return painted;
  }
  paint_view_notice(c, *notice, {22, 14, W - 44, 18}, room);
  Painted painted;
  {
    SavedTransform saved(c);
    c.set_transform(Matrix::translation(0, room) * saved.saved());
    painted = paint_view(c, app, view, W, H - room, now);
  }
  for (HitRegion& hit : painted.hits) hit.rect.y += room;
  painted.caret.y += room;
  return painted;
}

Painted paint_island_panel(Canvas& c, const App& app, const IslandView& view, float W, float H) {
  return paint_island_panel(c, app, view, W, H, panel_now(app));
}

}  // namespace velka
