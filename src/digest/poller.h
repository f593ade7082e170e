#pragma once
// The "velka-digest" thread: keeps the daily report and the feed of digest
// entries, stores them in digest.json, posts what changed to the interface
// thread and waits as the service's ticks and its failures say. The island
// window cuts a wait short through the wake channel (session unlock, resume
// from sleep).

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/failure_streak.h"
#include "digest/records.h"
#include "digest/service.h"
#include "digest/unread.h"

namespace velka::digest {

// An instant of an RFC 3339 text, for comparing the service's times.
struct TimeInstant {
  int64_t seconds = 0;
  uint32_t nanos = 0;
  auto operator<=>(const TimeInstant&) const = default;
};
std::optional<TimeInstant> parse_instant(std::string_view text);
TimeInstant instant_from_unix_nanos(int64_t nanos);
// a - b in seconds.
double seconds_between(TimeInstant a, TimeInstant b);

// Keeps the last 20 "important" entries and the last 10 others, in order.
void cap_recent_digests(std::vector<Digest>& recent);

// The wait after a good feed reply, from the page's ticks and the cursor
// after the merge.
double feed_wait_seconds(const Page& page, const std::optional<std::string>& cursor, TimeInstant now);

// What the poller posts.
struct DigestSink {
  std::function<void(std::vector<Digest> entries, bool fresh)> feed;
  std::function<void(Report report, bool show)> report;
  // When a cycle's outcome changes: what kept it from refreshing the report
  // and the feed, or none once a cycle refreshed them again.
  std::function<void(std::optional<DigestUnread> unread)> unread;
};

// The poller's state and one polling cycle; the thread's loop runs cycles
// and waits between them.
class DigestPoller {
 public:
  DigestPoller(std::string digest_url, DigestWorld world, DigestSink sink, std::function<void(const Saved&)> save);

  // Takes the stored state and posts what it keeps.
  void start(Saved saved);
  // One cycle; gives the wait before the next one, in seconds.
  double cycle();

  const Saved& saved() const { return saved_; }

 private:
  void report_step(const std::string& token);
  double feed_step(const std::string& token);
  std::string no_reply_reason() const;
  // Ends a cycle: none when the report's last attempt and this feed request
  // both read.
  void settle(std::optional<std::string> reason);

  std::string digest_url_;
  std::string report_url_;
  DigestWorld world_;
  DigestSink sink_;
  std::function<void(const Saved&)> save_;
  Saved saved_;
  std::optional<MonoClock::time_point> last_report_attempt_;
  // 1 for no token, 0 for no reply, else the HTTP status of a refused feed
  // request.
  FailureStreak<uint32_t> failures_;
  FailureStreak<uint32_t> report_failures_;
  // The report is asked less often than the feed: its failure stands until
  // its next attempt.
  std::optional<std::string> report_failure_;
  std::optional<std::string> feed_failure_;
  // When the report and the feed were last known read: this run's last
  // good cycle, else the newest time digest.json holds.
  std::optional<int64_t> last_good_unix_;
  std::optional<DigestUnread> unread_;
  bool told_insecure_ = false;
  bool told_root_ = false;
};

// The wake channel: unbounded, empty messages, one receiver (the poller).
class DigestWake {
 public:
  enum class Result { Deadline, Woken, Closed };
  void send();
  void close();
  Result wait_until(MonoClock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t pending_ = 0;
  bool closed_ = false;
};

// A wake cuts the wait short only once the cycle has run 30 s; an earlier
// one starts the whole wait again.
bool wake_starts_cycle(MonoClock::duration since_cycle_start);

// Puts the channel into the process-wide slot (a slot already set keeps its
// channel) and gives the one now in the slot.
std::shared_ptr<DigestWake> install_digest_wake(std::shared_ptr<DigestWake> wake);
// Any thread: one wake message, when a digest thread exists.
void wake_digest_thread();

// The thread's body: loads digest.json from the path, then cycles until the
// channel closes or the program quits.
void run_digest_poller(std::shared_ptr<DigestWake> wake, std::string digest_url, DigestSink sink,
                       std::filesystem::path state_path);

}  // namespace velka::digest
