/*
 * Turns pointer, press, key and session events into changes of the App model. A press lives in
 * app.drag: press_island fills it, move_island_press asks on_press_move what each movement means,
 * and release_island_press or lose_island_press takes it out and passes the outcome to end_press.
 * While the island itself is dragged, drag_island_to stores the drag point and refreshes. Hover is
 * kept apart, in hovering and hover_tracking. Keys are offered to the model picker before the text
 * input.
 */
#include "app/island_input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/centre_settings.h"
#include "app/island_modes.h"
#include "app/notices.h"
#include "app/panel_actions.h"
#include "app/placement.h"
#include "app/quick_chat.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "digest/poller.h"
#include "dock/pointer.h"

namespace velka {

namespace {

PointF island_point_of(const App& app, ScreenPoint p) {
  return island_point(p.x, p.y, app.window_origin_x, app.window_origin_y, app.scale);
}

void run_click(App& app, PointF p) {
  app.last_click_at = app.host->now();
  if (const HitRegion* hit = hit_test(app.frame.hit_regions, p)) {
    const PanelAction action = hit->action;  // the action may repaint and replace the list
    run_panel_action(app, action);
  } else {
    click_island_view(app, Point{p.x, p.y});
  }
}

// The DockIsland, CommitControl and ReorderRow cases read `drag` unchecked, so they need a press
// to have existed. Click does nothing here: release_island_press runs it beforehand, and after a
// lost capture it must have no effect.
void end_press(App& app, PressEnd end, const std::optional<DragState>& drag) {
  switch (end) {
    case PressEnd::DockIsland:
      dock_island_at_point(app, drag->drag_point.x, drag->drag_point.y, app.host->monitor_name(app.monitor));
      break;
    case PressEnd::RowSnapsBack:
      refresh_island(app);
      break;
    case PressEnd::CommitControl:
      release_setting(app, drag->control);
      break;
    case PressEnd::ReorderRow:
      drop_rule_row(app, drag->row, drag->row_dy);
      break;
    default:
      break;
  }
}

}  // namespace

bool pointer_over_island(App& app) {
  app.hovering = true;
  // Hovering is set before this return, so a move turns it on again after look_for_pointer cleared
  // it, without a second request.
  if (app.hover_tracking) return false;
  app.hover_tracking = true;
  // The configured delay is held to 50..3000: 10 becomes 50 and 5000 becomes 3000.
  if (!app.host->track_pointer(std::clamp<uint32_t>(app.config.hover_ms, 50, 3000))) pointer_left_island(app);
  return true;
}

void pointer_left_island(App& app) {
  app.hovering = app.hover_tracking = app.hover_blocked = false;
  if (is_transient_mode(app.mode)) app.host->arm_timer(kTransientTimer, kTransientAfterLeaveMs);
  release_held_chat_panel(app);
}

bool point_on_island(const App& app, ScreenPoint at) {
  const PointF p = island_point_of(app, at);
  if (press_reaches_island(true, app.frame.hot_rects, p)) return true;
  const FlaggedRect& ring = app.frame.dial_hot_circle;  // centre, inner and outer radius
  if (!ring.shown) return false;
  const float d = std::hypot(p.x - ring.rect.x, p.y - ring.rect.y);
  // Both edges count. With radii 40 and 60, a distance of 50 is on the ring, while 30 falls in its
  // hole.
  return ring.rect.w <= d && d <= ring.rect.h;
}

void look_for_pointer(App& app) {
  if (!app.frame.island_open || app.drag) return;
  const std::optional<ScreenPoint> at = app.host->cursor_position();
  if (!at) return;
  // Off it, the system's leave still comes as it was asked for.
  if (point_on_island(app, *at))
    (void)pointer_over_island(app);
  else
    app.hovering = false;
}

bool press_island(App& app, ScreenPoint cursor) {
  const PointF p = island_point_of(app, cursor);
  // Before the first frame there is no view to ask, so the island counts as collapsed.
  const bool sliver = !app.frame.last_frame || app.frame.last_frame->shown.kind == IslandView::Kind::Sliver;
  if (!press_reaches_island(sliver, app.frame.hot_rects, p)) return false;
  DragState drag;
  const HitRegion* hit = hit_test(app.frame.hit_regions, p);
  if (hit && hit->action.kind == PanelAction::Kind::RuleRow && hit->action.byte0 == 1) {
    drag.row_press = true;
    drag.row = hit->action.index;
  } else if (hit && hit->action.kind == PanelAction::Kind::DragSetting) {
    // The slider jumps to the pointer at once; applying it may repaint and
    // replace the region list, so nothing of `hit` is read after this.
    begin_setting_drag(app, drag, *hit, p.x);
  }
  // The start is kept in both units: start_y in island units, the other two in screen pixels.
  drag.start_y = p.y;
  drag.start_x_px = cursor.x;
  drag.start_y_px = cursor.y;
  app.drag = drag;
  return true;
}

bool move_island_press(App& app, ScreenPoint cursor) {
  if (!app.drag) return false;
  DragState& drag = *app.drag;
  // Same units as start_y: with the origin at 100 and a scale of 1.5, cursor y 250 gives 100.
  const float island_y = (static_cast<float>(cursor.y) - static_cast<float>(app.window_origin_y)) / app.scale;
  switch (on_press_move(drag, cursor.x, cursor.y, island_y, app.scale)) {
    case PressMove::Nothing:
      return false;
    case PressMove::Control:
      drag_setting(app, drag.control, island_point_of(app, cursor).x, drag.track_x, drag.track_w);
      return false;
    case PressMove::RowMoved:
      refresh_island(app);
      return false;
    case PressMove::DragStarts:
      start_island_drag(app);
      return true;
    case PressMove::DragMoves:
      return true;
  }
  return false;
}

// Nothing is refreshed here; the drag_island_to call that follows does that.
void start_island_drag(App& app) {
  if (app.input_mode != InputMode::Off) leave_input_mode(app);
  reset_to_sliver(app);
}

void drag_island_to(App& app, PointF p) {
  if (!app.drag) return;  // the capture went while the island moved
  app.drag->island_dragging = true;
  app.drag->drag_point = p;
  refresh_island(app);
}

void release_island_press(App& app, PointF at) {
  // Moving from an optional leaves it engaged, so the reset is needed. It comes before the outcome
  // runs, so that refreshes made there no longer see a press.
  std::optional<DragState> drag = std::move(app.drag);
  app.drag.reset();
  const PressEnd end = on_release(drag);
  if (end == PressEnd::Click) return run_click(app, at);
  end_press(app, end, drag);
}

void lose_island_press(App& app) {
  std::optional<DragState> drag = std::move(app.drag);
  app.drag.reset();
  end_press(app, on_capture_lost(drag), drag);
}

void press_elsewhere(App& app, WindowHandle under) {
  bool shrank = false;
  for (WatchBubble& b : app.watch_bubbles)
    if (b.expanded && b.hwnd != under) {
      app.host->shrink_watch_card(b);
      shrank = true;
    }
  // One layout after the loop serves all the cards that shrank.
  if (shrank) app.host->layout_watch_windows(app);
  // Only the input window counts as the island's own. A press on a watch card keeps that card open
  // but still closes the island.
  if (under == app.input_hwnd) return;
  dismiss_to_sliver(app);
}

bool press_model_picker_key(App& app, uint32_t key) {
  if (app.input_mode != InputMode::QuickChat) return false;
  if (!parse_model_command(app)) return false;
  switch (key) {
    case vk::kTab:
    case vk::kDown: move_model_picker_selection(app, 1); break;
    case vk::kUp: move_model_picker_selection(app, -1); break;
    case vk::kReturn: {
      std::vector<std::string> list = build_model_picker_list(app);
      // The list is built afresh, so the row may lie past its end; Enter is then still consumed,
      // but no model is set.
      if (app.picker_row < list.size()) set_chat_model(app, list[app.picker_row]);
      break;
    }
    case vk::kEscape: app.input_text = InputLine{}; break;
    default: return false;
  }
  refresh_island(app);
  return true;
}

bool press_island_key(App& app, uint32_t key, bool ctrl, bool shift) {
  if (app.input_mode == InputMode::Off) return false;
  // The picker goes first, or its Enter and Escape would reach the chat's text input.
  if (press_model_picker_key(app, key)) return true;
  return on_text_input_key(app, app.input_mode, key, ctrl, shift);
}

void lock_session(App& app) {
  app.session_locked = true;
  refresh_island(app);
}

void unlock_session(App& app) {
  // Cleared first, so that what waited is shown to a session that already counts as unlocked.
  app.session_locked = false;
  digest::wake_digest_thread();
  if (!show_pending_when_idle(app)) refresh_island(app);
}

}  // namespace velka
