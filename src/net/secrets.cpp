// Hiding the secrets a request carried from a text that is logged or shown.
//
// A service that quotes a request back may spell a secret its own way, and a
// gateway that quotes that service's body adds a spelling of its own: JSON
// escapes, percent-encoding, base64, hex, nested any number of times. The
// text is read in several ways (as it came, decoded once, twice, … until it
// stops changing, and decoded as far as it goes), each reading keeping where
// every byte of it came from, and the spans that spell a secret in any
// reading are hidden in the text as it came. Every reading is one pass and
// their number is bounded, so the work is linear in the text.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "net/http.h"

namespace velka {

namespace {

// Readings decoded one level at a time before the rest is decoded in one go.
constexpr int kLevelReadings = 8;
// A secret this long or longer is also looked for in base64 and hex: a
// shorter one's encodings are too short not to turn up by chance.
constexpr size_t kEncodedSecretMin = 4;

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

// One escape: how many bytes of the text it takes and the bytes it stands for.
struct Escape {
  size_t length = 0;
  std::string bytes;
};

// The escape that starts at `at`: a percent-encoded byte ("%2F", either case)
// or any JSON string escape ("\n", "\/", "\u00e9", a surrogate pair). A lone
// surrogate stands for no text and is no escape.
std::optional<Escape> escape_at(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return std::nullopt;
  if (text[at] == '%') {
    if (at + 3 > text.size()) return std::nullopt;
    const int high = hex_value(text[at + 1]), low = hex_value(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    return Escape{3, std::string(1, static_cast<char>(high * 16 + low))};
  }
  if (text[at] != '\\') return std::nullopt;
  switch (text[at + 1]) {
    case '"':
    case '\\':
    case '/': return Escape{2, std::string(1, text[at + 1])};
    case 'b': return Escape{2, "\b"};
    case 'f': return Escape{2, "\f"};
    case 'n': return Escape{2, "\n"};
    case 'r': return Escape{2, "\r"};
    case 't': return Escape{2, "\t"};
    case 'u': break;
    default: return std::nullopt;
  }
  const long unit = hex4_at(text, at + 2);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return std::nullopt;
  Escape escape{6, {}};
  char32_t cp = static_cast<char32_t>(unit);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (at + 12 > text.size() || text[at + 6] != '\\' || text[at + 7] != 'u') return std::nullopt;
    const long low = hex4_at(text, at + 8);
    if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    cp = static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    escape.length = 12;
  }
  append_utf8(escape.bytes, cp);
  return escape;
}

// One way of reading the text: its bytes, and for each the offset in the
// text where the spelling it came from starts. Spellings follow each other
// without gaps, so each one ends where the next begins; the bytes one escape
// stands for share its start.
struct Reading {
  std::string bytes;
  std::vector<uint32_t> starts;  // empty: the text as it came
  size_t text_size = 0;

  size_t start(size_t i) const { return starts.empty() ? i : starts[i]; }
  // Where the spelling of the bytes before `to` ends in the text.
  size_t end(size_t to) const {
    if (starts.empty()) return to;
    for (size_t i = to; i < starts.size(); ++i)
      if (starts[i] != starts[to - 1]) return starts[i];
    return text_size;
  }
  void push(char byte, size_t from) {
    bytes.push_back(byte);
    starts.push_back(static_cast<uint32_t>(from));
  }
  void push(std::string_view decoded, size_t from) {
    for (const char byte : decoded) push(byte, from);
  }
};

// The reading decoded one level further: every escape in it decoded once,
// left to right, as a JSON or URL decoder would. Nothing when it holds none.
std::optional<Reading> decoded_once(const Reading& r) {
  Reading next;
  next.text_size = r.text_size;
  bool changed = false;
  for (size_t i = 0; i < r.bytes.size();) {
    std::optional<Escape> escape;
    if (r.bytes[i] == '%' || r.bytes[i] == '\\') escape = escape_at(r.bytes, i);
    if (escape) {
      next.push(escape->bytes, r.start(i));
      i += escape->length;
      changed = true;
    } else {
      next.push(r.bytes[i], r.start(i));
      ++i;
    }
  }
  if (!changed) return std::nullopt;
  return next;
}

// Whether an escape's last byte may be this one: a hex digit, or the letter
// or sign after a backslash.
bool may_end_escape(char c) {
  return hex_value(c) >= 0 || c == '"' || c == '\\' || c == '/' || c == 'n' || c == 'r' || c == 't';
}

// The reading decoded as far as it decodes, in one pass: each escape is
// decoded as soon as its last byte is read, and what it stands for may end
// another escape with the bytes before it ("%25" "41" gives "%41", then "A").
// Each decoding shortens what is kept, so the pass is linear however deep the
// escapes nest.
Reading decoded_fully(const Reading& r) {
  Reading out;
  out.text_size = r.text_size;
  for (size_t i = 0; i < r.bytes.size(); ++i) {
    out.push(r.bytes[i], r.start(i));
    for (bool decoded = true; decoded;) {
      decoded = false;
      if (!may_end_escape(out.bytes.back())) break;
      for (const size_t length : {size_t{2}, size_t{3}, size_t{6}, size_t{12}}) {
        const size_t size = out.bytes.size();
        if (size < length) break;
        auto escape = escape_at(out.bytes, size - length);
        if (!escape || escape->length != length) continue;
        const uint32_t from = out.starts[size - length];
        out.bytes.resize(size - length);
        out.starts.resize(size - length);
        out.push(escape->bytes, from);
        decoded = true;
        break;
      }
    }
  }
  return out;
}

// Every reading of `text` in turn: as it came, decoded level by level while
// it changes (up to kLevelReadings levels), then decoded as far as it goes.
template <typename Visit>
void each_reading(std::string_view text, const Visit& visit) {
  Reading r{std::string(text), {}, text.size()};
  visit(r);
  for (int level = 0; level < kLevelReadings; ++level) {
    auto next = decoded_once(r);
    if (!next) return;
    r = std::move(*next);
    visit(r);
  }
  Reading full = decoded_fully(r);
  if (full.bytes != r.bytes) visit(full);
}

// A space may stand as "+" (a form's encoding, which JSON never uses for
// anything else a secret needs): both are compared as a space.
unsigned char folded(char c) { return static_cast<unsigned char>(c == '+' ? ' ' : c); }

std::string base64_of(std::string_view bytes, bool url) {
  const char* alphabet = url ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    for (count += 8; count >= 6; count -= 6) out.push_back(alphabet[(bits >> (count - 6)) & 63]);
  }
  if (count > 0) out.push_back(alphabet[(bits << (6 - count)) & 63]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

std::string hex_of(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

// Every spelling of the secrets that a reading may hold: each as it is and as
// it reads decoded, and, for one long enough, its base64 and base64url (with
// and without padding) and its hex in either case. Folded as compared.
std::vector<std::string> spellings_of(const std::vector<std::string>& secrets) {
  std::vector<std::string> spellings;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    each_reading(secret, [&](const Reading& r) { spellings.push_back(r.bytes); });
    if (secret.size() < kEncodedSecretMin) continue;
    for (const bool url : {false, true}) {
      std::string base64 = base64_of(secret, url);
      spellings.push_back(base64);
      while (base64.back() == '=') base64.pop_back();
      spellings.push_back(std::move(base64));
    }
    spellings.push_back(hex_of(secret, false));
    spellings.push_back(hex_of(secret, true));
  }
  for (std::string& s : spellings)
    for (char& c : s) c = static_cast<char>(folded(c));
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  return spellings;
}

// Finds every spelling in a reading in one pass (an Aho–Corasick automaton):
// at each byte, the longest spelling that ends there.
class SpellingFinder {
 public:
  explicit SpellingFinder(const std::vector<std::string>& spellings) {
    nodes_.emplace_back();
    for (const std::string& s : spellings) {
      uint32_t node = 0;
      for (const char c : s) {
        const unsigned char byte = static_cast<unsigned char>(c);
        uint32_t next = child(node, byte);
        if (next == kNone) {
          next = static_cast<uint32_t>(nodes_.size());
          nodes_[node].next.emplace_back(byte, next);
          nodes_.emplace_back();
          nodes_.back().depth = nodes_[node].depth + 1;
        }
        node = next;
      }
      nodes_[node].longest = nodes_[node].depth;
    }
    for (const auto& [byte, next] : nodes_[0].next) root_[byte] = next;
    // Breadth first, so that each node's fallback is known before its
    // children's.
    std::vector<uint32_t> queue;
    for (const auto& [byte, next] : nodes_[0].next) queue.push_back(next);
    for (size_t q = 0; q < queue.size(); ++q) {
      const uint32_t node = queue[q];
      if (nodes_[node].longest == 0) nodes_[node].longest = nodes_[nodes_[node].fallback].longest;
      for (const auto& [byte, next] : nodes_[node].next) {
        nodes_[next].fallback = step(nodes_[node].fallback, byte);
        queue.push_back(next);
      }
    }
  }

  // Calls found(first, last) for each byte `last` where a spelling that
  // starts at `first` ends, the longest one there.
  template <typename Found>
  void find(std::string_view bytes, const Found& found) const {
    uint32_t node = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      node = step(node, folded(bytes[i]));
      if (const uint32_t length = nodes_[node].longest) found(i + 1 - length, i);
    }
  }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  struct Node {
    std::vector<std::pair<unsigned char, uint32_t>> next;
    uint32_t fallback = 0;  // the longest proper suffix that is in the tree
    uint32_t depth = 0;
    uint32_t longest = 0;  // the longest spelling that is a suffix of this node
  };

  uint32_t child(uint32_t node, unsigned char byte) const {
    for (const auto& [b, next] : nodes_[node].next)
      if (b == byte) return next;
    return kNone;
  }
  uint32_t step(uint32_t node, unsigned char byte) const {
    for (; node != 0; node = nodes_[node].fallback)
      if (const uint32_t next = child(node, byte); next != kNone) return next;
    return root_[byte];
  }

  std::vector<Node> nodes_;
  uint32_t root_[256] = {};  // the root's children by byte, 0 where none
};

// The bytes a standard base64 text (padding optional) stands for; nothing
// when it is not one.
std::optional<std::string> base64_decoded(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else
      return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if (count >= 6) return std::nullopt;  // a lone sixth of a byte
  return out;
}

bool is_basic_scheme(std::string_view word) {
  if (word.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if ((word[i] | 0x20) != "basic"[i]) return false;
  return true;
}

}  // namespace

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
      if (is_basic_scheme(v.substr(0, space)))
        if (auto pair = base64_decoded(credentials)) {
          secrets.push_back(*pair);
          if (const size_t colon = pair->find(':'); colon != std::string::npos)
            secrets.push_back(pair->substr(colon + 1));
        }
    }
  }
  return secrets;
}

std::string without_secrets(std::string_view text, std::vector<std::string> secrets) {
  std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
  if (secrets.empty() || text.empty()) return std::string(text);
  // The readings keep 32-bit offsets; no text the program shows comes near.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return std::string(kHiddenSecret);
  const SpellingFinder finder(spellings_of(secrets));

  // The spans of the text to hide, as [start, end). Within one reading they
  // come in the order of their ends, so those that overlap are joined at
  // once; spans that merely touch stay apart, so that a secret written twice
  // running shows as hidden twice.
  std::vector<std::pair<size_t, size_t>> spans;
  each_reading(text, [&](const Reading& r) {
    const size_t first_span = spans.size();
    finder.find(r.bytes, [&](size_t first, size_t last) {
      size_t start = r.start(first), end = r.end(last + 1);
      while (spans.size() > first_span && spans.back().second > start) {
        start = std::min(start, spans.back().first);
        end = std::max(end, spans.back().second);
        spans.pop_back();
      }
      spans.emplace_back(start, end);
    });
  });
  std::sort(spans.begin(), spans.end());

  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t i = 0; i < spans.size();) {
    const size_t start = spans[i].first;
    size_t end = spans[i].second;
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(text.substr(at, start - at));
    out += kHiddenSecret;
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace velka
