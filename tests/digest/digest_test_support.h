#pragma once
// A scripted Brimcott and a test clock for the digest client's threads: each
// request is recorded and answered by the next scripted reply, every sleep
// moves the test clock on and is recorded.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "digest/service.h"

namespace velka::digest::test {

inline HttpResponse reply(uint32_t status, std::string body = {}, std::optional<std::string> etag = std::nullopt) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.etag = std::move(etag);
  r.server = "FakeBrimcott";
  return r;
}

struct SentRequest {
  std::string method, url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  uint32_t receive_ms = 0;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return std::nullopt;
  }
};

class ScriptedWorld {
 public:
  ScriptedWorld() : utc_nanos(1'780'000'000LL * 1'000'000'000LL) {}

  // Replies in order; nothing left (or an empty slot) is a request that did
  // not complete.
  std::deque<std::optional<HttpResponse>> replies;
  std::vector<SentRequest> sent;
  std::vector<double> sleeps;  // seconds
  std::vector<std::string> logs;
  std::optional<std::string> token = "tok";
  MonoClock::time_point mono_now{};
  int64_t utc_nanos;
  std::string today = "2026-05-28";
  bool quit_after_sleeps = false;
  size_t sleeps_before_quit = 0;

  void advance(double seconds) {
    mono_now += std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double>(seconds));
    utc_nanos += static_cast<int64_t>(seconds * 1e9);
  }
  int64_t utc_seconds() const { return utc_nanos / 1'000'000'000; }

  DigestWorld world() {
    DigestWorld w;
    w.http = [this](std::string_view method, std::string_view url, const std::vector<HttpHeader>& headers,
                    const std::optional<std::string>& body, uint32_t ms) -> std::optional<HttpResponse> {
      sent.push_back({std::string(method), std::string(url), headers, body, ms});
      if (replies.empty()) return std::nullopt;
      auto r = std::move(replies.front());
      replies.pop_front();
      return r;
    };
    w.token = [this] { return token; };
    w.log = [this](std::string_view line) { logs.emplace_back(line); };
    w.mono = [this] { return mono_now; };
    w.utc_unix_nanos = [this] { return utc_nanos; };
    w.local_date = [this](int64_t) { return today; };
    w.sleep = [this](std::chrono::duration<double> d) {
      sleeps.push_back(d.count());
      advance(d.count());
      return !(quit_after_sleeps && sleeps.size() >= sleeps_before_quit);
    };
    return w;
  }
};

}  // namespace velka::digest::test
