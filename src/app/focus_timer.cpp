/*
 * Keeps one focus session as a start instant and a length, so the time left is worked out afresh
 * and never counted down. Starting and extending arm kFocusTimer for the rest, and on_focus_timer
 * then arms it again or ends the session.
 */
#include "app/focus_timer.h"

#include <algorithm>

#include "app/island_modes.h"
#include "app/refresh.h"
#include "app/text_input.h"

namespace velka {

using std::chrono::milliseconds;

milliseconds focus_time_left(const FocusTimer& focus, Instant now) {
  auto left = focus.length - std::chrono::duration_cast<milliseconds>(now - focus.start);
  return std::max(left, milliseconds{0});
}

namespace {

uint32_t timer_ms(milliseconds ms) {
  // A rest too long for 32 bits is cut to about 49 days; on_focus_timer then finds time left and
  // arms again.
  return static_cast<uint32_t>(std::clamp<int64_t>(ms.count(), 0, UINT32_MAX));
}

}  // namespace

void start_focus_timer(App& app, std::string label, uint32_t minutes) {
  minutes = std::max<uint32_t>(minutes, 1);
  milliseconds length = std::chrono::minutes(minutes);
  app.focus = FocusTimer{std::move(label), app.host->now(), length};
  app.host->arm_timer(kFocusTimer, timer_ms(length));
  close_to_sliver(app);
}

void add_five_focus_minutes(App& app) {
  if (!app.focus) return;
  // The start stays put: 25 minutes with 3 left become 30 with 8 left, so the timer is armed for
  // 480000 ms.
  app.focus->length += std::chrono::seconds(300);
  app.host->arm_timer(kFocusTimer, timer_ms(focus_time_left(*app.focus, app.host->now())));
  refresh_island(app);
}

void stop_focus_timer(App& app) {
  app.focus.reset();
  app.host->kill_timer(kFocusTimer);
  close_to_sliver(app);
}

void on_focus_timer(App& app) {
  // A SetTimer timer repeats until killed, so it goes first, whether or not a session is left.
  app.host->kill_timer(kFocusTimer);
  if (app.focus) {
    milliseconds left = focus_time_left(*app.focus, app.host->now());
    if (left > milliseconds{0}) {
      // The floor keeps a timer that fired slightly early from firing in a quick row; the end may
      // come up to about 200 ms late for it.
      app.host->arm_timer(kFocusTimer, std::max<uint32_t>(timer_ms(left), 200));
    } else {
      app.focus.reset();
      app.focus_just_ended = true;
      app.host->play_sound(kSoundDefault);
      app.host->arm_timer(kNoticeTimer, kFocusEndNoticeMs);
    }
  }
  refresh_island(app);
}

}  // namespace velka
