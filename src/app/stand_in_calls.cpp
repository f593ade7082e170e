/*
 * Filters the urgent alerts down to those still to be shown, and finds the last dot of the
 * collapsed disc.
 */
#include "app/stand_in_calls.h"

#include <algorithm>
#include <cctype>

#include "app/refresh.h"
#include "app/status_dots.h"
#include "centre/rules.h"
#include "settings/config.h"

namespace velka {


std::optional<uint64_t> sliver_disc_last_dot(const App& app) {
  if (!app.media.has_session || !app.media.playing || app.dock.kind != Dock::Kind::Corner) return std::nullopt;
  size_t n = build_status_dots(app).size();
  return n == 0 ? 0 : n - 1;
}




std::vector<const Alert*> visible_urgent_alerts(const std::vector<Alert>& alerts,
                                                const std::map<std::string, std::string>& dismissed,
                                                int64_t unix_millis) {
  // The result points into alerts, so that vector must outlive it and stay unchanged meanwhile.
  std::vector<const Alert*> out;
  for (const auto& alert : alerts) {
    if (urgent_alert_expired(alert, unix_millis) || dismissed.contains(alert.id)) continue;
    out.push_back(&alert);
  }
  return out;
}

bool urgent_alert_expired(const Alert& alert, int64_t unix_millis) {
  auto expires = parse_rfc3339(alert.expires_at);
  if (!expires) return false;
  // Compared in milliseconds, and the exact moment counts as expired: 10 s and 500000000 ns give
  // 10500, expired at 10500 but not at 10499.
  return expires->unix_seconds * 1000 + expires->nanos / 1000000 <= unix_millis;
}

}  // namespace velka
