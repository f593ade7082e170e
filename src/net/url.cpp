#include "net/url.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <vector>

namespace velka {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// Dotted quad, each part 0..255 in decimal without leading zeros.
std::optional<std::array<uint8_t, 4>> parse_ipv4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  size_t part = 0, pos = 0;
  while (part < 4) {
    size_t start = pos;
    unsigned value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 3) value = value * 10 + (s[pos++] - '0');
    size_t len = pos - start;
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return std::nullopt;
    out[part++] = static_cast<uint8_t>(value);
    if (part < 4) {
      if (pos >= s.size() || s[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != s.size()) return std::nullopt;
  return out;
}

// Eight groups of up to four hex digits, one "::" for a run of zero groups,
// and an IPv4 address in place of the last two groups.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view s) {
  std::array<uint16_t, 8> groups{};
  std::vector<uint16_t> head, tail;
  bool compressed = false;
  size_t pos = 0;
  if (starts_with(s, "::")) {
    compressed = true;
    pos = 2;
  } else if (starts_with(s, ":")) {
    return std::nullopt;
  }
  auto* side = compressed ? &tail : &head;
  while (pos < s.size()) {
    size_t start = pos;
    while (pos < s.size() && is_hex(s[pos]) && pos - start < 5) ++pos;
    if (pos < s.size() && s[pos] == '.') {  // an IPv4 tail
      auto v4 = parse_ipv4(s.substr(start));
      if (!v4) return std::nullopt;
      side->push_back(static_cast<uint16_t>((*v4)[0] << 8 | (*v4)[1]));
      side->push_back(static_cast<uint16_t>((*v4)[2] << 8 | (*v4)[3]));
      pos = s.size();
      break;
    }
    size_t len = pos - start;
    if (len == 0 || len > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : s.substr(start, len))
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (ascii_lower(c) - 'a' + 10));
    side->push_back(static_cast<uint16_t>(value));
    if (pos == s.size()) break;
    if (s[pos] != ':') return std::nullopt;
    ++pos;
    if (pos < s.size() && s[pos] == ':') {
      if (compressed) return std::nullopt;
      compressed = true;
      side = &tail;
      ++pos;
    } else if (pos == s.size()) {
      return std::nullopt;  // a single trailing ":"
    }
  }
  size_t count = head.size() + tail.size();
  if (compressed ? count > 7 : count != 8) return std::nullopt;
  for (size_t i = 0; i < head.size(); ++i) groups[i] = head[i];
  for (size_t i = 0; i < tail.size(); ++i) groups[8 - tail.size() + i] = tail[i];
  return groups;
}

// RFC 3986 section 5.2.4, on a path without query or fragment.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  bool trailing_slash = false;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string_view seg = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    bool last = slash == std::string_view::npos;
    if (seg == ".") {
      trailing_slash = last;
    } else if (seg == "..") {
      if (out.size() > 1) out.pop_back();
      trailing_slash = last;
    } else {
      out.push_back(seg);
      trailing_slash = false;
    }
    if (last) break;
    pos = slash + 1;
  }
  std::string result;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result.push_back('/');
    result.append(out[i]);
  }
  if (trailing_slash) result.push_back('/');
  if (result.empty() || result[0] != '/') result.insert(result.begin(), '/');
  return result;
}

std::string origin_text(const HttpUrl& url) {
  std::string out = url.secure ? "https://" : "http://";
  out += url.host;
  if (url.port != (url.secure ? 443 : 80)) out += ":" + std::to_string(url.port);
  return out;
}

}  // namespace

std::optional<HttpUrl> parse_http_url(std::string_view url) {
  HttpUrl out;
  std::string_view rest;
  if (url.size() > 7 && starts_with(url, "https://")) {
    out.secure = true;
    rest = url.substr(8);
  } else if (url.size() >= 7 && starts_with(url, "http://")) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  // The authority ends where the path, the query or the fragment begins.
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (end == std::string_view::npos)
    out.path = "/";
  else if (rest[end] == '/')
    out.path = std::string(rest.substr(end));
  else
    out.path = "/" + std::string(rest.substr(end));

  std::string_view host, port_text;
  bool has_port = false;
  if (starts_with(authority, "[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos || !parse_ipv6(authority.substr(1, close - 1))) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      has_port = true;
      port_text = after.substr(1);
    }
  } else {
    size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(colon + 1);
    }
  }
  if (host.empty()) return std::nullopt;
  // A plain host is one name: a ":" there would write back as a port, a
  // bracket would make it half an IPv6 address, and white space or a control
  // byte would end the request line early.
  if (host.front() != '[')
    for (char c : host)
      if (c == ':' || c == '[' || c == ']' || static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
        return std::nullopt;
  out.host = std::string(host);
  if (has_port) {
    auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    out.port = *port;
  } else {
    out.port = out.secure ? 443 : 80;
  }
  return out;
}

std::string http_url_text(const HttpUrl& url) { return origin_text(url) + url.path; }

uint32_t proxy_access_for_host(std::string_view host) {
  if (ascii_iequals(host, "localhost")) return kAccessNoProxy;
  if (host.ends_with(".ts.net")) return kAccessNoProxy;
  std::string_view bare = host;
  while (!bare.empty() && (bare.front() == '[' || bare.front() == ']')) bare.remove_prefix(1);
  while (!bare.empty() && (bare.back() == '[' || bare.back() == ']')) bare.remove_suffix(1);
  if (auto v4 = parse_ipv4(bare)) {
    const auto& a = *v4;
    bool private_range = a[0] == 10 || a[0] == 127 || (a[0] == 100 && a[1] >= 64 && a[1] <= 127) ||
                         (a[0] == 169 && a[1] == 254) || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) ||
                         (a[0] == 192 && a[1] == 168);
    return private_range ? kAccessNoProxy : kAccessAutomaticProxy;
  }
  if (auto v6 = parse_ipv6(bare)) {
    constexpr std::array<uint16_t, 8> loopback{0, 0, 0, 0, 0, 0, 0, 1};
    return *v6 == loopback ? kAccessNoProxy : kAccessAutomaticProxy;
  }
  return kAccessAutomaticProxy;
}

bool is_loopback_url(std::string_view url) {
  const std::optional<HttpUrl> parsed = parse_http_url(url);
  if (!parsed) return false;
  const std::string_view host = parsed->host;
  if (ascii_iequals(host, "localhost")) return true;
  if (auto v4 = parse_ipv4(host)) return (*v4)[0] == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    constexpr std::array<uint16_t, 8> loopback{0, 0, 0, 0, 0, 0, 0, 1};
    const auto v6 = parse_ipv6(host.substr(1, host.size() - 2));
    return v6 && *v6 == loopback;
  }
  return false;
}

bool may_carry_secret(std::string_view url) {
  const std::optional<HttpUrl> parsed = parse_http_url(url);
  return parsed && (parsed->secure || is_loopback_url(url));
}

bool loopback_switch_acts(std::string_view url, std::string_view refusal,
                          const std::function<void(std::string_view)>& log) {
  if (is_loopback_url(url)) return true;
  static std::mutex mutex;
  static std::set<std::string, std::less<>> told;
  bool first;
  {
    std::lock_guard lock(mutex);
    first = told.emplace(refusal).second;
  }
  if (first && log) log(refusal);
  return false;
}

std::optional<std::string> resolve_location(const HttpUrl& base, std::string_view location) {
  if (location.empty()) return std::nullopt;
  // An absolute URL: any scheme other than http and https is refused.
  size_t colon = location.find(':');
  size_t delim = location.find_first_of("/?#");
  if (colon != std::string_view::npos && (delim == std::string_view::npos || colon < delim)) {
    std::string text(location);
    for (size_t i = 0; i < colon; ++i) text[i] = ascii_lower(text[i]);
    if (!parse_http_url(text)) return std::nullopt;
    return text;
  }
  if (starts_with(location, "//")) {
    std::string text = std::string(base.secure ? "https:" : "http:") + std::string(location);
    if (!parse_http_url(text)) return std::nullopt;
    return text;
  }
  std::string_view base_path = base.path;
  size_t base_end = base_path.find_first_of("?#");
  std::string_view base_only = base_path.substr(0, base_end);
  std::string target;
  if (location[0] == '#') {
    target = std::string(base_path.substr(0, base_path.find('#'))) + std::string(location);
    return origin_text(base) + target;
  }
  if (location[0] == '?') return origin_text(base) + std::string(base_only) + std::string(location);
  size_t ref_end = location.find_first_of("?#");
  std::string_view ref_path = location.substr(0, ref_end);
  std::string_view ref_rest = ref_end == std::string_view::npos ? std::string_view() : location.substr(ref_end);
  std::string merged;
  if (ref_path[0] == '/') {
    merged = std::string(ref_path);
  } else {
    merged = std::string(base_only.substr(0, base_only.rfind('/') + 1)) + std::string(ref_path);
  }
  return origin_text(base) + remove_dot_segments(merged) + std::string(ref_rest);
}

bool same_origin(const HttpUrl& a, const HttpUrl& b) {
  return a.secure == b.secure && a.port == b.port && ascii_iequals(a.host, b.host);
}

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The length of the scheme that opens the text ("zoommtg" of "zoommtg:join"):
// a letter, then letters, digits, "+", "-" or ".", then ":". A single letter
// is a drive ("C:"), not a scheme; 0 when there is none.
size_t scheme_length(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return 0;
  size_t i = 1;
  while (i < text.size() && is_scheme_char(text[i])) ++i;
  return i >= 2 && i < text.size() && text[i] == ':' ? i : 0;
}

// The schemes a browser reads a host after however the slashes are written:
// "https:host", "https:/host" and "https:\\host" are "https://host", and a
// "\" ends the host as a "/" does.
bool is_web_scheme(std::string_view scheme) {
  for (std::string_view web : {"http", "https", "ws", "wss", "ftp"})
    if (ascii_iequals(scheme, web)) return true;
  return false;
}

// Whether the text reads as a host, with or without a port, as a browser
// takes one: a bracketed address or a name with no ":", space or control
// byte, then nothing or ":" and a port number. What stands before a raw "/",
// "?" or "#" in a password ("user:pa" of "user:pa/ss@host") does not.
bool reads_as_host_and_port(std::string_view text) {
  size_t colon = 0;
  if (starts_with(text, "[")) {
    colon = text.find(']');
    if (colon == std::string_view::npos) return false;
    ++colon;
    if (colon == text.size()) return true;
    if (text[colon] != ':') return false;
  } else {
    for (char c : text)
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '[' || c == ']' || c == '<' || c == '>' ||
          c == '^' || c == '|' || c == '\\')
        return false;
    colon = text.find(':');
    if (colon == std::string_view::npos) return true;
  }
  const std::string_view port = text.substr(colon + 1);
  return port.empty() || (port[0] != '+' && parse_port(port));
}

// Where the host of an authority starting at `start` stands, past any user
// part: [host, host_end) is the host and port; what follows is the path,
// query, fragment or parameters.
struct HostSpan {
  size_t host, host_end;
  bool user_part;
};

HostSpan find_host(std::string_view address, size_t start, bool backslash_ends) {
  const std::string_view delimiters = backslash_ends ? "/?#\\" : "/?#";
  auto run_end = [&](size_t from) { return std::min(address.find_first_of(delimiters, from), address.size()); };
  size_t end = run_end(start);
  size_t at = address.substr(start, end - start).rfind('@');
  if (at != std::string_view::npos) {
    at += start;
  } else {
    // Parameters after the port ("127.0.0.1:8765;token=…") are no part of it.
    const std::string_view authority = address.substr(start, std::min(address.find(';', start), end) - start);
    const size_t later = address.find('@', end);
    if (!reads_as_host_and_port(authority) && later != std::string_view::npos) {
      // No host stands there: a password held a raw "/", "?" or "#", and the
      // user part runs on to the last "@" before the host that follows.
      end = run_end(later);
      at = address.substr(0, end).rfind('@');
    }
  }
  const size_t host = at == std::string_view::npos ? start : at + 1;
  return {host, std::min(address.find(';', host), end), at != std::string_view::npos};
}

// An address with an authority that begins at `start`: what comes before it,
// the host and port, and "/…" for anything after them.
std::string loggable_authority(std::string_view address, size_t start, bool backslash_ends) {
  const HostSpan span = find_host(address, start, backslash_ends);
  const std::string_view tail = address.substr(span.host_end);
  std::string out;
  out.reserve(start + span.host_end - span.host + 4);
  out.append(address.substr(0, start)).append(address.substr(span.host, span.host_end - span.host));
  if (!tail.empty()) out.append(tail == "/" ? "/" : "/…");
  return out;
}

// The length of the mark at `i` that ends what a link without an authority
// opens: "?", "#" or ";", or one of them percent-encoded, once or more
// ("%3F", "%253F"); 0 at any other byte.
size_t link_cut_length(std::string_view text, size_t i) {
  if (text[i] == '?' || text[i] == '#' || text[i] == ';') return 1;
  if (text[i] != '%') return 0;
  size_t j = i + 1;
  while (text.substr(j, 2) == "25") j += 2;
  const std::string_view code = text.substr(j, 2);
  if (ascii_iequals(code, "3F") || code == "23" || ascii_iequals(code, "3B")) return j + 2 - i;
  return 0;
}

bool is_unreserved(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// A link with no authority after its scheme's colon at `body`: as it stands
// up to its query, fragment or parameters, even encoded ones. A path
// ("msteams:/l/meetup-join/19:meeting_…@thread.v2/0") keeps only its leading
// plain words: a segment holding any other byte names the meeting or chat
// itself; a file's path ("file:/C:/…") stays whole. A user part with a
// password ("sip:ana:pw@host") goes, while a mail address
// ("mailto:ana@example.org") is what the link opens and stays.
std::string loggable_link(std::string_view address, size_t body, bool file) {
  const bool words_only = !file && address.substr(body, 1) == "/";
  size_t segment = body, cut = address.size(), mark = 0;
  for (size_t i = body; i < address.size(); ++i) {
    if ((mark = link_cut_length(address, i))) {
      cut = i;
      break;
    }
    if (address[i] == '/')
      segment = i + 1;
    else if (words_only && !is_unreserved(address[i]))
      return std::string(address.substr(0, segment)).append("…");
  }
  const std::string_view opens = address.substr(0, cut);
  std::string out;
  out.reserve(cut + mark + 3);
  const size_t at = opens.rfind('@');
  // A file's path has no user part: its drive's ":" and an "@" in a folder's
  // name are the path itself.
  if (!file && at != std::string_view::npos && at > body &&
      opens.substr(body, at - body).find(':') != std::string_view::npos)
    out.append(opens.substr(0, body)).append(opens.substr(at + 1));
  else
    out.append(opens);
  if (cut < address.size()) out.append(address.substr(cut, mark)).append("…");
  return out;
}

// A file's address whose authority begins at `start` ("file:///C:/Users/…",
// "file://server/share/…"): its host, without a user part, and its path
// whole up to its query, fragment or parameters, even encoded ones.
std::string loggable_file(std::string_view address, size_t start) {
  const HostSpan span = find_host(address, start, false);
  std::string out(address.substr(0, start));
  out.append(address.substr(span.host, span.host_end - span.host));
  const std::string_view path = address.substr(span.host_end);
  for (size_t i = 0; i < path.size(); ++i)
    if (const size_t mark = link_cut_length(path, i)) return out.append(path.substr(0, i + mark)).append("…");
  return out.append(path);
}

}  // namespace

std::string loggable_address(std::string_view address) {
  // A browser reads an address past the spaces and control bytes before it.
  size_t lead = 0;
  while (lead < address.size() && static_cast<unsigned char>(address[lead]) <= 0x20) ++lead;
  const std::string_view text = address.substr(lead);
  if (const size_t scheme = scheme_length(text)) {
    const size_t body = lead + scheme + 1;
    if (is_web_scheme(text.substr(0, scheme))) {
      const size_t host = address.find_first_not_of("/\\", body);
      return loggable_authority(address, host == std::string_view::npos ? address.size() : host, true);
    }
    const bool file = ascii_iequals(text.substr(0, scheme), "file");
    if (address.substr(body, 2) == "//")
      return file ? loggable_file(address, body + 2) : loggable_authority(address, body + 2, false);
    // A link with no authority ("zoommtg:join?confno=…&pwd=…", "mailto:…")
    // keeps what it opens and loses what it carries.
    return loggable_link(address, body, file);
  }
  // Two slashes open a host the way a page's link or a share's path names it
  // ("//host/x", "\\server\share\x"): a path to a file stays whole, but a
  // user part there ("//user:pw@host") makes it an address.
  if (text.size() > 2 && (text[0] == '/' || text[0] == '\\') && (text[1] == '/' || text[1] == '\\')) {
    const HostSpan span = find_host(address, lead + 2, true);
    // A share's server name holds no ":" but may end in "@SSL" or "@443".
    const bool user_part =
        span.user_part && (text[0] == '/' || address.substr(lead, span.host - lead).find(':') != std::string_view::npos);
    return user_part ? loggable_authority(address, lead + 2, true) : std::string(address);
  }
  // A text that only holds an address further on is cut as the address.
  if (const size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    size_t name = scheme;
    while (name > 0 && is_scheme_char(address[name - 1])) --name;
    return loggable_authority(address, scheme + 3, is_web_scheme(address.substr(name, scheme - name)));
  }
  return std::string(address);
}

void form_urlencode_byte(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
      b == '_' || b == '~') {
    out.push_back(static_cast<char>(b));
  } else if (b == ' ') {
    out.push_back('+');
  } else {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
}

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) form_urlencode_byte(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace velka
