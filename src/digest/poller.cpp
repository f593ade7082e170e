/*
 * Runs a loop that reads the service's report and feed, keeps what it read in a Saved record and
 * tells the sink about changes. run_digest_poller loads the kept record, passes it to start and
 * then alternates a cycle with a wait whose length that cycle returned. A cycle reads the report
 * when one is due, then the feed, and settle folds both outcomes into one "unread" state. The
 * record is used without a lock on the loop's thread; other threads act on the loop through
 * DigestWake, which cuts a wait short or ends the loop.
 */
#include "digest/poller.h"

#include <algorithm>

#include "base/time.h"
#include "digest/record_io.h"
#include "digest/report_merge.h"
#include "digest/saved_file.h"
#include "net/url.h"

namespace velka::digest {

namespace {

constexpr std::string_view kNoTokenLine = "digest: no token; store it as the generic credential Velka/brimcott-digest";
constexpr std::string_view kInsecureLine =
    "digest: digest_url is neither https nor this machine; the token is not sent there";
constexpr std::string_view kNoTokenReason = "no digest token is set up";
constexpr double kNoTokenWait = 1800;
constexpr double kNoReplyWait = 120;
constexpr double kRefusedWait = 1800;
constexpr double kFailedWait = 600;
constexpr auto kReportEvery = std::chrono::seconds(300);
constexpr auto kWakeGrace = std::chrono::seconds(30);

bool readable(const HttpResponse& r) { return !r.incomplete; }

std::string status_reason(uint32_t status) { return "the digest service answered " + std::to_string(status); }

// A service root alone ("https://digest.example/") in place of the feed's
// own address: the feed request cannot use it.
bool is_service_root(std::string_view url) {
  auto parsed = parse_http_url(url);
  if (!parsed) return false;
  std::string_view path = parsed->path;
  // The query and fragment are cut off first, so "/?limit=5" counts as a root just like "/" or an
  // empty path.
  path = path.substr(0, path.find_first_of("?#"));
  return path.find_first_not_of('/') == std::string_view::npos;
}

// The mutex and the slot are allocated once and never freed, so a thread still running while the
// process exits cannot meet a destroyed object.
std::mutex& wake_slot_mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::shared_ptr<DigestWake>& wake_slot() {
  static auto* slot = new std::shared_ptr<DigestWake>;
  return *slot;
}

}  // namespace

std::optional<TimeInstant> parse_instant(std::string_view text) {
  auto t = parse_rfc3339(text);
  if (!t) return std::nullopt;
  return TimeInstant{t->unix_seconds, t->nanos};
}

TimeInstant instant_from_unix_nanos(int64_t nanos) {
  int64_t s = nanos / 1'000'000'000;
  int64_t ns = nanos % 1'000'000'000;
  // Division rounds toward zero, so a time before 1970 needs a borrow: -1 ns becomes second -1
  // with 999,999,999 ns.
  if (ns < 0) {
    ns += 1'000'000'000;
    --s;
  }
  return TimeInstant{s, static_cast<uint32_t>(ns)};
}

double seconds_between(TimeInstant a, TimeInstant b) {
  // Whole seconds are subtracted as integers before the conversion, which keeps the fraction
  // precise for large times.
  return static_cast<double>(a.seconds - b.seconds) + (static_cast<double>(a.nanos) - b.nanos) / 1e9;
}

// The newest entries stand at the end, so counting from the back keeps the last 20 important and
// the last 10 other ones. The order of those kept does not change.
void cap_recent_digests(std::vector<Digest>& recent) {
  std::vector<bool> keep(recent.size(), false);
  size_t important = 0, others = 0;
  for (size_t i = recent.size(); i-- > 0;) {
    if (recent[i].importance == "important")
      keep[i] = ++important <= 20;
    else
      keep[i] = ++others <= 10;
  }
  size_t out = 0;
  for (size_t i = 0; i < recent.size(); ++i)
    if (keep[i]) {
      // The index test avoids moving an entry onto itself.
      if (out != i) recent[out] = std::move(recent[i]);
      ++out;
    }
  recent.resize(out);
}

// Picks the pause from the service's own timetable: 30 s when new entries are due, 600 s when the
// next run is unknown, otherwise until shortly after that run.
double feed_wait_seconds(const Page& page, const std::optional<std::string>& cursor, TimeInstant now) {
  if (page.last_tick) {
    if (auto last = parse_instant(*page.last_tick)) {
      auto at = cursor ? parse_instant(*cursor) : std::nullopt;
      bool behind = !at || *at < *last;
      // The service has just run and the cursor has not caught up: its new
      // entries are about to appear.
      if (behind && seconds_between(now, *last) < 180) return 30;
    }
  }
  if (!page.next_tick) return 600;
  auto next = parse_instant(*page.next_tick);
  if (!next) return 600;
  double ahead = seconds_between(*next, now);
  if (ahead < 40) return 60;
  // Aims 20 s past the next run but waits at most 900 s: a run 100 s ahead gives 120, one 2000 s
  // ahead gives 900.
  return std::min(ahead + 20, 900.0);
}

DigestPoller::DigestPoller(std::string digest_url, DigestWorld world, DigestSink sink,
                           std::function<void(const Saved&)> save)
    : digest_url_(std::move(digest_url)),
      report_url_(digest_api_url(digest_url_, "/api/report/latest")),
      world_(std::move(world)),
      sink_(std::move(sink)),
      save_(std::move(save)) {}

// Has to come before the first cycle, which builds on the record set here. The kept entries and
// report go to the sink with false, so they do not count as new.
void DigestPoller::start(Saved saved) {
  saved_ = std::move(saved);
  // Before this run's first good cycle, what was kept was read no earlier
  // than the newest time it holds: the report's, the newest entry's.
  std::optional<int64_t> newest;
  for (const std::optional<std::string>& at : {saved_.report ? std::optional(saved_.report->at) : std::nullopt,
                                                saved_.cursor}) {
    const std::optional<TimeInstant> known = at ? parse_instant(*at) : std::nullopt;
    if (known && (!newest || known->seconds > *newest)) newest = known->seconds;
  }
  // A time ahead of this computer's clock is no later than now.
  if (newest) last_good_unix_ = std::min(*newest, world_.utc_unix_nanos() / 1'000'000'000);
  sink_.feed(saved_.recent, false);
  if (saved_.report) sink_.report(*saved_.report, false);
}

// Does one round and returns the seconds to wait before the next. Without a token nothing is sent
// at all.
double DigestPoller::cycle() {
  if (!told_root_ && is_service_root(digest_url_)) {
    world_.log("digest: digest_url \"" + loggable_address(digest_url_) +
               "\" has no path; it should be the address of the digest feed itself, not the service's root");
    told_root_ = true;
  }
  auto token = world_.token();
  if (!token) {
    // The codes 1 here and 0 for a missing reply cannot be mistaken for an HTTP status.
    if (failures_.starts(1)) world_.log(kNoTokenLine);
    settle(std::string(kNoTokenReason));
    return kNoTokenWait;
  }
  if (!told_insecure_ && !may_carry_secret(digest_url_)) {
    // The requests are refused before they leave; say why once.
    world_.log(kInsecureLine);
    told_insecure_ = true;
  }
  auto now = world_.mono();
  // The feed may be asked every 30 s, but the report at most once in 300 s.
  if (!last_report_attempt_ || now - *last_report_attempt_ >= kReportEvery) report_step(*token);
  const double wait = feed_step(*token);
  // A report failure takes precedence, and it stands through feed-only cycles until the next
  // report attempt clears it.
  settle(report_failure_ ? report_failure_ : feed_failure_);
  return wait;
}

std::string DigestPoller::no_reply_reason() const {
  // Such a request was refused before it left (the log said why).
  if (!may_carry_secret(digest_url_)) return "digest_url is not https";
  return "couldn't reach the digest service";
}

// The time of the last good cycle moves only when there is no reason, so it stays fixed through a
// run of failures.
void DigestPoller::settle(std::optional<std::string> reason) {
  std::optional<DigestUnread> unread;
  if (reason)
    unread = DigestUnread{std::move(*reason), last_good_unix_};
  else
    last_good_unix_ = world_.utc_unix_nanos() / 1'000'000'000;
  // The same failure repeated therefore compares equal and the sink hears only of changes,
  // including the recovery.
  if (unread == unread_) return;
  unread_ = unread;
  if (sink_.unread) sink_.unread(std::move(unread));
}

void DigestPoller::report_step(const std::string& token) {
  // Set before the request, so that a failed attempt also waits its 300 s.
  last_report_attempt_ = world_.mono();
  const auto headers = digest_headers(token, saved_.report_etag);
  auto reply = world_.request("GET", report_url_, headers, std::nullopt, kDigestReceiveMs);
  if (!reply) {
    report_failure_ = no_reply_reason();
    return;
  }
  // Besides 200, a 304 (nothing changed) and a 404 count as good answers; they clear the failure
  // and leave the kept report alone.
  if (reply->status != 200 && reply->status != 304 && reply->status != 404) {
    report_failure_ = status_reason(reply->status);
    if (report_failures_.starts(reply->status)) world_.log("report: " + http_error_text(*reply, headers));
    return;
  }
  report_failure_.reset();
  report_failures_.end();
  if (reply->status != 200) return;
  if (!readable(*reply)) return;
  auto report = read_record_document<Report>(reply->body);
  if (!report) return;
  if (report->view) report->view->groups = merge_report_groups(std::move(report->view->groups));
  // Stored only once the body has been read. After a cut or unreadable one the old tag is sent
  // again, so the service does not answer 304 for a report that was never kept.
  saved_.report_etag = reply->etag;

  int64_t today_seconds = world_.utc_unix_nanos() / 1'000'000'000;
  // Only a report dated today whose id has not been shown yet asks to be shown. The id is saved
  // before the sink is called, so a restart does not show it again.
  bool show =
      report->date == world_.local_date(today_seconds) && (!saved_.report_shown || *saved_.report_shown != report->id);
  if (show) saved_.report_shown = report->id;
  saved_.report = *report;
  save_(saved_);
  sink_.report(std::move(*report), show);
}

// Asks for what came after the cursor, merges it into the kept entries and returns the next wait.
double DigestPoller::feed_step(const std::string& token) {
  std::string url = add_query_parameter(digest_url_, "limit", "50");
  if (saved_.cursor) url = add_query_parameter(url, "since", form_urlencode(*saved_.cursor));
  const auto headers = digest_headers(token, std::nullopt);
  auto reply = world_.request("GET", url, headers, std::nullopt, kDigestReceiveMs);
  if (!reply) {
    feed_failure_ = no_reply_reason();
    // For a refused address the log already has its line, so no second one is written.
    if (may_carry_secret(digest_url_) && failures_.starts(0)) world_.log("digest: no reply from " + loggable_address(digest_url_));
    return kNoReplyWait;
  }
  if (reply->status != 200) {
    feed_failure_ = status_reason(reply->status);
    if (failures_.starts(reply->status)) world_.log("digest: " + http_error_text(*reply, headers));
    return reply->status == 401 || reply->status == 403 ? kRefusedWait : kFailedWait;
  }
  feed_failure_.reset();
  failures_.end();
  // Stays empty when the body is cut or cannot be read; then no entry changes and the wait falls
  // back to 600 s.
  Page page;
  if (readable(*reply)) {
    if (auto read = read_digest_page(reply->body)) page = std::move(*read);
  }

  std::optional<std::string> cursor_before = saved_.cursor;
  TimeInstant now = instant_from_unix_nanos(world_.utc_unix_nanos());
  std::vector<Digest> fresh;
  for (Digest& entry : page.digests) {
    // Entries added earlier in this loop are compared too, so a duplicate within one page is also
    // dropped.
    bool known = std::any_of(saved_.recent.begin(), saved_.recent.end(),
                             [&](const Digest& kept) { return kept.id == entry.id; });
    if (known) continue;
    saved_.cursor = entry.at;
    // An entry 50 minutes old is announced; one 70 minutes old, or with an unreadable time, only
    // joins the list. The copy is made here because the next line moves the entry away.
    if (auto at = parse_instant(entry.at); at && seconds_between(now, *at) < 3600) fresh.push_back(entry);
    saved_.recent.push_back(std::move(entry));
  }
  cap_recent_digests(saved_.recent);

  if (saved_.cursor != cursor_before) {
    save_(saved_);
    // The fresh entries are left out of this list, as they follow in a call of their own with
    // true.
    std::vector<Digest> kept;
    for (const Digest& entry : saved_.recent) {
      bool is_fresh = std::any_of(fresh.begin(), fresh.end(), [&](const Digest& f) { return f.id == entry.id; });
      if (!is_fresh) kept.push_back(entry);
    }
    sink_.feed(std::move(kept), false);
  }
  if (!fresh.empty()) sink_.feed(std::move(fresh), true);
  return feed_wait_seconds(page, saved_.cursor, instant_from_unix_nanos(world_.utc_unix_nanos()));
}

// Wakes are counted, so one sent while a cycle is running is not lost but ends the next wait.
// After close they are ignored.
void DigestWake::send() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    ++pending_;
  }
  changed_.notify_one();
}

void DigestWake::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

// Returns at once if a wake is already pending, and uses up one per call. Closing is tested first,
// so it wins over pending wakes.
DigestWake::Result DigestWake::wait_until(MonoClock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return closed_ || pending_ > 0; });
  if (closed_) return Result::Closed;
  if (pending_ == 0) return Result::Deadline;
  --pending_;
  return Result::Woken;
}

bool wake_starts_cycle(MonoClock::duration since_cycle_start) { return since_cycle_start >= kWakeGrace; }

// The first wake installed stays. The caller must go on with the returned one, which may not be
// the one it passed in.
std::shared_ptr<DigestWake> install_digest_wake(std::shared_ptr<DigestWake> wake) {
  std::lock_guard lock(wake_slot_mutex());
  if (!wake_slot()) wake_slot() = std::move(wake);
  return wake_slot();
}

// Copies the pointer under the slot's lock and sends after releasing it, so the object stays alive
// and the two locks are never held together.
void wake_digest_thread() {
  std::shared_ptr<DigestWake> wake;
  {
    std::lock_guard lock(wake_slot_mutex());
    wake = wake_slot();
  }
  if (wake) wake->send();
}

void run_digest_poller(std::shared_ptr<DigestWake> wake, std::string digest_url, DigestSink sink,
                       std::filesystem::path state_path) {
  // Registered before anything is loaded or requested, so a quit during a long cycle is seen at
  // the next wait.
  on_digest_quit([wake] { wake->close(); });
  DigestWorld world = DigestWorld::real(digest_url);
  // The scale and the world both need the address, which is moved into the poller just below.
  const double scale = digest_time_scale(digest_url);
  DigestPoller poller(std::move(digest_url), world, std::move(sink), [state_path](const Saved& saved) {
    (void)save_saved_digest(state_path, saved);  // kept in memory; the next change writes it again
  });
  poller.start(load_saved_digest(state_path));
  // Turns service seconds into real ones: with a scale of 60, a wait of 600 s takes 10 s.
  auto scaled = [&](double seconds) {
    return std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double>(seconds / scale));
  };
  for (;;) {
    auto cycle_start = MonoClock::now();
    double wait = poller.cycle();
    auto deadline = MonoClock::now() + scaled(wait);
    for (;;) {
      auto result = wake->wait_until(deadline);
      if (result == DigestWake::Result::Closed) return;
      if (result == DigestWake::Result::Deadline) break;
      auto since = MonoClock::now() - cycle_start;
      // Measured from the start of the cycle and scaled back to service time. A wake less than 30
      // s after that start finds data just read, so it starts no new cycle and the full wait
      // begins again.
      if (wake_starts_cycle(std::chrono::duration_cast<MonoClock::duration>(since * scale))) break;
      deadline = MonoClock::now() + scaled(wait);
    }
  }
}

}  // namespace velka::digest
