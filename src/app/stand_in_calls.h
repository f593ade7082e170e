#pragma once
// Operations of modules the program does not have yet, in the form the
// island's model calls them. Each is replaced by its owner's own; until then
// each does the least that keeps the model's rules true.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/quick_chat.h"  // the picker calls the island makes
#include "app/today_app.h"   // today's note and the plan

namespace velka {


// ---- Panels ----
// The index of the collapsed disc's last dot while music plays in a corner.
std::optional<uint64_t> sliver_disc_last_dot(const App& app);


// ---- School digest client ----
// The alerts not expired at unix_millis (an expiry that does not parse
// never comes) and not dismissed, in list order.
std::vector<const Alert*> visible_urgent_alerts(const std::vector<Alert>& alerts,
                                                const std::map<std::string, std::string>& dismissed,
                                                int64_t unix_millis);
// Whether an alert's expiry has come at unix_millis.
bool urgent_alert_expired(const Alert& alert, int64_t unix_millis);

}  // namespace velka
