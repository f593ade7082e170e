#pragma once
// The program's one HTTP client. Every request blocks its (worker) thread,
// owns its own WinHTTP session from open to close, and shares nothing, so any
// thread may send at any time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/url.h"

namespace velka {

inline constexpr std::string_view kHttpUserAgent = "Velka/0.1.0 (Windows; quick-chat)";
inline constexpr size_t kHttpBodyCap = 8'388'608;  // reading stops after the piece that passes this
inline constexpr size_t kHttpReadPiece = 32'768;
inline constexpr uint32_t kResolveTimeoutMs = 3000;
inline constexpr uint32_t kConnectTimeoutMs = 3000;
inline constexpr uint32_t kSendTimeoutMs = 4000;
inline constexpr int kMaxRedirects = 10;

using HttpHeader = std::pair<std::string, std::string>;  // name, value

struct HttpResponse {
  uint32_t status = 0;  // never 0 in a returned response
  std::string body;     // at most kHttpBodyCap + kHttpReadPiece bytes
  std::optional<std::string> etag;
  std::optional<std::string> server;
  // The body is not the whole reply: it was cut at the cap, a read failed
  // midway, or fewer bytes came than the reply announced. Callers must not
  // save or parse such a body as if it were complete.
  bool incomplete = false;
};

// Sends one request ("GET" or "POST") and gives the response whatever its
// status, or nothing when no status came back (bad URL, DNS, refused, any
// time-out, TLS). Redirects are followed up to kMaxRedirects times; a
// credential header (see is_credential_header) is kept only while the
// redirect stays on the same scheme, host and port. Headers whose name or
// value could break the header block (CR, LF, NUL, or ":" in a name) make the
// request fail before anything is sent.
std::optional<HttpResponse> http_request(std::string_view method, std::string_view url,
                                         const std::vector<HttpHeader>& headers,
                                         const std::optional<std::string>& body, uint32_t receive_timeout_ms);

// A request's way out, as http_request sends it: what a caller takes so that
// a test can stand in for the network.
using HttpSend = std::function<std::optional<HttpResponse>(
    std::string_view method, std::string_view url, const std::vector<HttpHeader>& headers,
    const std::optional<std::string>& body, uint32_t receive_timeout_ms)>;

// Whether a redirect may go on to `url` (absolute). Asked before anything is
// sent there; an empty check lets every redirect through.
using RedirectCheck = std::function<bool(std::string_view url)>;

// http_request, with each redirect's target put to `may_follow` first: a
// target it refuses is never asked, and the redirect answer itself is the
// response, as for any redirect that is not followed.
std::optional<HttpResponse> http_request_with_check(std::string_view method, std::string_view url,
                                                    const std::vector<HttpHeader>& headers,
                                                    const std::optional<std::string>& body,
                                                    uint32_t receive_timeout_ms, const RedirectCheck& may_follow);

// A GET with a 4,000 ms receive time-out: the body when the status is exactly
// 200 and the body is whole, else nothing (so also when `may_follow` refused
// a redirect).
std::optional<std::string> http_get_ok_body(std::string_view url, const RedirectCheck& may_follow = {});

struct HttpStatusBody {
  uint32_t status = 0;
  std::string body;
};

// A GET with one extra header and a 180,000 ms receive time-out, for file
// downloads: the status and the body, or nothing when the request did not
// complete or the body is not whole (a cut file must never be saved).
std::optional<HttpStatusBody> http_get_with_header_slow(std::string_view url, const HttpHeader& header);

// "HTTP {status} from {server}: {snippet}" for a response the caller treats
// as a failure, `sent` being the headers of its request; "HTTP {status} from
// {server}" when the body has nothing to show. A service or a proxy may echo
// the request in its error body, so every secret the request carried is
// hidden (see SecretHider, secret_hider.h) before the snippet is cut, and
// only as much of the body as the snippet shows is read.
std::string http_error_text(const HttpResponse& response, const std::vector<HttpHeader>& sent);

// ---- Pieces of the request logic, kept portable so they are tested natively.

// The header block handed to WinHTTP: "{name}: {value}\r\n" for each pair, or
// nothing when a name or value could inject a header or end the block.
std::optional<std::string> http_header_block(const std::vector<HttpHeader>& headers);

// Authorization, Proxy-Authorization, Cookie, and any name that holds "key",
// "token", "secret" or "auth" (ASCII case-insensitive).
bool is_credential_header(std::string_view name);

struct HttpRequestSpec {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
};

// The request that follows a redirect answer, or nothing when the answer is
// not one to follow (not 301/302/303/307/308, no usable Location, a step
// down from https to http, or a target `may_follow` refuses). 303, and
// 301/302 after a POST, become a GET without body; a change of origin drops
// every credential header.
std::optional<HttpRequestSpec> next_redirect_request(const HttpRequestSpec& current, uint32_t status,
                                                     std::string_view location, const RedirectCheck& may_follow = {});

// Reads a body through `read` (bytes read into the buffer, 0 at the end,
// nothing on failure) under the cap. When the cap stops the reading, one more
// read tells whether anything was left; `expected_length` is the announced
// Content-Length, if any.
struct BodyRead {
  std::string body;
  bool incomplete = false;
};
BodyRead read_http_body(const std::function<std::optional<size_t>(char* buffer, size_t size)>& read,
                        std::optional<uint64_t> expected_length);

}  // namespace velka
