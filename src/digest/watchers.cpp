/*
 * Polls two endpoints of the digest service, turning each reply into a posted feed and a wait in
 * seconds. A poll takes the token afresh, passes along the ETag it kept, and switches on the kind
 * of reply. Only a whole, readable body changes the stored ETag or cursor, so a broken one is
 * asked for again on the same terms. The loops at the end own one watcher each and sleep for as
 * long as it says.
 */
#include "digest/watchers.h"

#include "digest/poller.h"
#include "digest/record_io.h"

namespace velka::digest {

namespace {

// In seconds: without a token no request goes out at all, so this wait is far longer than the one
// after a missing reply.
constexpr double kNoTokenWait = 1800;
constexpr double kNoReplyWait = 30;

// A success whose body was read whole.
bool body_complete(const HttpResponse& r) { return !r.incomplete; }

}  // namespace

std::optional<std::string> next_urgent_cursor(const std::optional<std::string>& since,
                                              const std::vector<Alert>& alerts) {
  std::optional<std::string> best;
  std::optional<TimeInstant> best_at;
  if (since) {
    // A cursor that does not parse counts as none, so the first alert with a readable time
    // replaces it.
    if (auto at = parse_instant(*since)) {
      best = since;
      best_at = at;
    }
  }
  // Tells whether the cursor still leads. With the cursor at 10:00 and alerts at 10:00, 10:05 and
  // 10:05, the first loses its tie, the second wins as later, and the third replaces the second.
  bool best_is_since = best.has_value();
  for (const Alert& alert : alerts) {
    auto at = parse_instant(alert.at);
    if (!at) continue;
    // The kept cursor wins a tie; among alerts the later one does.
    if (!best_at || *at > *best_at || (*at == *best_at && !best_is_since)) {
      best = alert.at;
      best_at = at;
      best_is_since = false;
    }
  }
  return best;
}

std::string urgent_since_value(std::string_view since) {
  std::string out;
  for (char c : since) {
    // A bare "+" in a query is commonly read as a space, which would spoil a time offset:
    // "10:00+02:00" goes out as "10:00%2B02:00".
    if (c == '+')
      out += "%2B";
    else
      out += c;
  }
  return out;
}

UrgentWatcher::UrgentWatcher(std::string digest_url, DigestWorld world, std::function<void(UrgentFeed)> post)
    : url_(digest_api_url(digest_url, "/api/urgent")), world_(std::move(world)), post_(std::move(post)) {}

double UrgentWatcher::poll() {
  auto token = world_.token();
  if (!token) return kNoTokenWait;
  std::string url = since_ ? add_query_parameter(url_, "since", urgent_since_value(*since_)) : url_;
  const auto headers = digest_headers(*token, etag_);
  auto reply = world_.request("GET", url, headers, std::nullopt, kDigestReceiveMs);
  switch (classify_reply(reply, etag_.has_value())) {
    case ReplyKind::NoReply: return kNoReplyWait;
    case ReplyKind::NotModified: return 15;
    case ReplyKind::Success: {
      // Ends the streak before the body is checked, so a cut-off or unreadable success still
      // counts as the service answering.
      failures_.end();
      if (!body_complete(*reply)) return 15;
      auto feed = read_urgent_feed(reply->body);
      if (!feed) return 15;
      // The new cursor is kept apart until the ETag is settled, since that test needs the old one.
      // When the cursor moves, the ETag is dropped and the next poll is unconditional; a later
      // reply that leaves the cursor in place supplies a new one.
      auto moved = next_urgent_cursor(since_, feed->alerts);
      // An ETag is only good for the address it came from.
      etag_ = moved == since_ ? reply->etag : std::nullopt;
      since_ = std::move(moved);
      if (!feed->alerts.empty() || !feed->withdrawn.empty()) post_(std::move(*feed));
      return 15;
    }
    case ReplyKind::Failure: break;
  }
  uint32_t status = reply->status;
  if (failures_.starts(status)) world_.log("urgent: " + http_error_text(*reply, headers));
  switch (status) {
    case 401:
    case 403:
    case 404: return 300;
    default: return 60;
  }
}

AsksWatcher::AsksWatcher(std::string digest_url, DigestWorld world, std::function<void(Feed)> post)
    : url_(digest_api_url(digest_url, "/api/agent-asks")), world_(std::move(world)), post_(std::move(post)) {}

std::optional<double> AsksWatcher::poll() {
  auto token = world_.token();
  if (!token) return kNoTokenWait;
  const auto headers = digest_headers(*token, etag_);
  auto reply = world_.request("GET", url_, headers, std::nullopt, kDigestReceiveMs);
  switch (classify_reply(reply, etag_.has_value())) {
    case ReplyKind::NoReply: return kNoReplyWait;
    case ReplyKind::NotModified: return 10;
    case ReplyKind::Success: {
      failures_.end();
      if (!body_complete(*reply)) return 10;
      auto feed = read_agent_feed(reply->body);
      if (!feed) return 10;
      // The address never changes here, so the ETag can be kept as it comes. The feed is posted
      // even when it is empty.
      etag_ = reply->etag;
      post_(std::move(*feed));
      return 10;
    }
    case ReplyKind::Failure: break;
  }
  uint32_t status = reply->status;
  if (status == 404) {
    world_.log("asks: this Brimcott has no agent API; not watching for asks");
    return std::nullopt;
  }
  if (failures_.starts(status)) world_.log("asks: " + http_error_text(*reply, headers));
  return status == 401 || status == 403 ? 1800 : 60;
}

void watch_urgent_alerts(std::string digest_url, std::function<void(UrgentFeed)> post) {
  // Must come before the watcher, which takes digest_url by move. The watcher gets a copy of the
  // world and the loop sleeps on its own.
  DigestWorld world = DigestWorld::real(digest_url);
  UrgentWatcher watcher(std::move(digest_url), world, std::move(post));
  while (!digest_quitting()) {
    if (!world.sleep(std::chrono::duration<double>(watcher.poll()))) return;
  }
}

void watch_agent_asks(std::string digest_url, std::function<void(Feed)> post) {
  DigestWorld world = DigestWorld::real(digest_url);
  AsksWatcher watcher(std::move(digest_url), world, std::move(post));
  while (!digest_quitting()) {
    auto wait = watcher.poll();
    // Either no wait, after a 404, or a sleep that returns false ends the thread's body.
    if (!wait || !world.sleep(std::chrono::duration<double>(*wait))) return;
  }
}

}  // namespace velka::digest
