// The watch windows on screen: one layered, topmost tool window of the
// class "Velka.Watch" per popped-out session, each with its own scene.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "shell/watch_window_win.h"

#include "app/app.h"
#include "app/app_cell.h"
#include "shell/island_window_win.h"
#include "frame/watch_window.h"
#include "base/win_error_win.h"
#include "comp/comp_error.h"
#include "scene/fades.h"
#include "scene/layers.h"
#include "scene/shape_slots.h"
#include "scene/ring.h"
#include "comp/spring.h"
#include "comp/window_target_win.h"
#include "appfiles/log.h"
#include "panels/claude_panel.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

// The window's DPI (Windows 10 1607 on); 0 when it cannot be read.
UINT window_dpi(HWND window) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  // Looked up by name once, so the program still starts where user32.dll lacks the function; the 0
  // returned then gives the bubble a scale of 1.
  static const auto get = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return get ? get(window) : 0;
}

HWND hwnd_of(const WatchBubble& b) { return static_cast<HWND>(b.hwnd); }

PixelRect work_area_near(WatchPoint p) {
  // The primary screen's full size stands in when the monitor cannot be asked.
  PixelRect r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HMONITOR monitor = MonitorFromPoint(POINT{p.x, p.y}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info))
    r = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  return r;
}

int32_t size_of(const WatchBubble& b) { return watch_size_px(b.scale); }

WatchPoint centre_of(const WatchBubble& b) { return {b.pos.x + size_of(b) / 2, b.pos.y + size_of(b) / 2}; }

WatchPoint shape_origin(const WatchBubble& b) { return {b.shape_rect.left, b.shape_rect.top}; }

SpringParams spring(float period, float damping) { return SpringParams{true, period, damping}; }

void frame(WatchBubble& b) { comp_schedule_frame(hwnd_of(b)); }

// The window at `outer` (screen pixels), moved and sized by its next frame
// in the same update that draws it there.
void place_watch_window(WatchBubble& b, const RECT& outer) {
  // Above other topmost windows, as each new place used to put it.
  SetWindowPos(hwnd_of(b), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  comp_place_window(*b.scene, outer, WindowCover::Whole);
  frame(b);
}

void set_watch_window_shape(WatchBubble& b, const PixelRect& r) {
  // Read before set_watch_shape replaces shape_rect, or the size test below would find no change.
  const int32_t old_w = b.shape_rect.right - b.shape_rect.left, old_h = b.shape_rect.bottom - b.shape_rect.top;
  set_watch_shape(b, r);
  const int32_t m = watch_margin_px(b.scale);
  const WatchRegion region = watch_region(r, b.scale, b.expanded, b.corner_radius);
  // A region is measured from the window's own corner, so a plain move keeps the current one and
  // only a new size builds another.
  if (old_w != r.right - r.left || old_h != r.bottom - r.top) {
    HRGN shape = region.ellipse
                     ? CreateEllipticRgn(1, 1, region.width - 1, region.height - 1)
                     : CreateRoundRectRgn(1, 1, region.width - 1, region.height - 1, region.corner, region.corner);
    if (shape) comp_set_window_region(*b.scene, shape);
  }
  place_watch_window(b, RECT{r.left - m, r.top - m, r.left - m + region.width, r.top - m + region.height});
}

// A bubble the pointer or its snap moves is shown at its new place now,
// not when the frame timer comes round.
void show_moved(WatchBubble& b) {
  if (auto shown = comp_present(*b.scene); !shown) append_log_line("render failed: " + shown.error().message);
}

PixelRect card_rect(const WatchBubble& b, float height) {
  return watch_card_rect(b.pos, size_of(b), watch_px(kWatchCardWidth, b.scale), watch_px(height, b.scale),
                         work_area_near(centre_of(b)));
}

// Cuts the window down to the bubble once the shrink has played, and sets the circle without a
// spring. A new bubble gets its first shape here too.
CompResult watch_finish_shrink(WatchBubble& b) {
  KillTimer(hwnd_of(b), kWatchShrinkTimer);
  set_watch_window_shape(b, {b.pos.x, b.pos.y, b.pos.x + size_of(b), b.pos.y + size_of(b)});
  return comp_set_rounded_rect(*b.scene, std::nullopt, {0, 0, kWatchDiameter, kWatchDiameter}, kWatchDiameter / 2, {},
                               0);
}

// Only the drawn shape springs to the circle here. The window stays card-sized until
// kWatchShrinkTimer fires, since cutting it now would clip the animation.
CompResult watch_start_shrink(WatchBubble& b) {
  start_watch_shrink(b);
  IslandScene& scene = *b.scene;
  if (auto ok = comp_offset_scale_spring(scene, static_cast<int32_t>(LayerTransition::Zoom), 0); !ok) return ok;
  if (auto ok = comp_set_rounded_rect(scene, std::nullopt, watch_circle_in_shape(b), kWatchDiameter / 2, spring(0.36f, 0.8f), 0);
      !ok)
    return ok;
  SetTimer(hwnd_of(b), kWatchShrinkTimer, kWatchShrinkMs, nullptr);
  frame(b);
  return {};
}

// Later bubbles may change places in the list, so a caller must not use its index or WatchBubble
// reference after this.
void remove_bubble(App& app, size_t index) {
  remove_watch_bubble(app, index);
  layout_watch_windows(app);
}

void arm_close_step(WatchBubble& b, uint8_t phase, double delay_ms) {
  next_watch_close_phase(b, phase);
  SetTimer(hwnd_of(b), kWatchCloseTimer, static_cast<UINT>(std::max(delay_ms, 16.0)), nullptr);
}

// Sets up the close; run_close_phase then plays phases 0, 1 and 2 from kWatchCloseTimer. An open
// card shrinks to its circle first, for which the flight waits 315 ms. If a drawing step fails,
// the bubble is removed at once instead of animated.
void start_closing(App& app, size_t index) {
  WatchBubble& b = app.watch_bubbles[index];
  const PixelRect target = collapsed_island_screen_rect(app);
  double delay = 0;
  if (b.expanded) {
    if (!watch_start_shrink(b)) return remove_bubble(app, index);
    delay = 315;
  }
  // For a card, watch_start_shrink has just set this timer. Phase 0 places the window itself, and
  // a late shrink or snap step would pull it back to the bubble's place in mid-flight.
  KillTimer(hwnd_of(b), kWatchShrinkTimer);
  KillTimer(hwnd_of(b), kWatchMoveTimer);
  if (const ClaudeSession* s = watch_session_of(app, b)) {
    const bool shrunk = take_watch_just_shrunk(b);
    if (!watch_build_ring(b, *s, watch_circle_in_shape(b), shrunk)) return remove_bubble(app, index);
  }
  start_watch_close(b, target);
  SetTimer(hwnd_of(b), kWatchCloseTimer, static_cast<UINT>(std::max(delay, 16.0)), nullptr);
  layout_watch_windows(app);
}

// One phase of the flight into the island; false: the bubble must go.
bool run_close_phase(App& app, WatchBubble& b) {
  const PixelRect target = b.closing->target;
  IslandScene& scene = *b.scene;
  switch (b.closing->phase) {
    case 0: {
      // The window is placed once over the flight rectangle and only the shape springs inside it,
      // so no step has to move the window.
      const PixelRect flight = watch_flight_rect(b.pos, size_of(b), target, b.scale);
      set_watch_shape(b, flight);
      const int32_t m = watch_margin_px(b.scale);
      // The old region fits the bubble's small window and would clip the flight.
      comp_set_window_region(scene, nullptr);
      place_watch_window(b, RECT{flight.left - m, flight.top - m, flight.right + m, flight.bottom + m});
      // On a layered window this style lets clicks through to whatever lies beneath the now larger
      // window.
      SetWindowLongPtrW(hwnd_of(b), GWL_EXSTYLE, GetWindowLongPtrW(hwnd_of(b), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
      const WatchCallout g = watch_callout_geometry(b.pos, shape_origin(b), b.scale, target);
      const RectF circle = watch_circle_in_shape(b);
      // Without a spring, the circle is first put where the bubble already stands, measured from
      // the new window, so the springing call after it starts from the right spot.
      if (!comp_set_rounded_rect(scene, std::nullopt, circle, 23, {}, 0)) return false;
      if (!comp_set_rounded_rect(scene, std::nullopt, g.landing, 23, spring(0.5f, 0.78f), 0)) return false;
      if (const ClaudeSession* s = watch_session_of(app, b)) {
        if (!watch_build_ring(b, *s, circle, false)) return false;
        // The spring is meant for this one rebuild. It is cleared before the result is tested, so
        // a failed build doesn't leave it set.
        scene.move_spring = spring(0.5f, 0.78f);
        const bool landed = watch_build_ring(b, *s, g.landing, false).has_value();
        scene.move_spring = {};
        if (!landed) return false;
      }
      // The next phase starts at 70% of the settle time, before the landing has come to rest: a
      // settle time of 0.5 s would give 350 ms.
      arm_close_step(b, 0, default_spring_settle_secs() * 1000 * 0.7);
      break;
    }
    case 1: {
      const WatchCallout g = watch_callout_geometry(b.pos, shape_origin(b), b.scale, target);
      if (!comp_apply_colour(scene, {1, 1, 1, 0})) return false;
      // The ring shrinks away into the neck.
      if (!comp_ring_leave(scene, {g.neck.x + g.neck.w / 2, g.neck.y + g.neck.h / 2})) return false;
      if (!comp_set_rounded_rect(scene, std::nullopt, g.neck, std::min(g.neck.w, g.neck.h) / 2, spring(0.26f, 0.74f), 0))
        return false;
      arm_close_step(b, 1, 170);
      break;
    }
    case 2: {
      const WatchCallout g = watch_callout_geometry(b.pos, shape_origin(b), b.scale, target);
      if (!comp_set_rounded_rect(scene, std::nullopt, g.slit, std::min(g.slit.w, g.slit.h) / 2, spring(0.28f, 1.0f), 0))
        return false;
      // The island pops in its own scene, so the target goes from screen pixels to that scene's
      // units: left 1000, window origin 900 and scale 2 give x = 50. A failed pop is ignored and
      // the close goes on.
      if (app.scene) {
        const RectF island{static_cast<float>(target.left - app.window_origin_x) / app.scale,
                           static_cast<float>(target.top - app.window_origin_y) / app.scale,
                           static_cast<float>(target.right - target.left) / app.scale,
                           static_cast<float>(target.bottom - target.top) / app.scale};
        (void)comp_scale_pop(*app.scene, island);
        comp_schedule_frame(static_cast<HWND>(app.island_hwnd));
      }
      arm_close_step(b, 2, 300);
      break;
    }
    default:
      return false;
  }
  frame(b);
  return true;
}

// The window takes the full card size at once, then the shape is pinned to the bubble's spot and
// springs out from there. A bubble whose session is gone only gets a new layout pass.
void expand(App& app, WatchBubble& b) {
  const ClaudeSession* s = watch_session_of(app, b);
  if (!s) return layout_watch_windows(app);
  const float height = watch_open_card_height(app, b, *s);
  expand_watch_bubble(b);
  KillTimer(hwnd_of(b), kWatchShrinkTimer);
  const PixelRect rect = card_rect(b, height);
  set_watch_window_shape(b, rect);
  IslandScene& scene = *b.scene;
  (void)comp_set_rounded_rect(scene, std::nullopt, watch_circle_in_shape(b), kWatchDiameter / 2, {}, 0);
  (void)comp_set_rounded_rect(scene, std::nullopt, {0, 0, kWatchCardWidth, height}, kWatchCardRadius,
                              spring(0.4f, 0.65f), 0);
  layout_watch_windows(app);
}

void snap_back(App& app, size_t index) {
  WatchBubble& b = app.watch_bubbles[index];
  // A move under way counts from its destination, not from the point it has reached.
  const WatchPoint start = b.moving ? b.moving->to : b.pos;
  const int32_t size = size_of(b);
  const std::vector<WatchPoint> spots = occupied_watch_spots(app, index);
  const WatchPoint to =
      watch_snap_point(start, size, work_area_near({start.x + size / 2, start.y + size / 2}), spots, app.scale);
  if (to == b.pos || b.expanded) return;
  start_watch_move(b, std::chrono::steady_clock::now(), to);
  SetTimer(hwnd_of(b), kWatchMoveTimer, kWatchMoveStepMs, nullptr);
}

void on_card_click(App& app, size_t index, LPARAM lparam) {
  WatchBubble& b = app.watch_bubbles[index];
  // The cast to short keeps coordinates left of or above the window negative. Client pixels then
  // become the units of hit_regions: an x of 212 at scale 2 gives 212 / 2 - 12 = 94.
  const float x = static_cast<float>(static_cast<short>(LOWORD(lparam))) / b.scale - 12;
  const float y = static_cast<float>(static_cast<short>(HIWORD(lparam))) / b.scale - 12;
  const HitRegion* hit = hit_test(b.hit_regions, {x, y});
  if (!hit) return;
  if (hit->action.kind == K::ShrinkWatch) {
    (void)watch_start_shrink(b);
    layout_watch_windows(app);
  } else if (hit->action.kind == K::CloseWatch) {
    start_closing(app, index);
  }
}

// A pressed bubble follows the cursor once the press has become a drag.
void follow_drag(WatchBubble& b) {
  const POINT cursor = message_cursor();
  // Offsets count from the press, not from the last move, so clamping at a screen edge adds up no
  // error: pressed with the cursor at 500 and the bubble at 480, a cursor at 530 asks for 510.
  const int32_t dx = cursor.x - b.press_cursor.x, dy = cursor.y - b.press_cursor.y;
  if (!watch_press_drags(dx, dy, b.moved)) return;
  const int32_t size = size_of(b);
  const WatchPoint to{b.press_pos.x + dx, b.press_pos.y + dy};
  // The work area is taken at the centre of the wanted place, so a bubble can cross to another
  // monitor once its centre does.
  drag_watch_bubble(b, clamp_watch_point(to, size, work_area_near({to.x + size / 2, to.y + size / 2})));
  set_watch_window_shape(b, {b.pos.x, b.pos.y, b.pos.x + size, b.pos.y + size});
  show_moved(b);
}

// An empty result sends the message on to DefWindowProcW; a window that no listed bubble owns gets
// that too.
std::optional<LRESULT> handle_watch_message(App& app, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  size_t index = app.watch_bubbles.size();
  for (size_t i = 0; i < app.watch_bubbles.size(); ++i)
    if (hwnd_of(app.watch_bubbles[i]) == window) index = i;
  if (index == app.watch_bubbles.size()) return std::nullopt;
  WatchBubble& b = app.watch_bubbles[index];
  switch (message) {
    case WM_LBUTTONDOWN: {
      if (b.expanded || b.closing) return 0;
      const POINT cursor = message_cursor();
      press_watch_bubble(b, {cursor.x, cursor.y});
      // A snap still running would pull the bubble away from the pointer.
      KillTimer(window, kWatchMoveTimer);
      // Keeps the moves and the release coming here when the cursor runs ahead of the small
      // window.
      SetCapture(window);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (b.pressed) follow_drag(b);
      return 0;
    case WM_LBUTTONUP: {
      if (b.expanded) {
        on_card_click(app, index, lparam);
        return 0;
      }
      // The drop point is where the button came up, whatever moves a
      // busy thread saw before.
      if (b.pressed) follow_drag(b);
      const bool click = release_watch_bubble(b);
      // This sends WM_CAPTURECHANGED before it returns. The App is still borrowed then, so the
      // nested message goes to the default procedure, and the press has already ended above.
      ReleaseCapture();
      if (click)
        expand(app, b);
      else
        snap_back(app, index);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The capture taken away mid-press (another window took it): the
      // press ends where the bubble is, as a drag would.
      if (b.pressed) {
        (void)release_watch_bubble(b);
        snap_back(app, index);
      }
      return 0;
    case WM_TIMER:
      switch (wparam) {
        case kFrameTimer:
          if (b.scene)
            if (auto shown = comp_on_frame_timer(window, *b.scene); !shown)
              append_log_line("render failed: " + shown.error().message);
          return 0;
        case kWatchShrinkTimer:
          KillTimer(window, kWatchShrinkTimer);
          // The card may have been opened again while the timer ran, and its window must then stay
          // card-sized.
          if (!b.expanded) {
            (void)watch_finish_shrink(b);
            layout_watch_windows(app);
          }
          return 0;
        case kWatchMoveTimer: {
          // KillTimer does not take back a tick already queued, so one can arrive when no move is
          // left.
          if (!b.moving) {
            KillTimer(window, kWatchMoveTimer);
            return 0;
          }
          // The position comes from the time since the start, so late ticks make the move coarser
          // but not longer.
          const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - b.moving->start).count();
          const WatchPoint pos = watch_move_position(*b.moving, t);
          // Standing on the destination is not enough: positions are whole pixels, so a move can
          // be there before it has settled.
          const bool done = pos == b.moving->to && t >= watch_move_settle_secs() + 0.004;
          step_watch_move(b, pos, done);
          if (done) KillTimer(window, kWatchMoveTimer);
          set_watch_window_shape(b, {b.pos.x, b.pos.y, b.pos.x + size_of(b), b.pos.y + size_of(b)});
          show_moved(b);
          return 0;
        }
        case kWatchCloseTimer:
          KillTimer(window, kWatchCloseTimer);
          // The order of the tests matters, as run_close_phase reads b.closing without checking
          // it. Its false result, from a failed drawing step or an unknown phase, also ends in
          // removal.
          if (!b.closing || b.closing->phase >= 3 || !run_close_phase(app, b)) remove_bubble(app, index);
          return 0;
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Makes the window, the scene and the first shape in turn, each only while `failure` is empty. On
// false, `b` may be partly filled and still own a window, which is destroyed with the last copy of
// window_keeper.
bool make_watch_bubble_window(const App& app, const std::string& key, WatchBubble& b) {
  const PixelRect work = work_area_near({app.window_origin_x + 1, app.window_origin_y + 1});
  const int32_t island_size = watch_size_px(app.scale);
  // Starts near the right edge of the island's monitor, a quarter of the way down: a work area
  // from 0 to 1040 gives y = 260. The island's scale serves here, as the new window's own is not
  // known yet.
  const WatchPoint start{work.right - (island_size + watch_px(10, app.scale)),
                         work.top + (work.bottom - work.top) / 4};
  const WatchPoint snapped =
      watch_snap_point(start, island_size, work, occupied_watch_spots(app, std::nullopt), app.scale);
  HINSTANCE module = GetModuleHandleW(nullptr);
  HWND window = module ? CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                         L"Velka.Watch", L"Halvoran session", WS_POPUP, snapped.x, snapped.y, 1, 1,
                                         nullptr, nullptr, module, nullptr)
                       : nullptr;
  std::string failure;
  if (!window) failure = win32_error_text(GetLastError());
  if (window) {
    b.window_keeper = std::shared_ptr<void>(window, [](void* w) { DestroyWindow(static_cast<HWND>(w)); });
    b.hwnd = window;
    const UINT dpi = window_dpi(window);
    // 96 DPI is scale 1, so 144 gives 1.5.
    b.scale = dpi == 0 ? 1.0f : static_cast<float>(dpi) / 96.0f;
    auto scene = app.gfx ? comp_init(comp_scene_typesetter(app.gfx), b.scale)
                         : Checked<IslandScene, CompError>(comp_fail("no graphics device"));
    if (!scene) {
      failure = scene.error().message;
    } else {
      b.scene = std::move(*scene);
      if (auto attached = comp_attach_window(*b.scene, window, app.gfx); !attached) {
        failure = attached.error().message;
      } else {
        b.scene->instant = app.scene ? app.scene->instant : false;
        b.scene->motion_scale = app.scene ? app.scene->motion_scale : 1.0f;
        (void)comp_apply_colour(*b.scene, {1, 1, 1, 0.42f});
        // Moves the scene's zero point in by the margin, so that {0, 0} is the shape's corner and
        // not the window's.
        const auto m = static_cast<float>(watch_margin_px(b.scene->scale));
        b.scene->root->set_offset({m, m, 0});
      }
    }
  }
  if (failure.empty()) {
    b.key = key;
    // The window's own scale can differ from the island's used for snapping, and with it the size,
    // so the place is clamped again.
    const int32_t size = size_of(b);
    b.pos = clamp_watch_point(snapped, size, work_area_near({snapped.x + size / 2, snapped.y + size / 2}));
    b.shape_rect = {b.pos.x, b.pos.y, b.pos.x, b.pos.y};  // empty: the first shape sets the region
    if (auto ok = watch_finish_shrink(b); !ok) failure = ok.error().message;
  }
  if (failure.empty()) {
    // Hidden, it can take its place and size now: it shows nothing until
    // its first frame draws it there.
    const int32_t m = watch_margin_px(b.scale);
    SetWindowPos(window, HWND_TOPMOST, b.shape_rect.left - m, b.shape_rect.top - m,
                 b.shape_rect.right - b.shape_rect.left + 2 * m, b.shape_rect.bottom - b.shape_rect.top + 2 * m,
                 SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return true;
  }
  append_log_line("watch: couldn't make a bubble: " + failure);
  return false;
}

// Fits an open card to a new height. An unchanged rectangle returns early, so repeated layout
// passes neither move the window nor restart the spring.
CompResult watch_fit_card_window(WatchBubble& b, float height) {
  IslandScene& scene = *b.scene;
  const PixelRect rect = card_rect(b, height);
  if (rect.left == b.shape_rect.left && rect.top == b.shape_rect.top && rect.right == b.shape_rect.right &&
      rect.bottom == b.shape_rect.bottom)
    return {};
  // The card grows or shrinks in place: the shape keeps where it is on
  // screen while the window moves, then springs to its new size.
  const RectF now = scene.pill.rect;
  // How far the window's corner moves, in scene units, read before shape_rect is replaced. A top
  // going from 300 to 280 at scale 2 gives dy = 10: drawn 10 units lower in a window 20 pixels
  // higher, the shape stays where it was.
  const float dx = static_cast<float>(b.shape_rect.left - rect.left) / b.scale;
  const float dy = static_cast<float>(b.shape_rect.top - rect.top) / b.scale;
  set_watch_window_shape(b, rect);
  if (auto ok = comp_set_rounded_rect(scene, std::nullopt, {now.x + dx, now.y + dy, now.w, now.h}, kWatchCardRadius, {},
                                      0);
      !ok)
    return ok;
  return comp_set_rounded_rect(scene, std::nullopt, {0, 0, kWatchCardWidth, height}, kWatchCardRadius,
                               spring(0.34f, 0.82f), 0);
}

void watch_schedule_frame(WatchBubble& b) { frame(b); }

void shrink_watch_card(WatchBubble& b) { (void)watch_start_shrink(b); }

LRESULT CALLBACK watch_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // The click is still delivered, but the program the user is working in keeps the activation.
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP || message == WM_TIMER ||
      message == WM_CAPTURECHANGED) {
    // A message sent while a handler further up holds the App cannot borrow it and gets the
    // default procedure. A timer tick missed this way comes again, as timers repeat until killed.
    auto app = app_cell().try_borrow();
    if (app)
      if (auto answer = handle_watch_message(*app, window, message, wparam, lparam)) return *answer;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace velka
