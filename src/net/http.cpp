/*
 * Holds the parts of the HTTP client that need no network: request wrappers, error text, header
 * checks, redirect decisions and the capped body read. The wrappers hand their work to
 * http_request_with_check, which in turn calls back here for the header block, the next redirect
 * request and the body. No state is kept between calls.
 */
#include "net/http.h"

#include <algorithm>

#include "base/utf.h"
#include "net/secret_hider.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace

std::optional<HttpResponse> http_request(std::string_view method, std::string_view url,
                                         const std::vector<HttpHeader>& headers,
                                         const std::optional<std::string>& body, uint32_t receive_timeout_ms) {
  return http_request_with_check(method, url, headers, body, receive_timeout_ms, {});
}

std::optional<std::string> http_get_ok_body(std::string_view url, const RedirectCheck& may_follow) {
  auto response = http_request_with_check("GET", url, {}, std::nullopt, 4000, may_follow);
  // A refused redirect ends here too: its 3xx answer comes back as the response, and the status
  // test turns it into nothing.
  if (!response || response->status != 200 || response->incomplete) return std::nullopt;
  return std::move(response->body);
}

std::optional<HttpStatusBody> http_get_with_header_slow(std::string_view url, const HttpHeader& header) {
  auto response = http_request("GET", url, {header}, std::nullopt, 180000);
  if (!response || response->incomplete) return std::nullopt;
  return HttpStatusBody{response->status, std::move(response->body)};
}

std::string http_error_text(const HttpResponse& response, const std::vector<HttpHeader>& sent) {
  const SecretHider hider(request_secrets(sent));
  // The 120 code points are counted after hiding, so the cut cannot leave the first half of a
  // secret in view.
  const std::string cut = hider.hidden_head(response.body, 120);
  // Runs of white space become one space; none is kept at either end.
  std::string snippet;
  bool gap = false;
  for (size_t pos = 0; pos < cut.size();) {
    size_t start = pos;
    // next_code_point moves `pos` on, so `start` to `pos` is the whole character. A gap is only
    // noted here and written before the next visible character: "  a \n b " gives "a b".
    if (ucd::is_white_space(next_code_point(cut, pos))) {
      gap = !snippet.empty();
      continue;
    }
    if (gap) snippet.push_back(' ');
    gap = false;
    snippet.append(cut, start, pos - start);
  }
  // A body with nothing to show ends the text at the server's name.
  std::string text = "HTTP " + std::to_string(response.status) + " from " +
                     (response.server ? *response.server : std::string("(no Server header)"));
  if (!snippet.empty()) text += ": " + snippet;
  // The server's name comes from the reply as well, so the finished text is hidden once more, not
  // just the snippet.
  return hider.hidden(text);
}

std::optional<std::string> http_header_block(const std::vector<HttpHeader>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    // The explicit length 4 keeps the NUL in the set; a view made from the bare literal would stop
    // before it.
    if (name.empty() || name.find_first_of(std::string_view(":\r\n\0", 4)) != std::string::npos) return std::nullopt;
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return std::nullopt;
    block += name;
    block += ": ";
    block += value;
    block += "\r\n";
  }
  return block;
}

bool is_credential_header(std::string_view name) {
  std::string lower = ascii_lowered(name);
  if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie") return true;
  // A match anywhere in the name counts, so "X-Api-Key" is a credential header, and so is
  // "X-Author".
  for (std::string_view part : {"key", "token", "secret", "auth"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

std::optional<HttpRequestSpec> next_redirect_request(const HttpRequestSpec& current, uint32_t status,
                                                     std::string_view location, const RedirectCheck& may_follow) {
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return std::nullopt;
  auto from = parse_http_url(current.url);
  if (!from) return std::nullopt;
  auto target = resolve_location(*from, location);
  if (!target) return std::nullopt;
  auto to = parse_http_url(*target);
  if (!to || (from->secure && !to->secure)) return std::nullopt;
  // Asked last, with the resolved absolute address, so the check never sees a target already ruled
  // out above.
  if (may_follow && !may_follow(*target)) return std::nullopt;

  HttpRequestSpec next;
  next.method = current.method;
  next.url = *target;
  next.body = current.body;
  // 307 and 308 keep method and body, as does a 302 after a GET.
  bool drop_body = status == 303 || ((status == 301 || status == 302) && current.method == "POST");
  if (drop_body) {
    next.method = "GET";
    next.body.reset();
  }
  // The next hop starts from these reduced headers, so a credential dropped here stays dropped
  // even if a later redirect leads back to the first origin.
  bool keep_credentials = same_origin(*from, *to);
  for (const auto& header : current.headers) {
    if (!keep_credentials && is_credential_header(header.first)) continue;
    if (drop_body && ascii_lowered(header.first) == "content-type") continue;
    next.headers.push_back(header);
  }
  return next;
}

BodyRead read_http_body(const std::function<std::optional<size_t>(char*, size_t)>& read,
                        std::optional<uint64_t> expected_length) {
  BodyRead out;
  std::string piece(kHttpReadPiece, '\0');
  for (;;) {
    auto n = read(piece.data(), piece.size());
    if (!n) {
      out.incomplete = true;
      return out;
    }
    if (*n == 0) break;
    out.body.append(piece, 0, *n);
    // Tested after the append, so a body may pass the cap by up to one piece. After 256 full
    // pieces the size equals the cap and reading goes on; the 257th passes it.
    if (out.body.size() > kHttpBodyCap) {
      auto more = read(piece.data(), piece.size());
      if (!more || *more > 0) {
        out.incomplete = true;
        return out;
      }
      break;
    }
  }
  // More bytes than announced count as incomplete too, not only fewer.
  if (expected_length && *expected_length != out.body.size()) out.incomplete = true;
  return out;
}

}  // namespace velka
