#pragma once
// What every request to the Brimcott school-digest service shares: the
// token, the addresses formed from the `digest_url` setting, the request's
// headers and the reading of its reply. The client's threads reach the world
// only through a DigestWorld, so the native tests run them on a test clock
// against a scripted service.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace velka::digest {

inline constexpr uint32_t kDigestReceiveMs = 4000;
inline constexpr uint32_t kFileContentReceiveMs = 180000;
inline constexpr std::string_view kTokenVariable = "VELKA_DIGEST_TOKEN";
inline constexpr std::string_view kTokenCredential = "Velka/brimcott-digest";

// VELKA_DIGEST_TOKEN when set, valid and not empty (used as it stands, spaces
// included), else the trimmed generic credential, else nothing. Read afresh
// on every call, so a token stored while the program runs is picked up.
std::optional<std::string> digest_token();
// The same rule over given sources (the variable's value, the credential's).
std::optional<std::string> digest_token_from(const std::optional<std::string>& variable,
                                             const std::function<std::optional<std::string>()>& credential);

// The service root (everything before the first "/api/" of the setting, or
// the whole setting without trailing slashes) followed by the path.
std::string digest_api_url(std::string_view base, std::string_view path);

// The address with one more query parameter: "?" or "&" as the address
// already holds a query, placed before any fragment; the value is given
// already encoded.
std::string add_query_parameter(std::string_view url, std::string_view name, std::string_view encoded_value);

// "Bearer {token}".
std::string bearer_value(std::string_view token);

// The header list of a request: Authorization, If-None-Match when an ETag is
// held, Content-Type for a JSON body.
std::vector<HttpHeader> digest_headers(std::string_view token, const std::optional<std::string>& etag,
                                       bool json_body = false);

// How a reply is taken, in the order the steps are tried.
enum class ReplyKind : uint8_t {
  NoReply,      // the request did not complete
  NotModified,  // 304 to a conditional GET
  Success,      // the requester's success status
  Failure,      // any other status
};
ReplyKind classify_reply(const std::optional<HttpResponse>& reply, bool conditional, bool accepts_202 = false);

// ---- The world as the client's threads see it ----

using MonoClock = std::chrono::steady_clock;
using HttpFunction = HttpSend;

// A worker's seams. The defaults are the real ones; tests replace them.
struct DigestWorld {
  // Refuses to send the token where it would travel in the clear; such a
  // request counts as one that did not complete.
  HttpFunction http;
  std::function<std::optional<std::string>()> token;
  std::function<void(std::string_view)> log;
  std::function<MonoClock::time_point()> mono;
  std::function<int64_t()> utc_unix_nanos;                      // the system clock
  std::function<std::string(int64_t unix_seconds)> local_date;  // "%Y-%m-%d"
  // Sleeps for the duration; false when the program is quitting (the sleep
  // then ends at once).
  std::function<bool(std::chrono::duration<double>)> sleep;

  // The real world of the service at `digest_url` (or an address formed
  // from it). Waits are divided by digest_time_scale of it.
  static DigestWorld real(std::string_view digest_url);

  std::optional<HttpResponse> request(std::string_view method, std::string_view url,
                                      const std::vector<HttpHeader>& headers, const std::optional<std::string>& body,
                                      uint32_t receive_timeout_ms) const;
};

// The divisor of every wait of the real world: the test switch
// VELKA_DIGEST_TIME_SCALE, a number above 1 and at most 10,000 (tests of the
// whole program see the back-off tables in seconds instead of minutes),
// only while `digest_url` is a loopback URL; 1 otherwise.
double digest_time_scale(std::string_view digest_url);
// The same from the switch's text; a switch ignored is logged once.
double digest_time_scale_from(const std::optional<std::string>& text, std::string_view digest_url,
                              const std::function<void(std::string_view)>& log);

// Quitting: every sleep of the real world ends at once and says so.
void request_digest_quit();
bool digest_quitting();
// Runs the action when quitting begins (at once when it already has).
void on_digest_quit(std::function<void()> action);
// Sleeps up to the duration (already scaled); false when quitting.
bool digest_sleep(std::chrono::duration<double> duration);

}  // namespace velka::digest
