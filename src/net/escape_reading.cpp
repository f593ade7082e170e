#include "net/escape_reading.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/utf.h"

namespace velka {

namespace {

// No escape is longer: "\uD83D\uDE00", "&#x0001F600;".
constexpr size_t kLongestEscape = 12;

unsigned kind_of(char c) {
  switch (c) {
    case '%': return kPercent;
    case '\\': return kBackslash;
    case '&': return kReference;
    default: return 0;
  }
}

// The value of the `digits` hex digits at `at`, or -1.
long hex_at(std::string_view text, size_t at, size_t digits) {
  if (at + digits > text.size()) return -1;
  long value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Whether the byte may stand inside an escape of any kind: an escape that
// holds any other byte is none, so a run of other bytes ends what an escape
// at its left can reach.
bool may_be_in_escape(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || c == '\\' ||
         c == '&' || c == '#' || c == ';' || c == '"' || c == '/';
}

// One escape: how many bytes of the text it takes and the bytes it stands for.
struct Escape {
  size_t length = 0;
  std::string bytes;
};

std::optional<Escape> byte_escape(size_t length, long value) {
  if (value < 0) return std::nullopt;
  return Escape{length, std::string(1, static_cast<char>(value))};
}

// A JSON string escape ("\n", "\/", "\u00e9", a surrogate pair) or C's
// "\x2F". A lone surrogate stands for no text and is no escape.
std::optional<Escape> backslash_escape(std::string_view text, size_t at) {
  switch (text[at + 1]) {
    case '"':
    case '\\':
    case '/': return Escape{2, std::string(1, text[at + 1])};
    case 'b': return Escape{2, "\b"};
    case 'f': return Escape{2, "\f"};
    case 'n': return Escape{2, "\n"};
    case 'r': return Escape{2, "\r"};
    case 't': return Escape{2, "\t"};
    case 'x': return byte_escape(4, hex_at(text, at + 2, 2));
    case 'u': break;
    default: return std::nullopt;
  }
  const long unit = hex_at(text, at + 2, 4);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return std::nullopt;
  Escape escape{6, {}};
  char32_t cp = static_cast<char32_t>(unit);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (at + 12 > text.size() || text[at + 6] != '\\' || text[at + 7] != 'u') return std::nullopt;
    const long low = hex_at(text, at + 8, 4);
    if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    cp = static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    escape.length = 12;
  }
  append_utf8(escape.bytes, cp);
  return escape;
}

// The named references an HTML page writes for the punctuation a key holds.
struct NamedReference {
  std::string_view name;
  char byte;
};
constexpr NamedReference kNamedReferences[] = {
    {"amp", '&'},    {"AMP", '&'},    {"lt", '<'},      {"LT", '<'},      {"gt", '>'},     {"GT", '>'},
    {"quot", '"'},   {"QUOT", '"'},   {"apos", '\''},   {"sol", '/'},     {"bsol", '\\'},  {"plus", '+'},
    {"equals", '='}, {"num", '#'},    {"percnt", '%'},  {"colon", ':'},   {"semi", ';'},   {"comma", ','},
    {"period", '.'}, {"excl", '!'},   {"quest", '?'},   {"lowbar", '_'},  {"lpar", '('},   {"rpar", ')'},
    {"lsqb", '['},   {"rsqb", ']'},   {"lcub", '{'},    {"rcub", '}'},    {"ast", '*'},    {"commat", '@'},
    {"dollar", '$'}, {"verbar", '|'}, {"grave", '`'},   {"Hat", '^'},
};

// An HTML character reference, its ";" written: "&#47;", "&#x2F;" (either
// case) or a named one ("&sol;"). A reference to no character is none.
std::optional<Escape> reference_escape(std::string_view text, size_t at) {
  const size_t limit = std::min(text.size(), at + kLongestEscape);
  size_t i = at + 1;
  if (text[i] != '#') {
    for (const auto& [name, byte] : kNamedReferences) {
      const size_t semi = i + name.size();
      if (semi < limit && text.substr(i, name.size()) == name && text[semi] == ';')
        return Escape{semi + 1 - at, std::string(1, byte)};
    }
    return std::nullopt;
  }
  const bool hex = ++i < limit && (text[i] | 0x20) == 'x';
  if (hex) ++i;
  const size_t first = i;
  uint32_t value = 0;
  for (; i < limit; ++i) {
    const int digit = hex ? hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (i == first || i >= limit || text[i] != ';' || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  Escape escape{i + 1 - at, {}};
  append_utf8(escape.bytes, value);
  return escape;
}

// The escape of one of `kinds` that starts at `at`.
std::optional<Escape> escape_at(std::string_view text, size_t at, unsigned kinds) {
  if (at + 1 >= text.size() || !(kind_of(text[at]) & kinds)) return std::nullopt;
  switch (text[at]) {
    case '%': return byte_escape(3, hex_at(text, at + 1, 2));
    case '\\': return backslash_escape(text, at);
    default: return reference_escape(text, at);
  }
}

// Whether an escape's last byte may be this one: a hex digit, the letter or
// sign after a backslash, or a reference's ";".
bool may_end_escape(char c) {
  return hex_value(c) >= 0 || c == '"' || c == '\\' || c == '/' || c == 'n' || c == 'r' || c == 't' || c == ';';
}

}  // namespace

// Which of the bytes of `to` are sure, those of `from` being sure up to its own
// `sure`: an escape that takes any byte past that holds only bytes that
// may stand in an escape, so everything from before the run of those
// bytes that ends there reads the same in the whole text.
void bound_by(Reading& to, const ReadingView& from) {
  if (from.sure_to == std::string_view::npos) {
    to.sure = to.bytes.size();
    return;
  }
  size_t run = from.sure;
  while (run > 0 && may_be_in_escape(from.bytes[run - 1])) --run;
  to.sure_to = run < from.bytes.size() ? from.start(run) : from.sure_to;
  to.sure = static_cast<size_t>(std::lower_bound(to.starts.begin(), to.starts.end(), to.sure_to) - to.starts.begin());
}

// The reading decoded one level further: every escape of `kinds` in it
// decoded once, left to right, as a JSON, URL or HTML decoder would.
Reading decoded_once(const ReadingView& r, unsigned kinds, bool& changed) {
  Reading next;
  next.text_size = r.text_size;
  changed = false;
  for (size_t i = 0; i < r.bytes.size();) {
    std::optional<Escape> escape;
    if (kind_of(r.bytes[i]) & kinds) escape = escape_at(r.bytes, i, kinds);
    if (escape) {
      next.push(escape->bytes, r.start(i));
      i += escape->length;
      changed = true;
    } else {
      next.push(r.bytes[i], r.start(i));
      ++i;
    }
  }
  bound_by(next, r);
  return next;
}

// The reading decoded as far as it decodes, in one pass: each escape is
// decoded as soon as its last byte is read, and what it stands for may end
// another escape with the bytes before it ("%25" "41" gives "%41", then "A").
// Each decoding shortens what is kept, so the pass is linear however deep the
// escapes nest.
Reading decoded_fully(const ReadingView& r, unsigned kinds) {
  Reading out;
  out.text_size = r.text_size;
  for (size_t i = 0; i < r.bytes.size(); ++i) {
    out.push(r.bytes[i], r.start(i));
    for (bool decoded = true; decoded;) {
      decoded = false;
      if (!may_end_escape(out.bytes.back())) break;
      const size_t size = out.bytes.size();
      for (size_t length = 2; length <= std::min(size, kLongestEscape); ++length) {
        if (!(kind_of(out.bytes[size - length]) & kinds)) continue;
        auto escape = escape_at(out.bytes, size - length, kinds);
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
  bound_by(out, r);
  return out;
}

// The kinds of escape the text may hold, by the bytes they start with.
unsigned kinds_in(std::string_view text) {
  unsigned kinds = 0;
  for (const char c : text)
    if ((kinds |= kind_of(c)) == kEveryKind) break;
  return kinds;
}

// Whether the reading holds an escape of `kinds`: one more level would
// change it.
bool has_escape(std::string_view bytes, unsigned kinds) {
  for (size_t at = 0; at < bytes.size(); ++at)
    if ((kind_of(bytes[at]) & kinds) && escape_at(bytes, at, kinds)) return true;
  return false;
}

}  // namespace velka
