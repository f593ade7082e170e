/*
 * Prepares requests to the digest service, classifies their replies, and gives the worker threads
 * their clock, sleep and quit signal. DigestWorld::real binds the seams to the real functions,
 * with one time scale applied to both the monotonic clock and the sleeps. A request passes a
 * credential check before it reaches http, and classify_reply then sorts the outcome. Quitting is
 * one process-wide flag under a mutex: it wakes sleepers and runs the registered actions, and it
 * is never reset.
 */
#include "digest/service.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "base/env.h"
#include "base/time.h"
#include "base/utf.h"
#include "appfiles/log.h"
#include "net/credential.h"
#include "net/url.h"

namespace velka::digest {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The mutex guards both the flag and the action list, so registering an action and starting to
// quit cannot miss each other.
struct QuitSignal {
  std::mutex mutex;
  std::condition_variable changed;
  bool quitting = false;
  std::vector<std::function<void()>> on_quit;
};

QuitSignal& quit_signal() {
  static QuitSignal* signal = new QuitSignal;  // outlives every detached worker
  return *signal;
}

}  // namespace

std::optional<std::string> digest_token_from(const std::optional<std::string>& variable,
                                             const std::function<std::optional<std::string>()>& credential) {
  // A variable that is empty or not valid UTF-8 does not end the lookup; the credential is tried
  // next.
  if (variable && !variable->empty() && is_valid_utf8(*variable)) return *variable;
  if (!credential) return std::nullopt;
  auto stored = credential();
  if (!stored) return std::nullopt;
  std::string_view token = trimmed(*stored);
  if (token.empty()) return std::nullopt;
  // The view points into stored, so the token is copied out before that local goes away.
  return std::string(token);
}

std::optional<std::string> digest_token() {
  return digest_token_from(env_var(std::string(kTokenVariable)),
                           [] { return read_generic_credential(kTokenCredential); });
}

// The path should begin with a slash, since the root ends without one. Both "root/api/x" and
// "root//" with "/api/materials" give "root/api/materials".
std::string digest_api_url(std::string_view base, std::string_view path) {
  std::string_view root = base;
  if (size_t at = base.find("/api/"); at != std::string_view::npos) {
    root = base.substr(0, at);
  } else {
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  }
  std::string out(root);
  out += path;
  return out;
}

// Adding n with the value 2 to "a?x=1#f" gives "a?x=1&n=2#f". An address already ending in "?" or
// "&" gets no second separator.
std::string add_query_parameter(std::string_view url, std::string_view name, std::string_view encoded_value) {
  size_t fragment = url.find('#');
  std::string_view head = url.substr(0, fragment);
  std::string out(head);
  if (head.find('?') == std::string_view::npos)
    out += '?';
  else if (head.back() != '?' && head.back() != '&')
    out += '&';
  out += name;
  out += '=';
  out += encoded_value;
  if (fragment != std::string_view::npos) out += url.substr(fragment);
  return out;
}

std::string bearer_value(std::string_view token) {
  std::string out = "Bearer ";
  out += token;
  return out;
}

std::vector<HttpHeader> digest_headers(std::string_view token, const std::optional<std::string>& etag, bool json_body) {
  std::vector<HttpHeader> headers;
  headers.emplace_back("Authorization", bearer_value(token));
  if (etag) headers.emplace_back("If-None-Match", *etag);
  if (json_body) headers.emplace_back("Content-Type", "application/json");
  return headers;
}

ReplyKind classify_reply(const std::optional<HttpResponse>& reply, bool conditional, bool accepts_202) {
  if (!reply) return ReplyKind::NoReply;
  // A 304 to a request that sent no ETag has no held copy to stand for, so it falls through to
  // Failure.
  if (reply->status == 304 && conditional) return ReplyKind::NotModified;
  if (reply->status == 200 || (accepts_202 && reply->status == 202)) return ReplyKind::Success;
  return ReplyKind::Failure;
}

double digest_time_scale_from(const std::optional<std::string>& text, std::string_view digest_url,
                              const std::function<void(std::string_view)>& log) {
  if (!text) return 1.0;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  // The whole text must be a number: "2x" stops at the x and is refused. Empty text parses as 0
  // and NaN fails both comparisons, so these give 1 as well.
  if (!(end && *end == '\0' && value > 1.0 && value <= 10000.0)) return 1.0;
  if (!loopback_switch_acts(digest_url,
                            "digest: VELKA_DIGEST_TIME_SCALE is ignored: digest_url is not a loopback URL", log))
    return 1.0;
  return value;
}

double digest_time_scale(std::string_view digest_url) {
  return digest_time_scale_from(env_var("VELKA_DIGEST_TIME_SCALE"), digest_url,
                                [](std::string_view line) { append_log_line(line); });
}

void request_digest_quit() {
  QuitSignal& s = quit_signal();
  std::vector<std::function<void()>> actions;
  {
    std::lock_guard lock(s.mutex);
    s.quitting = true;
    // The list is swapped out under the lock and run after it is released, so an action may call
    // the quit functions without deadlocking on this mutex. A second call finds the list empty and
    // does not repeat the actions.
    actions.swap(s.on_quit);
  }
  s.changed.notify_all();
  for (auto& action : actions) action();
}

void on_digest_quit(std::function<void()> action) {
  QuitSignal& s = quit_signal();
  {
    std::lock_guard lock(s.mutex);
    // Testing the flag and adding the action under one lock means the action is either in the list
    // before the swap or runs here, on the caller's thread.
    if (!s.quitting) {
      s.on_quit.push_back(std::move(action));
      return;
    }
  }
  action();
}

bool digest_quitting() {
  QuitSignal& s = quit_signal();
  std::lock_guard lock(s.mutex);
  return s.quitting;
}

bool digest_sleep(std::chrono::duration<double> duration) {
  QuitSignal& s = quit_signal();
  std::unique_lock lock(s.mutex);
  auto deadline = MonoClock::now() + std::chrono::duration_cast<MonoClock::duration>(duration);
  // The predicate is tested before waiting and after each wake-up, so a quit already begun returns
  // false at once and a spurious wake-up does not shorten the sleep.
  return !s.changed.wait_until(lock, deadline, [&] { return s.quitting; });
}

DigestWorld DigestWorld::real(std::string_view digest_url) {
  const double scale = digest_time_scale(digest_url);
  DigestWorld w;
  w.http = http_request;
  w.token = [] { return digest_token(); };
  w.log = [](std::string_view line) { append_log_line(line); };
  // The clock runs as much faster as the waits are shorter, so the rules
  // that count time (a report every 300 s, the 240 s limits) keep their
  // proportions under a test's time scale.
  w.mono = [scale] {
    // The origin is fixed at the first reading and shared by the worlds made here. At a scale of
    // 60, 5 real seconds after it read as 300.
    static const MonoClock::time_point origin = MonoClock::now();
    auto since = MonoClock::now() - origin;
    return origin + std::chrono::duration_cast<MonoClock::duration>(since * scale);
  };
  // The wall clock is not scaled, so timestamps and local dates stay real while intervals run
  // faster.
  w.utc_unix_nanos = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  w.local_date = [](int64_t unix_seconds) { return format_time("%Y-%m-%d", local_time(unix_seconds)); };
  // At a scale of 60, a 300 s wait takes 5 real seconds.
  w.sleep = [scale](std::chrono::duration<double> d) { return digest_sleep(d / scale); };
  return w;
}

std::optional<HttpResponse> DigestWorld::request(std::string_view method, std::string_view url,
                                                 const std::vector<HttpHeader>& headers,
                                                 const std::optional<std::string>& body,
                                                 uint32_t receive_timeout_ms) const {
  bool carries_token = false;
  for (const auto& header : headers) carries_token |= is_credential_header(header.first);
  // This stands in front of whatever http is set to, so a replaced function is covered too. The
  // empty result reads as NoReply in classify_reply.
  if (carries_token && !may_carry_secret(url)) return std::nullopt;
  return http(method, url, headers, body, receive_timeout_ms);
}

}  // namespace velka::digest
