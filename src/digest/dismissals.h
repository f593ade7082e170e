#pragma once
// The user's dismissals of urgent alerts, kept in urgent-dismissed.json so a
// dismissed alert stays hidden across restarts until its own expiry, and the
// one visibility test every place of the island uses. Interface thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest/poller.h"
#include "digest/records.h"

namespace velka::digest {

// Alert id -> the alert's expiry text as received.
using UrgentDismissals = std::map<std::string, std::string>;

// A dismissal of an id that is not in the list lasts this long.
inline constexpr int64_t kUnknownDismissalSeconds = 7 * 24 * 3600;

// Records the dismissal (the expiry of the first alert with that id, or a
// week from now for an id not in the list), drops the entries that have
// expired and gives the new file text.
std::string dismiss_urgent_alert(const std::vector<Alert>& alerts, UrgentDismissals& dismissals, std::string_view id,
                                 TimeInstant now);
// The same, then urgent-dismissed.json in the roaming app folder replaced
// through a temporary file; a failure to write keeps the dismissal in memory.
void dismiss_urgent_alert(const std::vector<Alert>& alerts, UrgentDismissals& dismissals, std::string_view id);

// Removes every entry whose expiry is a time not later than now; entries
// without a readable expiry stay.
void prune_urgent_dismissals(UrgentDismissals& dismissals, TimeInstant now);

// The file's text: one compact object, "{}" when empty.
std::string urgent_dismissals_json(const UrgentDismissals& dismissals);

// Not expired (an unreadable expiry never expires) and not dismissed.
bool urgent_alert_visible(const Alert& alert, const UrgentDismissals& dismissals, TimeInstant now);
// The index of the first visible alert at or after `from`.
std::optional<size_t> next_visible_urgent_alert(const std::vector<Alert>& alerts, const UrgentDismissals& dismissals,
                                                TimeInstant now, size_t from = 0);
std::vector<const Alert*> visible_urgent_alerts(const std::vector<Alert>& alerts, const UrgentDismissals& dismissals,
                                                TimeInstant now);

// The same on the island's clock, UTC milliseconds: an expiry counts from its
// whole millisecond (an expiry that does not parse never comes).
bool urgent_alert_expired(const Alert& alert, int64_t unix_millis);
std::vector<const Alert*> visible_urgent_alerts(const std::vector<Alert>& alerts, const UrgentDismissals& dismissals,
                                                int64_t unix_millis);

// The link to hand to the shell for "Open Teams": a Teams web link over
// https or an "msteams:" link as it stands (trimmed), anything else the
// desktop application's bare "msteams:".
std::string normalise_teams_link(std::string_view link);

}  // namespace velka::digest
