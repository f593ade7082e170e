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
// hidden (see SecretHider) before the snippet is cut, and only as much of the
// body as the snippet shows is read.
std::string http_error_text(const HttpResponse& response, const std::vector<HttpHeader>& sent);

// The secrets a request's headers carry: the value of each credential
// header (see is_credential_header) and, for one given as "<scheme>
// <credentials>" ("Bearer abc"), the credentials alone too; for "Basic",
// also the "user:password" its base64 stands for, and the password.
std::vector<std::string> request_secrets(const std::vector<HttpHeader>& headers);
inline constexpr std::string_view kHiddenSecret = "[hidden]";
// Hides every spelling of each (non-empty) secret of one request in a text
// that is logged or shown, replacing it with kHiddenSecret; the rest of the
// text stays exactly as it came. A service that quotes a request back may
// spell a secret otherwise, and a gateway quoting that service may encode it
// again: a span is hidden when it spells the secret as the text reads as it
// came, decoded once, twice, ... or decoded as far as it decodes (every JSON
// string escape, C's "\x2F", every percent-encoded byte, either case of hex,
// and HTML's character references, "&amp;#x2F;" as deep as it goes), each
// kind also alone, a space as "+" too; and a secret of four bytes or more
// also in hex of either case and in base64 or base64url, with or without
// padding, on its own or anywhere inside a longer one; each of these also
// with the text's groups joined (base64 or hex wrapped at any width, hex
// spaced out in groups, a hex dump's lines read as their bytes, a dump's
// text columns read one after another). Spellings that overlap are hidden
// as one. Time and memory are linear in the text.
//
// Every spelling is found in one pass over each reading, with a finder built
// once for each set of secrets and shared by every hider of that set, on any
// thread: building a hider for secrets asked for before builds nothing.
class SecretHider {
 public:
  explicit SecretHider(std::vector<std::string> secrets);

  std::string hidden(std::string_view text) const;
  // The first `code_points` code points of hidden(text), as next_code_point
  // reads them, from no more of the text than they need: a secret that
  // begins inside them is hidden whole, however far its spelling runs on.
  std::string hidden_head(std::string_view text, size_t code_points) const;

 private:
  class Finder;
  // hidden(text), or, for the head of a longer text (`whole` false), as much
  // of the start of that as the head decides.
  std::string hide(std::string_view text, bool whole) const;

  std::shared_ptr<const Finder> finder_;
};
// One text hidden with a SecretHider of its own.
std::string without_secrets(std::string_view text, std::vector<std::string> secrets);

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
