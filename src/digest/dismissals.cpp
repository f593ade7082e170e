/*
 * Keeps a map from alert id to expiry text and decides from it, and from each alert's own expiry,
 * which alerts still show. A dismissal writes the map entry, drops entries that are past and turns
 * the rest into JSON for the file. Two families of visibility tests exist, one on TimeInstant and
 * one on UTC milliseconds, and both read the map without changing it. The link clean-up at the end
 * shares no state with the rest.
 */
#include "digest/dismissals.h"

#include <algorithm>

#include "base/file_io.h"
#include "base/time.h"
#include "appfiles/paths.h"
#include "json/json.h"

namespace velka::digest {

namespace {

constexpr std::string_view kTeamsWebPrefix = "https://teams.microsoft.com/";
constexpr std::string_view kTeamsScheme = "msteams:";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

TimeInstant now_utc() {
  return instant_from_unix_nanos(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace

void prune_urgent_dismissals(UrgentDismissals& dismissals, TimeInstant now) {
  std::erase_if(dismissals, [&](const auto& entry) {
    auto expiry = parse_instant(entry.second);
    // An entry goes at the very instant of its expiry, the same instant at which
    // urgent_alert_visible hides the alert by its time alone, so pruning never brings a dismissed
    // alert back.
    return expiry && *expiry <= now;
  });
}

std::string urgent_dismissals_json(const UrgentDismissals& dismissals) {
  json::Writer writer;
  writer.begin_object();
  for (const auto& [id, expiry] : dismissals) {
    writer.key(id);
    writer.string(expiry);
  }
  writer.end_object();
  return writer.take();
}

std::string dismiss_urgent_alert(const std::vector<Alert>& alerts, UrgentDismissals& dismissals, std::string_view id,
                                 TimeInstant now) {
  auto found = std::find_if(alerts.begin(), alerts.end(), [&](const Alert& a) { return a.id == id; });
  // An id the list does not hold would otherwise be kept for ever; it gets
  // a week, long enough for any alert the service might still send.
  std::string expiry =
      found != alerts.end() ? found->expires_at : format_rfc3339_utc(now.seconds + kUnknownDismissalSeconds);
  // Dismissing the same id again overwrites the earlier expiry. If the alert has already expired,
  // the prune below removes the new entry at once.
  dismissals[std::string(id)] = std::move(expiry);
  prune_urgent_dismissals(dismissals, now);
  return urgent_dismissals_json(dismissals);
}

void dismiss_urgent_alert(const std::vector<Alert>& alerts, UrgentDismissals& dismissals, std::string_view id) {
  std::string text = dismiss_urgent_alert(alerts, dismissals, id, now_utc());
  (void)write_file_atomic(roaming_app_dir() / "urgent-dismissed.json", text);
}

bool urgent_alert_visible(const Alert& alert, const UrgentDismissals& dismissals, TimeInstant now) {
  if (auto expiry = parse_instant(alert.expires_at); expiry && !(now < *expiry)) return false;
  return !dismissals.contains(alert.id);
}

std::optional<size_t> next_visible_urgent_alert(const std::vector<Alert>& alerts, const UrgentDismissals& dismissals,
                                                TimeInstant now, size_t from) {
  for (size_t i = from; i < alerts.size(); ++i)
    if (urgent_alert_visible(alerts[i], dismissals, now)) return i;
  return std::nullopt;
}

std::vector<const Alert*> visible_urgent_alerts(const std::vector<Alert>& alerts, const UrgentDismissals& dismissals,
                                                TimeInstant now) {
  std::vector<const Alert*> out;
  // Restarting one past the last hit is what ends the loop: after a hit at the final index, `from`
  // equals the size and the search gives none. The pointers lead into `alerts`, so they hold only
  // while that vector is unchanged.
  for (auto i = next_visible_urgent_alert(alerts, dismissals, now); i;
       i = next_visible_urgent_alert(alerts, dismissals, now, *i + 1))
    out.push_back(&alerts[*i]);
  return out;
}

bool urgent_alert_expired(const Alert& alert, int64_t unix_millis) {
  auto expires = parse_rfc3339(alert.expires_at);
  if (!expires) return false;
  // The division drops part milliseconds: 1,500,000 ns past a second counts as 1 ms, so the alert
  // expires half a millisecond early.
  return expires->unix_seconds * 1000 + expires->nanos / 1000000 <= unix_millis;
}

std::vector<const Alert*> visible_urgent_alerts(const std::vector<Alert>& alerts, const UrgentDismissals& dismissals,
                                                int64_t unix_millis) {
  std::vector<const Alert*> out;
  for (const auto& alert : alerts) {
    if (urgent_alert_expired(alert, unix_millis) || dismissals.contains(alert.id)) continue;
    out.push_back(&alert);
  }
  return out;
}

std::string normalise_teams_link(std::string_view link) {
  while (!link.empty() && is_space(link.front())) link.remove_prefix(1);
  while (!link.empty() && is_space(link.back())) link.remove_suffix(1);
  // The shell gets one whole link: nothing that could split it or hide a
  // second argument.
  bool plain = std::none_of(link.begin(), link.end(), [](char c) {
    // Where char is signed, bytes of non-ASCII text would be negative and pass for control
    // characters without this cast.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == ' ' || c == '"';
  });
  // The prefixes are matched with case. The web prefix ends in a slash, so a longer host name that
  // merely begins like the Teams one falls through to the bare scheme.
  if (plain && (link.starts_with(kTeamsWebPrefix) || link.starts_with(kTeamsScheme))) return std::string(link);
  return std::string(kTeamsScheme);
}

}  // namespace velka::digest
