/*
 * Gathers what one frame of the colour ring is drawn from. build_ring_record reads the App and the
 * centre content on show, and ring_spec_of then reshapes that record for the composition layer
 * without looking at the App again. ring_centre_key puts the content into a string, with extra
 * state added for the limit, focus and music sources.
 */
#include "app/ring_record.h"

#include "app/focus_timer.h"
#include "app/centre_settings.h"
#include "app/status_dots.h"

namespace velka {

std::string ring_centre_key(const App& app, const Shown& shown) {
  if (shown.what.kind == CentreContent::Kind::Empty) return {};
  std::string text = shown_debug_text(shown);
  if (shown.source == CentreSource::Limit) {
    // The digit follows the band and not each percent: 79 gives "0", 80 gives "1", an unknown
    // limit "2".
    const PlanLimit& limit = app.claude.five_hour;
    return text + " " + (!limit.known ? "2" : limit.percent_used >= 80 ? "1" : "0");
  }
  if (shown.source == CentreSource::Focus && shown.what.kind == CentreContent::Kind::Icon) {
    uint64_t minutes = 0;
    // Whole minutes, rounded down: 119999 ms left gives 1, so the added number does not change
    // with every frame.
    if (app.focus) minutes = static_cast<uint64_t>(focus_time_left(*app.focus, app.host->now()).count() / 60000);
    return text + " " + std::to_string(minutes);
  }
  if (shown.source == CentreSource::Music) return text + " " + std::to_string(app.artwork_serial);
  return text;
}

RingRecord build_ring_record(const RectF& island_rect, const App& app, bool just_collapsed, const Shown& shown) {
  RingRecord r;
  r.colour_stops = build_dial_colour_stops(app);
  bool hidden = app.fullscreen_hidden || app.session_locked;
  r.animations_on = !hidden && app.host->animations_enabled();
  auto dot = sliver_disc_last_dot(app);
  bool playing = app.media.has_session && app.media.playing;
  if (dot && playing && app.config.beat && !hidden && !app.host->battery_saver()) {
    bool dragging = app.drag && app.drag->island_dragging;
    if (!dragging) {
      r.pulse = true;
      r.pulse_dot = *dot;
    }
  }
  r.centre_key = ring_centre_key(app, shown);
  if (shown.what.kind == CentreContent::Kind::Cover)
    r.centre_glyph = 2;
  else if (shown.source == CentreSource::Claude && shown.what.kind == CentreContent::Kind::Icon)
    r.centre_glyph = 1;
  r.island_rect = island_rect;
  r.just_collapsed = just_collapsed;
  return r;
}

RingSpec ring_spec_of(const RingRecord& r) {
  RingSpec spec;
  // pulse_dot is 0 both for the first dot and for no pulse, so the tag must be read along with the
  // index.
  spec.highlight_tag = r.pulse ? 1 : 0;
  spec.highlight_index = r.pulse_dot;
  spec.stops = r.colour_stops;
  spec.centre_key = r.centre_key;
  spec.rect = r.island_rect;
  spec.animations_allowed = r.animations_on;
  spec.entering = r.just_collapsed;
  spec.centre_motion = r.centre_glyph == 1 ? CentreMotion::Spin
                       : r.centre_glyph == 2 ? CentreMotion::Turn
                                             : CentreMotion::Still;
  return spec;
}

}  // namespace velka
