#include "net/http.h"

#include <algorithm>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the four hex digits at `at`, or -1.
long hex4_at(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The JSON escape of one character at `at` ("\n", "\/", "\u00e9", a
// surrogate pair): its length, and the code point it stands for.
std::optional<std::pair<size_t, char32_t>> json_escape_at(std::string_view text, size_t at) {
  if (at + 1 >= text.size() || text[at] != '\\') return std::nullopt;
  switch (text[at + 1]) {
    case '"': return std::pair<size_t, char32_t>{2, U'"'};
    case '\\': return std::pair<size_t, char32_t>{2, U'\\'};
    case '/': return std::pair<size_t, char32_t>{2, U'/'};
    case 'b': return std::pair<size_t, char32_t>{2, U'\b'};
    case 'f': return std::pair<size_t, char32_t>{2, U'\f'};
    case 'n': return std::pair<size_t, char32_t>{2, U'\n'};
    case 'r': return std::pair<size_t, char32_t>{2, U'\r'};
    case 't': return std::pair<size_t, char32_t>{2, U'\t'};
    case 'u': break;
    default: return std::nullopt;
  }
  const long high = hex4_at(text, at + 2);
  if (high < 0) return std::nullopt;
  if (high >= 0xD800 && high <= 0xDBFF && at + 12 <= text.size() && text[at + 6] == '\\' && text[at + 7] == 'u') {
    const long low = hex4_at(text, at + 8);
    if (low >= 0xDC00 && low <= 0xDFFF)
      return std::pair<size_t, char32_t>{12, static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00))};
  }
  return std::pair<size_t, char32_t>{6, static_cast<char32_t>(high)};
}

// Where the spelling of `secret` from its byte `s` on, begun at `pos` in
// `text`, ends; nothing when none begins there. Each character may stand as
// itself, JSON-escaped (any escape JSON allows) or byte by byte
// percent-encoded in either case (a space also as "+"), in any mix.
std::optional<size_t> spelling_end(std::string_view text, size_t pos, std::string_view secret, size_t s) {
  if (s == secret.size()) return pos;
  size_t next = s;
  const char32_t cp = next_code_point(secret, next);
  const std::string_view bytes = secret.substr(s, next - s);
  if (text.substr(pos, bytes.size()) == bytes)
    if (auto end = spelling_end(text, pos + bytes.size(), secret, next)) return end;
  if (auto escape = json_escape_at(text, pos); escape && escape->second == cp)
    if (auto end = spelling_end(text, pos + escape->first, secret, next)) return end;
  size_t p = pos;
  bool encoded = false;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool percent = p + 3 <= text.size() && text[p] == '%' && hex_value(text[p + 1]) >= 0 &&
                         hex_value(text[p + 2]) >= 0 &&
                         hex_value(text[p + 1]) * 16 + hex_value(text[p + 2]) == byte;
    if (p < text.size() && c == ' ' && text[p] == '+') {
      ++p;
      encoded = true;
    } else if (percent) {
      p += 3;
      encoded = true;
    } else if (p < text.size() && text[p] == c) {
      ++p;
    } else {
      return std::nullopt;
    }
  }
  if (!encoded) return std::nullopt;  // the character as itself, tried above
  return spelling_end(text, p, secret, next);
}

// The bytes a standard base64 text (padding optional) stands for; nothing
// when it is not one.
std::optional<std::string> base64_decoded(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if (count >= 6) return std::nullopt;  // a lone sixth of a byte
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
  if (!response || response->status != 200 || response->incomplete) return std::nullopt;
  return std::move(response->body);
}

std::optional<HttpStatusBody> http_get_with_header_slow(std::string_view url, const HttpHeader& header) {
  auto response = http_request("GET", url, {header}, std::nullopt, 180000);
  if (!response || response->incomplete) return std::nullopt;
  return HttpStatusBody{response->status, std::move(response->body)};
}

std::vector<std::string> request_secrets(const std::vector<HttpHeader>& headers) {
  std::vector<std::string> secrets;
  for (const auto& [name, value] : headers) {
    if (!is_credential_header(name)) continue;
    // The whole value, and the credentials after a scheme word on their
    // own: an echo may quote either.
    std::string_view v = value;
    secrets.emplace_back(v);
    if (const size_t space = v.find(' '); space != std::string_view::npos) {
      std::string_view credentials = v.substr(space + 1);
      while (!credentials.empty() && credentials.front() == ' ') credentials.remove_prefix(1);
      secrets.emplace_back(credentials);
      // Basic sends "user:password" in base64: a service may echo it decoded.
      if (ascii_lowered(v.substr(0, space)) == "basic")
        if (auto pair = base64_decoded(credentials)) {
          secrets.push_back(*pair);
          if (const size_t colon = pair->find(':'); colon != std::string::npos) secrets.push_back(pair->substr(colon + 1));
        }
    }
  }
  return secrets;
}

std::string without_secrets(std::string_view text, std::vector<std::string> secrets) {
  // The longest first: a secret that holds another is hidden whole.
  std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    std::optional<size_t> end;
    const char c = text[at];
    for (const std::string& secret : secrets) {
      if (c != secret[0] && c != '\\' && c != '%' && c != '+') continue;
      if ((end = spelling_end(text, at, secret, 0))) break;
    }
    if (end) {
      out += kHiddenSecret;
      at = *end;
    } else {
      out.push_back(c);
      ++at;
    }
  }
  return out;
}

std::string http_error_text(const HttpResponse& response, const std::vector<HttpHeader>& sent) {
  const std::vector<std::string> secrets = request_secrets(sent);
  const std::string body = without_secrets(response.body, secrets);
  std::string cut;
  size_t pos = 0;
  for (int n = 0; n < 120 && pos < body.size(); ++n) append_utf8(cut, next_code_point(body, pos));
  // Runs of white space become one space; none is kept at either end.
  std::string snippet;
  bool gap = false;
  for (pos = 0; pos < cut.size();) {
    size_t start = pos;
    if (ucd::is_white_space(next_code_point(cut, pos))) {
      gap = !snippet.empty();
      continue;
    }
    if (gap) snippet.push_back(' ');
    gap = false;
    snippet.append(cut, start, pos - start);
  }
  return without_secrets("HTTP " + std::to_string(response.status) + " from " +
                             (response.server ? *response.server : std::string("(no Server header)")) + ": " +
                             snippet,
                         secrets);
}

std::optional<std::string> http_header_block(const std::vector<HttpHeader>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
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
  if (may_follow && !may_follow(*target)) return std::nullopt;

  HttpRequestSpec next;
  next.method = current.method;
  next.url = *target;
  next.body = current.body;
  bool drop_body = status == 303 || ((status == 301 || status == 302) && current.method == "POST");
  if (drop_body) {
    next.method = "GET";
    next.body.reset();
  }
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
    if (out.body.size() > kHttpBodyCap) {
      auto more = read(piece.data(), piece.size());
      if (!more || *more > 0) {
        out.incomplete = true;
        return out;
      }
      break;
    }
  }
  if (expected_length && *expected_length != out.body.size()) out.incomplete = true;
  return out;
}

}  // namespace velka
