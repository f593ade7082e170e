// Urgent alert dismissals, their expiry and the visibility test; the Teams
// link clean-up.

#include <gtest/gtest.h>

#include "base/time.h"
#include "digest/dismissals.h"

namespace velka::digest {
namespace {

// Drives the dismissal and visibility functions at one fixed instant, kNow, so that expiry can be
// tested exactly at its edge. Alerts are built with expiry texts set a number of seconds from
// kNow. Within a test one dismissal map passes from call to call: dismissing records into it,
// prunes it and returns its JSON, while the visibility functions read it to hide alerts. A
// separate table checks which Teams links are kept and which fall back to "msteams:".
Alert alert(std::string id, std::string expires) {
  Alert a;
  a.id = std::move(id);
  a.expires_at = std::move(expires);
  return a;
}

const TimeInstant kNow{1'780'000'000, 0};
std::string at(int64_t offset) { return format_rfc3339_utc(kNow.seconds + offset); }

TEST(Dismissals, RecordExpiryAndPrune) {
  // "soon" appears twice with different expiries; the first match is the one recorded, so
  // at(86400) is expected and not at(5).
  std::vector<Alert> alerts = {alert("soon", at(86400)), alert("past", at(-1)), alert("open", ""),
                               alert("word", "tomorrow"), alert("soon", at(5))};
  UrgentDismissals d;
  EXPECT_EQ(dismiss_urgent_alert(alerts, d, "soon", kNow), "{\"soon\":\"" + at(86400) + "\"}");
  d.clear();
  EXPECT_EQ(dismiss_urgent_alert(alerts, d, "past", kNow), "{}");  // pruned at once
  // An empty expiry and one that is not a time are stored as they stand. With no instant to
  // compare, pruning leaves them in the map, as the checks after the prune show.
  dismiss_urgent_alert(alerts, d, "open", kNow);
  dismiss_urgent_alert(alerts, d, "word", kNow);
  EXPECT_EQ(d.at("open"), "");
  EXPECT_EQ(d.at("word"), "tomorrow");
  // Unknown ids expire a week on instead of staying for ever.
  dismiss_urgent_alert(alerts, d, "gone", kNow);
  EXPECT_EQ(d.at("gone"), at(kUnknownDismissalSeconds));
  // Prunes at exactly the recorded expiry, so an entry whose time equals now already counts as
  // expired.
  prune_urgent_dismissals(d, TimeInstant{kNow.seconds + kUnknownDismissalSeconds, 0});
  EXPECT_FALSE(d.contains("gone"));
  EXPECT_TRUE(d.contains("open"));
  EXPECT_TRUE(d.contains("word"));
  // A second dismissal of one id replaces its entry.
  alerts[0].expires_at = at(100);
  dismiss_urgent_alert(alerts, d, "soon", kNow);
  dismiss_urgent_alert(alerts, d, "soon", kNow);
  EXPECT_EQ(d.at("soon"), at(100));
}

TEST(Dismissals, FileTextIsCompactEscapedJson) {
  UrgentDismissals d = {{"a\"b", "x"}, {"\xC3\xA9", ""}};
  EXPECT_EQ(urgent_dismissals_json(d), "{\"a\\\"b\":\"x\",\"\xC3\xA9\":\"\"}");
  EXPECT_EQ(urgent_dismissals_json({}), "{}");
}

TEST(Visibility, ExpiryIsExclusiveAndDismissedAlertsHide) {
  std::string exact = format_rfc3339_utc(kNow.seconds);
  // The first 19 characters run up to the seconds; the rest is replaced by a fraction of one
  // nanosecond, the smallest step past kNow.
  std::string one_ns_later = exact.substr(0, 19) + ".000000001Z";
  std::vector<Alert> alerts = {alert("exact", exact), alert("later", one_ns_later), alert("word", "soon"),
                               alert("none", ""), alert("hidden", at(60))};
  UrgentDismissals d = {{"hidden", at(60)}};
  auto visible = visible_urgent_alerts(alerts, d, kNow);
  std::vector<std::string> ids;
  for (auto* a : visible) ids.push_back(a->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"later", "word", "none"}));
  // The start index is included in the search, so index 2 finds itself. Index 4 is the dismissed
  // alert, and the search does not wrap round to the visible ones before it.
  EXPECT_EQ(next_visible_urgent_alert(alerts, d, kNow, 2), 2u);
  EXPECT_EQ(next_visible_urgent_alert(alerts, d, kNow, 4), std::nullopt);
}

// Outer spaces are trimmed, then the beginning must match with case. The slash after the host
// matters: without it a longer host name starting with the same text would pass. A quote, inner
// space or control character also sends the link to the fallback.
TEST(TeamsLink, OnlyTheWebClientOrTheAppScheme) {
  struct Case {
    const char *link, *opened;
  } cases[] = {
      {"  msteams:/l/chat/0/0?users=x  ", "msteams:/l/chat/0/0?users=x"},
      {"https://teams.microsoft.com/l/message/1", "https://teams.microsoft.com/l/message/1"},
      {"https://teams.microsoft.com/", "https://teams.microsoft.com/"},
      {"http://teams.microsoft.com/l/x", "msteams:"},
      {"https://teams.microsoft.com.evil.example/x", "msteams:"},
      {"https://example.com/x", "msteams:"},
      {"HTTPS://TEAMS.MICROSOFT.COM/l/x", "msteams:"},
      {"MSTEAMS:/l", "msteams:"},
      {"", "msteams:"},
      {"https://teams.microsoft.com/l/x \"--evil\"", "msteams:"},
      {"msteams:\x01", "msteams:"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_teams_link(c.link), c.opened) << c.link;
}

}  // namespace
}  // namespace velka::digest
