/*
 * Sends requests through WinHTTP, one session for each hop. http_request_with_check loops:
 * exchange opens the handles, sends the request and waits for the status, then the Location header
 * either yields the next request or the body is read and returned. The handles live in an Exchange
 * local to the loop, so each hop closes its own before the next one opens.
 */
#include <windows.h>
#include <winhttp.h>

#include "base/utf.h"
#include "net/http.h"

namespace velka {

namespace {

// Owns one WinHTTP handle and closes it once. Copying is deleted because two owners would close
// the same handle twice.
class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_) WinHttpCloseHandle(h_);
  }
  void reset(HINTERNET h) {
    if (h_) WinHttpCloseHandle(h_);
    h_ = h;
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_ = nullptr;
};

std::wstring wide(std::string_view text) { return utf8_to_wide(text); }

// A header value by name, when it fits in `max_units` UTF-16 units.
std::optional<std::string> header_value(HINTERNET request, const wchar_t* name, size_t max_units) {
  // One unit more than asked for leaves room for the terminating NUL. A longer value makes the
  // query fail, so it reads as absent rather than cut.
  std::wstring buffer(max_units + 1, L'\0');
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, name, buffer.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  // On success `size` is in bytes and leaves out the NUL, so the division gives the length in
  // units.
  buffer.resize(size / sizeof(wchar_t));
  return wide_to_utf8(buffer);
}

std::optional<uint64_t> content_length(HINTERNET request) {
  auto text = header_value(request, L"Content-Length", 32);
  if (!text || text->empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : *text) {
    // Tested before the multiplication, so value * 10 + 9 still fits in 64 bits. A malformed or
    // huge length gives nothing, which means no length check rather than a failed request.
    if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// One request on its own session, up to the response headers.
struct Exchange {
  // Members are destroyed in reverse order, so the request closes first, then the connection, then
  // the session they came from.
  Handle session, connection, request;
  uint32_t status = 0;
};

// Fills `x` step by step; false means no status was obtained, and the handles opened so far are
// closed by their owners.
bool exchange(Exchange& x, const HttpRequestSpec& spec, uint32_t receive_timeout_ms) {
  auto url = parse_http_url(spec.url);
  if (!url) return false;
  // Built before any handle is opened, so a bad header stops the request with nothing sent.
  auto block = http_header_block(spec.headers);
  if (!block) return false;
  std::wstring ua = wide(kHttpUserAgent);
  x.session.reset(WinHttpOpen(ua.c_str(), proxy_access_for_host(url->host), WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
  if (!x.session) return false;
  // Set on the session before the request handle is made, because that handle takes its time-outs
  // from the session.
  WinHttpSetTimeouts(x.session.get(), kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs,
                     static_cast<int>(receive_timeout_ms));
  x.connection.reset(WinHttpConnect(x.session.get(), wide(url->host).c_str(), url->port, 0));
  if (!x.connection) return false;
  std::wstring method = wide(spec.method), path = wide(url->path);
  x.request.reset(WinHttpOpenRequest(x.connection.get(), method.c_str(), path.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        url->secure ? WINHTTP_FLAG_SECURE : 0));
  if (!x.request) return false;
  // Redirects are followed by http_request itself, which decides which
  // headers may go to the new address; WinHTTP would resend them all.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  // A failure here ends the request: with the policy unset, WinHTTP could follow a redirect
  // without next_redirect_request being asked.
  if (!WinHttpSetOption(x.request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) return false;
  // The caller's receive time-out also bounds the wait for the reply's
  // headers, which WinHTTP otherwise times separately (90 s by default).
  DWORD wait = receive_timeout_ms;
  WinHttpSetOption(x.request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);

  std::wstring header_text = wide(*block);
  DWORD body_length = spec.body ? static_cast<DWORD>(spec.body->size()) : 0;
  // The cast only satisfies the API's non-const parameter; WinHTTP reads the buffer. `spec`
  // outlives the blocking calls, so the body stays valid while it is sent.
  void* body_data = spec.body && !spec.body->empty() ? const_cast<char*>(spec.body->data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(x.request.get(), header_text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_text.c_str(),
                          static_cast<DWORD>(header_text.size()), body_data, body_length, body_length, 0))
    return false;
  if (!WinHttpReceiveResponse(x.request.get(), nullptr)) return false;
  DWORD status = 0, size = sizeof status;
  // The number flag makes WinHTTP write a DWORD instead of text. A status of 0 counts as failure,
  // which keeps 0 out of returned responses.
  if (!WinHttpQueryHeaders(x.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      status == 0)
    return false;
  x.status = status;
  return true;
}

}  // namespace

std::optional<HttpResponse> http_request_with_check(std::string_view method, std::string_view url,
                                                    const std::vector<HttpHeader>& headers,
                                                    const std::optional<std::string>& body,
                                                    uint32_t receive_timeout_ms, const RedirectCheck& may_follow) {
  HttpRequestSpec spec{std::string(method), std::string(url), headers, body};
  // Hop 0 is the caller's own request, so with kMaxRedirects at 10 at most 11 requests go out. A
  // redirect answer at hop 10 is returned as the response.
  for (int hop = 0;; ++hop) {
    Exchange x;
    if (!exchange(x, spec, receive_timeout_ms)) return std::nullopt;
    if (hop < kMaxRedirects) {
      if (auto location = header_value(x.request.get(), L"Location", 8192)) {
        if (auto next = next_redirect_request(spec, x.status, *location, may_follow)) {
          // The redirect answer's body is left unread; `continue` destroys `x` and closes its
          // handles.
          spec = std::move(*next);
          continue;
        }
      }
    }
    HttpResponse response;
    response.status = x.status;
    // These answers carry no body, yet a 304 may still announce the length of the one it stands
    // for. Comparing that with the 0 bytes read would mark the response incomplete.
    bool has_body = x.status != 204 && x.status != 304 && !(x.status >= 100 && x.status < 200);
    BodyRead read = read_http_body(
        [&](char* buffer, size_t size) -> std::optional<size_t> {
          DWORD got = 0;
          // Success with 0 bytes is WinHTTP's end of data, which is also what read_http_body takes
          // as the end.
          if (!WinHttpReadData(x.request.get(), buffer, static_cast<DWORD>(size), &got)) return std::nullopt;
          return got;
        },
        has_body ? content_length(x.request.get()) : std::nullopt);
    response.body = std::move(read.body);
    response.incomplete = read.incomplete;
    response.etag = header_value(x.request.get(), L"ETag", 512);
    response.server = header_value(x.request.get(), L"Server", 512);
    return response;
  }
}

}  // namespace velka
