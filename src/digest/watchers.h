#pragma once
// The "velka-urgent" and "velka-asks" threads: each polls one endpoint of the
// service on a fixed rhythm with conditional GETs, and hands every readable
// answer to the interface thread. Neither touches the App.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/failure_streak.h"
#include "digest/records.h"
#include "digest/service.h"

namespace velka::digest {

// The urgent-alert endpoint: the cursor is the `at` of the latest alert seen
// (as received), the ETag holds only for the cursor it was given with.
class UrgentWatcher {
 public:
  UrgentWatcher(std::string digest_url, DigestWorld world, std::function<void(UrgentFeed)> post);
  // One poll; gives the wait before the next one, in seconds.
  double poll();

  const std::optional<std::string>& since() const { return since_; }
  const std::optional<std::string>& etag() const { return etag_; }

 private:
  std::string url_;
  DigestWorld world_;
  std::function<void(UrgentFeed)> post_;
  std::optional<std::string> since_;
  std::optional<std::string> etag_;
  FailureStreak<uint32_t> failures_;
};

// The latest of the current cursor and the alerts' times (the cursor wins a
// tie, then the later alert); none when nothing parses.
std::optional<std::string> next_urgent_cursor(const std::optional<std::string>& since,
                                              const std::vector<Alert>& alerts);
// The cursor as the query value: "+" escaped, everything else as it stands.
std::string urgent_since_value(std::string_view since);

// The agent-ask endpoint; a 404 means the service has no agent and ends the
// watcher for good.
class AsksWatcher {
 public:
  AsksWatcher(std::string digest_url, DigestWorld world, std::function<void(Feed)> post);
  // One poll: the wait before the next one in seconds, or none after a 404.
  std::optional<double> poll();

  const std::optional<std::string>& etag() const { return etag_; }

 private:
  std::string url_;
  DigestWorld world_;
  std::function<void(Feed)> post_;
  std::optional<std::string> etag_;
  FailureStreak<uint32_t> failures_;
};

// The threads' bodies: poll until the program quits (the asks watcher also
// ends on a 404).
void watch_urgent_alerts(std::string digest_url, std::function<void(UrgentFeed)> post);
void watch_agent_asks(std::string digest_url, std::function<void(Feed)> post);

}  // namespace velka::digest
