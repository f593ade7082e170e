/*
 * Chooses the painter for the island's current view and hands back its click targets and caret in
 * panel units. A call first asks whether a notice must be shown; if so, the view is painted in a
 * height reduced by the notice's band, and for a band on top its drawing, targets and caret all
 * move down together. The sliver's dots are drawn here directly, since the collapsed island has no
 * painter of its own.
 */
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

// Tied to the rule for the beat bars, so the last dot is faint just when the beat may pulse it.
bool sliver_last_dot_dimmed(const App& app) { return beat_bars_allowed(app); }

void paint_sliver_dots(Canvas& c, std::span<const Rgba> dots, Dock::Kind dock, bool dim_last, float W, float H) {
  if (dock == Dock::Kind::Corner) return;
  for (size_t i = 0; i < dots.size(); ++i) {
    const SlotRect r = layout_slot_rect(dots.size(), i, W, H);
    Rgba colour = dots[i];
    // Replaces the colour's own alpha and does not multiply it.
    if (dim_last && i + 1 == dots.size()) colour.a = 0.22f;
    // Half the shorter side rounds the ends fully: a slot 6 by 20 gets a radius of 3 and becomes a
    // pill, a square one a circle.
    const float radius = 0.5f * std::min(r.w, r.h);
    c.fill_rounded_rect(r, radius, radius, colour);
  }
}

namespace {

// Painters that return only targets are wrapped with an empty caret; Materials, Mood, Shelf and
// Chat return a whole Painted of their own, which passes through unchanged.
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
  // Reached only if the kind matches no case above; the panel then stays empty and takes no
  // clicks.
  return {};
}

}  // namespace

Painted paint_island_panel(Canvas& c, const App& app, const IslandView& view, float W, float H, const PanelNow& now) {
  const std::optional<ViewNotice> notice = view_notice(app, view);
  if (!notice) return paint_view(c, app, view, W, H, now);
  // The view keeps its own height; the sentence takes the room above or
  // below it, and a view drawn below the band moves down with its targets.
  // The notice whole on the band's lines, smaller if it must.
  const NoticeLayout band = layout_view_notice(c, *notice, W);
  // The height the band takes from the view. With H = 200 and a room of 30 the view is painted 170
  // high, and a band below it starts at 170.
  const float room = band.room;
  // The layout measures the band from its own top, so both the line and its bottom edge are moved
  // to where the band stands.
  auto draw_band = [&](float top) {
    RectF line = band.line;
    line.y += top;
    draw_fitted_sentence(c, band.shown, line, top + band.bottom, band.fit, palette::kAmber);
  };
  if (!notice->above) {
    Painted painted = paint_view(c, app, view, W, H - room, now);
    draw_band(H - room);
    return painted;
  }
  draw_band(0);
  Painted painted;
  {
    SavedTransform saved(c);
    // The shift is combined with the transform in force, so whatever the caller had set still
    // applies to the view.
    c.set_transform(Matrix::translation(0, room) * saved.saved());
    painted = paint_view(c, app, view, W, H - room, now);
  }
  // The transform moves only what is drawn; targets and caret come back in the view's own
  // coordinates and must be moved by the same amount, or clicks would land `room` too high. A
  // target at 12 under a band of 30 belongs at 42.
  for (HitRegion& hit : painted.hits) hit.rect.y += room;
  painted.caret.y += room;
  return painted;
}

// Reads the clocks once here, so the whole paint works from one PanelNow.
Painted paint_island_panel(Canvas& c, const App& app, const IslandView& view, float W, float H) {
  return paint_island_panel(c, app, view, W, H, panel_now(app));
}

}  // namespace velka
