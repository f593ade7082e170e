#pragma once
// Request URLs: parsing, the proxy choice for a host, redirect targets and the
// form encoding of query texts. Portable, so the interface thread and the
// native tests use the same rules as the requests themselves.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

struct HttpUrl {
  std::string host;  // as written; an IPv6 literal keeps its brackets; never empty
  std::string path;  // the object name of the request line: "/" and what follows the host
  uint16_t port = 80;
  bool secure = false;

  friend bool operator==(const HttpUrl&, const HttpUrl&) = default;
};

// "http://" or "https://" (lower case only), a host (a name, an IPv4 address
// or a bracketed IPv6 address; outside brackets no ":", "[", "]", space or
// control byte, and inside them only an IPv6 address), an optional ":port",
// then the path, query and fragment as they stand. Anything else gives
// nothing.
std::optional<HttpUrl> parse_http_url(std::string_view url);

// The URL text of a parsed URL, with the port only when it is not the default.
std::string http_url_text(const HttpUrl& url);

// True when the URL parses and its host is this machine's loopback:
// "localhost" (any case), an IPv4 address in 127.0.0.0/8 or [::1]. Test
// switches that point the program at local fakes act only then, so none
// can send a user's program elsewhere.
bool is_loopback_url(std::string_view url);

// Where a request that carries a secret (an API key, a bearer token) may go:
// any https URL, and in the clear only to this machine (is_loopback_url).
// Every key and token the program sends is asked of this one rule.
bool may_carry_secret(std::string_view url);
// A test switch that may act only while `url` is a loopback URL: whether it
// may. A switch ignored is logged with `refusal` once per process.
bool loopback_switch_acts(std::string_view url, std::string_view refusal,
                          const std::function<void(std::string_view)>& log);

// WinHTTP's access types, as numbers so that portable code can choose them.
inline constexpr uint32_t kAccessNoProxy = 1;         // WINHTTP_ACCESS_TYPE_NO_PROXY
inline constexpr uint32_t kAccessAutomaticProxy = 4;  // WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY

// Local, private-range and mesh-network hosts go direct; everything else
// through the system's automatic proxy. Only the route: going direct is no
// leave to send a secret in the clear (see may_carry_secret).
uint32_t proxy_access_for_host(std::string_view host);

// The absolute URL that a "Location" value names, taken relative to the URL
// that answered; nothing when it is not an http or https URL.
std::optional<std::string> resolve_location(const HttpUrl& base, std::string_view location);

// Same scheme, host (ASCII case-insensitive) and port.
bool same_origin(const HttpUrl& a, const HttpUrl& b);

// An address as a log line names it. One with an authority
// ("scheme://host[:port]…"): its scheme, host and port, and "/…" in place of
// any path, query, fragment or ";" parameters, since those and the user part
// before an "@" may carry a token; a lone "/" after the host stays. The host
// is the one a browser reads: after any slashes of either kind or none for
// http, https, ws, wss and ftp ("https:user:pw@host"), ended by a "\" there
// too, past the last "@" of the authority, and past a user part whose
// password held a raw "/", "?" or "#" ("https://user:p/w@host"). One without
// an authority ("zoommtg:join?…", "mailto:…", "msteams:/l/…"): as it stands
// up to its query, fragment or parameters, raw or percent-encoded, each cut
// to "?…", "%3F…" and the like, without a "user:password@" part; a path
// keeps its leading plain words ("msteams:/l/meetup-join/…"), as the
// segments after name the meeting or chat, and a file's path ("file:/C:/…")
// stays whole. A file's address with an authority ("file:///C:/Users/…",
// "file://server/share/…") keeps its host, without a user part, and its
// path whole up to its query, fragment or parameters, cut the same way.
// A text that opens with no scheme (a file's path, "C:\…",
// "\\server\share\…") is no address and stays whole, but
// "//user:pw@host", as a page's link, is cut as an address.
std::string loggable_address(std::string_view address);

// Query-string form encoding of the text's UTF-8 bytes: letters, digits and
// "-._~" stay, a space becomes "+", every other byte "%XX" (upper case).
std::string form_urlencode(std::string_view text);
void form_urlencode_byte(std::string& out, unsigned char byte);

}  // namespace velka
