// Hiding the secrets a request carried from a text that is logged or shown.
//
// A service that quotes a request back may spell a secret its own way, and a
// gateway that quotes that service's body adds a spelling of its own: JSON
// and C escapes, percent-encoding, HTML character references, base64, hex,
// nested any number of times. The text is read in several ways (as it came,
// decoded once, twice, … until it stops changing, and decoded as far as it
// goes), each reading keeping where every byte of it came from, and the
// spans that spell a secret in any reading are hidden in the text as it
// came. Every reading is one pass and their number is bounded, so the work
// is linear in the text.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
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
// The finders kept built: a few services' keys, each in the few header sets
// its requests carry.
constexpr size_t kKeptFinders = 8;
// No escape is longer: "\uD83D\uDE00", "&#x0001F600;".
constexpr size_t kLongestEscape = 12;

// The kinds of escape a reading decodes, by the byte each starts with.
enum EscapeKind : unsigned {
  kPercent = 1,    // "%2F"
  kBackslash = 2,  // JSON's "\/", "\u002F", and C's "\x2F"
  kReference = 4,  // HTML's "&#47;", "&#x2F;", "&sol;"
  kEveryKind = 7,
};

unsigned kind_of(char c) {
  switch (c) {
    case '%': return kPercent;
    case '\\': return kBackslash;
    case '&': return kReference;
    default: return 0;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

// One way of reading the text: its bytes, and for each the offset in the
// text where the spelling it came from starts. Spellings follow each other
// without gaps, so each one ends where the next begins; the bytes one escape
// stands for share its start.
//
// A reading of the head of a longer text is sure only of its first `sure`
// bytes: a byte an escape at the cut may still take, or that stands for
// such an escape, may read otherwise in the whole text. `sure_to` is the
// offset in the text where the rest begins, or npos for a whole text.
struct ReadingView {
  std::string_view bytes;
  const uint32_t* starts = nullptr;  // none: the text as it came
  size_t text_size = 0;
  size_t sure = 0;
  size_t sure_to = std::string_view::npos;

  size_t start(size_t i) const { return starts ? starts[i] : i; }
  // Where the spelling of the bytes before `to` ends in the text.
  size_t end(size_t to) const {
    if (!starts) return to;
    for (size_t i = to; i < bytes.size(); ++i)
      if (starts[i] != starts[to - 1]) return starts[i];
    return text_size;
  }
};

struct Reading {
  std::string bytes;
  std::vector<uint32_t> starts;
  size_t text_size = 0;
  size_t sure = 0;
  size_t sure_to = std::string_view::npos;

  ReadingView view() const { return {bytes, starts.data(), text_size, sure, sure_to}; }
  void push(char byte, size_t from) {
    bytes.push_back(byte);
    starts.push_back(static_cast<uint32_t>(from));
  }
  void push(std::string_view decoded, size_t from) {
    for (const char byte : decoded) push(byte, from);
  }
  // Which of its bytes are sure, those of `from` being sure up to its own
  // `sure`: an escape that takes any byte past that holds only bytes that
  // may stand in an escape, so everything from before the run of those
  // bytes that ends there reads the same in the whole text.
  void bound_by(const ReadingView& from) {
    if (from.sure_to == std::string_view::npos) {
      sure = bytes.size();
      return;
    }
    size_t run = from.sure;
    while (run > 0 && may_be_in_escape(from.bytes[run - 1])) --run;
    sure_to = run < from.bytes.size() ? from.start(run) : from.sure_to;
    sure = static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), sure_to) - starts.begin());
  }
};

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
  next.bound_by(r);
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
  out.bound_by(r);
  return out;
}

// The kinds of escape the text may hold, by the bytes they start with.
unsigned kinds_in(std::string_view text) {
  unsigned kinds = 0;
  for (size_t at = text.find_first_of("%\\&"); at != std::string_view::npos; at = text.find_first_of("%\\&", at + 1))
    if ((kinds |= kind_of(text[at])) == kEveryKind) break;
  return kinds;
}

// ---- Dumps: encodings whose groups stand apart by white space.
//
// A gateway wraps base64 at 76 columns (as MIME does), a debugging proxy
// prints bytes as a hex dump: an offset, the bytes as hex in groups, and the
// same bytes as text beside them ("00000000  73 6b 2d 67 ...  |sk-g...|").
// Read as it came, no group holds a spelling of a secret whole, so such a
// text is read twice more: with its groups joined (the white space between
// them and a dump's offsets and text left out) and, for a dump, its text
// column alone, line after line.

// No dump line is longer (32 bytes a line, each as hex and as text, with
// room to spare).
constexpr size_t kDumpLineMax = 256;
// Hex digits in one group of a dump (xxd prints up to eight bytes a group).
constexpr size_t kGroupMax = 16;
// A line that ends in base64 or hex of this length or longer is wrapped, if
// the next line goes on with such characters.
constexpr size_t kWrappedLineMin = 16;

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool is_gap_byte(char c) { return is_space_byte(c) || c == '\n'; }
bool is_base64_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/' ||
         c == '=' || c == '-' || c == '_';
}
bool all_hex(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return hex_value(c) >= 0; });
}
// The bytes of one group of a dump: an even number of hex digits.
bool is_group(std::string_view t) { return !t.empty() && t.size() % 2 == 0 && t.size() <= kGroupMax && all_hex(t); }
// A dump line's offset: hex digits, a ":" after them or not.
bool is_offset(std::string_view t) {
  if (t.ends_with(':')) t.remove_suffix(1);
  return t.size() >= 4 && t.size() <= kGroupMax && all_hex(t);
}

struct Token {
  size_t begin = 0, end = 0;
};

// One line of a reading, its line break not counted, as a dump reads it.
struct LineShape {
  size_t begin = 0, end = 0;
  std::vector<Token> tokens;
  // A dump line: an offset, then `groups` groups from token 1, and the text
  // column [column_begin, column_end) when one stands beside them.
  bool dump = false;
  size_t groups = 0;
  size_t column_begin = 0, column_end = 0;

  bool has_column() const { return column_end > column_begin; }
};

void shape_line(std::string_view bytes, size_t begin, size_t end, LineShape& line) {
  line.begin = begin;
  line.end = end;
  line.tokens.clear();
  line.dump = false;
  line.groups = 0;
  line.column_begin = line.column_end = 0;
  for (size_t i = begin; i < end;) {
    if (is_space_byte(bytes[i])) {
      ++i;
      continue;
    }
    Token t{i, i};
    while (t.end < end && !is_space_byte(bytes[t.end])) ++t.end;
    line.tokens.push_back(t);
    i = t.end;
  }
  auto text = [&](const Token& t) { return bytes.substr(t.begin, t.end - t.begin); };
  const std::vector<Token>& tokens = line.tokens;
  if (end - begin >= kDumpLineMax || tokens.size() < 2 || !is_offset(text(tokens[0])) || !is_group(text(tokens[1])))
    return;
  line.dump = true;
  // Groups of one width; a narrower one ends them (xxd's last, odd bytes).
  const size_t width = text(tokens[1]).size();
  size_t groups = 0;
  while (1 + groups < tokens.size() && is_group(text(tokens[1 + groups])) &&
         text(tokens[1 + groups]).size() <= width)
    if (text(tokens[1 + groups++]).size() < width) break;
  line.groups = groups;
  // The text column holds as many characters as the groups hold bytes; a
  // column that opens with what reads as a group ("be quiet") is found by
  // taking groups back until the rest is as long as the bytes they hold.
  size_t line_end = end;
  if (line_end > begin && bytes[line_end - 1] == '\r') --line_end;
  size_t trimmed = line_end;
  while (trimmed > begin && is_space_byte(bytes[trimmed - 1])) --trimmed;
  size_t held = 0;
  for (size_t k = 0; k < groups; ++k) held += text(tokens[1 + k]).size() / 2;
  for (size_t k = groups; k > 0; --k) {
    const size_t rest = 1 + k < tokens.size() ? tokens[1 + k].begin : trimmed;
    if (rest < trimmed) {
      size_t from = rest, to = trimmed;
      const bool barred = (bytes[from] == '|' || bytes[from] == '>') && to - from >= 2 &&
                          (bytes[to - 1] == '|' || bytes[to - 1] == '<');
      if (barred ? to - from - 2 == held : to - from <= held && held <= line_end - from) {
        if (barred) ++from, --to;
        else to = from + held;
        line.groups = k;
        line.column_begin = from;
        line.column_end = to;
        return;
      }
    } else if (k == groups) {
      return;  // groups alone, no column
    }
    held -= text(tokens[k]).size() / 2;
  }
}

// Whether the line may go on in the next: a dump's does, and a line that
// ends in a run of base64 (or hex) as long as a wrapped line's or in groups.
bool ends_joinable(std::string_view bytes, const LineShape& line) {
  if (line.dump) return true;
  if (line.tokens.empty()) return false;
  const Token& last = line.tokens.back();
  const std::string_view t = bytes.substr(last.begin, last.end - last.begin);
  size_t run = 0;
  while (run < t.size() && is_base64_byte(t[t.size() - 1 - run])) ++run;
  if (run >= kWrappedLineMin) return true;
  if (line.tokens.size() < 2 || !is_group(t)) return false;
  const Token& before = line.tokens[line.tokens.size() - 2];
  const std::string_view b = bytes.substr(before.begin, before.end - before.begin);
  return is_group(b) && t.size() <= b.size();
}

// Whether the line may go on from the one before: a dump's does, and one
// that begins with base64 (or hex).
bool begins_joinable(std::string_view bytes, const LineShape& line) {
  return line.dump || (!line.tokens.empty() && is_base64_byte(bytes[line.tokens.front().begin]));
}

// Where the head of a longer text, cut after `limit` bytes of the reading,
// stops being sure of its grouped readings: past it, the bytes the whole
// text gives may differ. A last line that may yet be a dump is unsure from
// the gap before it; otherwise only white space at the cut is, and a last
// token that may yet be a group after a group, with the gap before it.
size_t grouped_sure_end(std::string_view bytes, size_t limit) {
  auto gap_before = [&](size_t i) {
    while (i > 0 && is_gap_byte(bytes[i - 1])) --i;
    return i;
  };
  const size_t line_start = bytes.substr(0, limit).rfind('\n') + 1;  // 0 when none
  LineShape last;
  shape_line(bytes, line_start, limit, last);
  const std::vector<Token>& tokens = last.tokens;
  auto text = [&](size_t k) { return bytes.substr(tokens[k].begin, tokens[k].end - tokens[k].begin); };
  auto may_be_offset = [&](std::string_view t) {
    if (t.ends_with(':')) t.remove_suffix(1);
    return t.size() <= kGroupMax && all_hex(t);
  };
  if (limit - line_start < kDumpLineMax && !tokens.empty() &&
      (tokens.size() == 1 ? may_be_offset(text(0))
                          : is_offset(text(0)) && (tokens.size() == 2 ? text(1).size() <= kGroupMax && all_hex(text(1))
                                                                      : is_group(text(1)))))
    return gap_before(line_start);
  if (limit > line_start && is_gap_byte(bytes[limit - 1])) return gap_before(limit);
  if (tokens.empty()) return gap_before(limit);
  const std::string_view cut = text(tokens.size() - 1);
  if (tokens.size() < 2 || cut.size() > kGroupMax || !all_hex(cut) || !is_group(text(tokens.size() - 2)))
    return limit;
  return gap_before(tokens.back().begin);
}

// The grouped readings of a reading: `joined` with the white space between
// groups and a dump's offsets and text columns left out, `column` a dump's
// text columns one after the other, each run of them ended by a line break.
// Each is empty when it would read as the reading itself.
struct GroupedReadings {
  std::optional<Reading> joined;
  std::optional<Reading> column;
};

// Whether a whole text may read otherwise with its groups joined: two
// groups (or an offset and a group) in a row, or a line break after a run
// of base64 as long as a wrapped line's. Most texts have neither, and are
// told so without a reading built.
bool may_read_grouped(std::string_view bytes) {
  bool after_group = false;
  // The run of base64 that ends the last word, counted only at a line break.
  size_t word_begin = 0, word_end = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (is_gap_byte(bytes[i])) {
      if (bytes[i] == '\n' && word_end - word_begin >= kWrappedLineMin) {
        size_t run = 0;
        while (run < word_end - word_begin && is_base64_byte(bytes[word_end - 1 - run])) ++run;
        if (run >= kWrappedLineMin) return true;
      }
      ++i;
      continue;
    }
    size_t end = i;
    while (end < bytes.size() && !is_gap_byte(bytes[end])) ++end;
    const std::string_view t = bytes.substr(i, end - i);
    const bool hex = hex_value(t[0]) >= 0;
    const bool group = hex && is_group(t);
    if (group && after_group) return true;
    after_group = group || (hex && is_offset(t));
    word_begin = i;
    word_end = end;
    i = end;
  }
  return false;
}

GroupedReadings grouped_readings(const ReadingView& r) {
  const bool whole = r.sure_to == std::string_view::npos;
  if (whole && !may_read_grouped(r.bytes)) return {};
  const std::string_view bytes = r.bytes.substr(0, whole ? r.bytes.size() : r.sure);
  const size_t stop = whole ? bytes.size() : grouped_sure_end(bytes, bytes.size());
  Reading joined, column;
  joined.text_size = column.text_size = r.text_size;
  bool differs = false;
  auto push = [&](Reading& to, size_t i) {
    if (i < stop) to.push(bytes[i], r.start(i));
  };
  auto text = [&](const Token& t) { return bytes.substr(t.begin, t.end - t.begin); };
  LineShape line, next;
  size_t at = 0;
  shape_line(bytes, 0, std::min(bytes.find('\n'), bytes.size()), next);
  bool joined_before = false;
  while (at < stop) {
    std::swap(line, next);
    const bool has_break = line.end < bytes.size();
    if (has_break) {
      const size_t after = line.end + 1;
      shape_line(bytes, after, std::min(bytes.find('\n', after), bytes.size()), next);
    }
    const bool joined_after = has_break && ends_joinable(bytes, line) && begins_joinable(bytes, next);
    if (line.dump) {
      differs = true;
      for (size_t k = 0; k < line.groups; ++k)
        for (size_t i = line.tokens[1 + k].begin; i < line.tokens[1 + k].end; ++i) push(joined, i);
      for (size_t i = line.column_begin; i < line.column_end; ++i) push(column, i);
      // A run of columns ends where the next line has none, and no later
      // column may go on from this one.
      if (line.has_column() && has_break && next.end <= stop && !(next.dump && next.has_column()))
        column.push('\n', r.start(line.column_end));
    } else {
      // The white space left out: at a joined line break, and between groups.
      const size_t first = line.tokens.empty() ? line.end : line.tokens.front().begin;
      const size_t last = line.tokens.empty() ? line.begin : line.tokens.back().end;
      size_t i = joined_before ? first : line.begin;
      differs |= i != line.begin;
      for (size_t k = 0; k < line.tokens.size(); ++k) {
        const Token& t = line.tokens[k];
        for (; i < t.begin; ++i) push(joined, i);
        for (; i < t.end; ++i) push(joined, i);
        if (k + 1 < line.tokens.size()) {
          const std::string_view a = text(t), b = text(line.tokens[k + 1]);
          if (is_group(a) && is_group(b) && b.size() <= a.size()) {
            i = line.tokens[k + 1].begin;
            differs = true;
          }
        }
      }
      const size_t kept_to = joined_after ? last : line.end;
      for (i = std::max(i, last); i < kept_to; ++i) push(joined, i);
    }
    if (has_break && !joined_after) push(joined, line.end);
    differs |= joined_after;
    joined_before = joined_after;
    if (!has_break) break;
    at = line.end + 1;
  }
  GroupedReadings out;
  const size_t sure_to = whole ? std::string_view::npos : stop < bytes.size() ? r.start(stop) : r.sure_to;
  for (Reading* g : {&joined, &column}) {
    g->sure = g->bytes.size();
    g->sure_to = sure_to;
  }
  // Of a head, the joined reading is read whatever it holds: its sure part
  // may be shorter than the reading's own.
  if (differs || !whole) out.joined = std::move(joined);
  if (!column.bytes.empty()) out.column = std::move(column);
  return out;
}

// Every reading of `text` in turn: as it came, then decoded level by level
// while it changes (up to kLevelReadings levels) and decoded as far as it
// goes, every kind of escape at once. A text with escapes of more than one
// kind is read so again for each kind alone, since one kind's escape may
// take the first byte of a secret another kind spells ("C:\tok%2F" is a tab
// to a JSON reader). A text with no byte an escape starts with is read only
// as it came. `whole` is false for the head of a longer text. With
// `grouped`, the text as it came and decoded as far as it goes is read with
// its groups joined too, and a dump's text column alone (see
// grouped_readings).
template <typename Visit>
void each_reading(std::string_view text, bool whole, bool grouped, const Visit& visit) {
  const ReadingView raw{text, nullptr, text.size(), text.size(), whole ? std::string_view::npos : text.size()};
  auto visit_grouped = [&](const ReadingView& r) {
    GroupedReadings g = grouped_readings(r);
    if (g.joined) visit(g.joined->view());
    if (g.column) visit(g.column->view());
  };
  visit(raw);
  if (grouped) visit_grouped(raw);
  const unsigned present = kinds_in(text);
  if (!present) return;
  std::vector<unsigned> kind_sets = {kEveryKind};
  if (present & (present - 1))
    for (const unsigned kind : {kPercent, kBackslash, kReference})
      if (present & kind) kind_sets.push_back(kind);
  for (const unsigned kinds : kind_sets) {
    std::optional<Reading> r;
    for (int level = 0; level < kLevelReadings; ++level) {
      bool changed = false;
      Reading next = decoded_once(r ? r->view() : raw, kinds, changed);
      // Of the head of a longer text, a reading that did not change is
      // read once more: in the whole text an escape at the cut may change
      // it, and its sure part is shorter.
      if (!changed && whole) break;
      r = std::move(next);
      visit(r->view());
      if (!changed) break;
    }
    if (!r) continue;
    Reading full = decoded_fully(r->view(), kinds);
    if (!whole || full.bytes != r->bytes) visit(full.view());
    if (grouped && kinds == kEveryKind) visit_grouped(full.view());
  }
}

// A space may stand as "+" (a form's encoding, which JSON never uses for
// anything else a secret needs): both are compared as a space.
unsigned char folded(char c) { return static_cast<unsigned char>(c == '+' ? ' ' : c); }

constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64_of(std::string_view bytes, const char* alphabet) {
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

// The base64 characters that hold the bytes where they stand `offset` bytes
// (0, 1 or 2) past a multiple of three in a longer base64 text: from the
// first character wholly of them to the last with a bit of them, that last
// in each form the bits of the bytes after may give it. (The first
// character's other forms would make a spelling each; it keeps at most four
// of their bits.)
void add_base64_inside(std::vector<std::string>& spellings, std::string_view bytes, size_t offset,
                       const char* alphabet) {
  const size_t first_bit = 8 * offset, end_bit = 8 * (offset + bytes.size());
  std::string spelling;
  unsigned last = 0;
  for (size_t c = (first_bit + 5) / 6; 6 * c < end_bit; ++c) {
    last = 0;
    for (size_t bit = 6 * c; bit < 6 * c + 6; ++bit) {
      const size_t k = bit - first_bit;
      last = (last << 1) | (bit < end_bit ? (static_cast<unsigned char>(bytes[k / 8]) >> (7 - k % 8)) & 1 : 0);
    }
    spelling.push_back(alphabet[last]);
  }
  const unsigned trail_free = static_cast<unsigned>((6 - end_bit % 6) % 6);
  for (unsigned trail = 0; trail < (1u << trail_free); ++trail) {
    spelling.back() = alphabet[last | trail];
    spellings.push_back(spelling);
  }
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
// and without padding, and at each place it may stand in a longer one) and
// its hex in either case. Folded as compared.
std::vector<std::string> spellings_of(const std::vector<std::string>& secrets) {
  std::vector<std::string> spellings;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    each_reading(secret, true, false, [&](const ReadingView& r) { spellings.emplace_back(r.bytes); });
    if (secret.size() < kEncodedSecretMin) continue;
    for (const char* alphabet : {kBase64, kBase64Url}) {
      std::string base64 = base64_of(secret, alphabet);
      spellings.push_back(base64);
      while (base64.back() == '=') base64.pop_back();
      spellings.push_back(std::move(base64));
      for (size_t offset = 0; offset < 3; ++offset) add_base64_inside(spellings, secret, offset, alphabet);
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

// The bytes a standard base64 text (padding optional) stands for; nothing
// when it is not one.
std::optional<std::string> base64_decoded(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const char* at = std::char_traits<char>::find(kBase64, 64, c);
    if (!at) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(at - kBase64);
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

// Finds every spelling in a reading in one pass (an Aho–Corasick automaton):
// at each byte, the longest spelling that ends there.
class SecretHider::Finder {
 public:
  explicit Finder(const std::vector<std::string>& spellings) {
    size_t bytes = 1;
    for (const std::string& s : spellings) bytes += s.size();
    nodes_.reserve(bytes);
    nodes_.emplace_back();
    for (const std::string& s : spellings) {
      uint32_t node = 0;
      for (const char c : s) {
        const unsigned char byte = static_cast<unsigned char>(c);
        uint32_t next = child(node, byte);
        if (next == kNone) {
          next = static_cast<uint32_t>(nodes_.size());
          Node added;
          added.byte = byte;
          added.depth = nodes_[node].depth + 1;
          added.sibling = nodes_[node].first_child;
          nodes_.push_back(added);
          nodes_[node].first_child = next;
        }
        node = next;
      }
      nodes_[node].longest = nodes_[node].depth;
    }
    for (uint32_t c = nodes_[0].first_child; c; c = nodes_[c].sibling) root_[nodes_[c].byte] = c;
    // Breadth first, so that each node's fallback is known before its
    // children's.
    std::vector<uint32_t> queue;
    queue.reserve(nodes_.size());
    for (uint32_t c = nodes_[0].first_child; c; c = nodes_[c].sibling) queue.push_back(c);
    for (size_t q = 0; q < queue.size(); ++q) {
      Node& n = nodes_[queue[q]];
      const Node& fallback = nodes_[n.fallback];
      if (n.longest == 0) n.longest = fallback.longest;
      n.open = n.first_child ? n.depth : fallback.open;
      for (uint32_t c = n.first_child; c; c = nodes_[c].sibling) {
        nodes_[c].fallback = step(n.fallback, nodes_[c].byte);
        queue.push_back(c);
      }
    }
  }

  // Calls found(first, last) for each byte `last` where a spelling that
  // starts at `first` ends, the longest one there. Gives how many of the
  // first `sure` bytes may begin a spelling that ends past them.
  template <typename Found>
  size_t find(std::string_view bytes, size_t sure, const Found& found) const {
    uint32_t node = 0;
    size_t open = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i == sure) open = nodes_[node].open;
      node = step(node, folded(bytes[i]));
      if (const uint32_t length = nodes_[node].longest) found(i + 1 - length, i);
    }
    return sure >= bytes.size() ? nodes_[node].open : open;
  }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // The tree's nodes, each child in a list from its parent (0 ends one: the
  // root is no one's child).
  struct Node {
    uint32_t first_child = 0;
    uint32_t sibling = 0;
    uint32_t fallback = 0;  // the longest proper suffix that is in the tree
    uint32_t depth = 0;
    uint32_t longest = 0;  // the longest spelling that is a suffix of this node
    uint32_t open = 0;     // the longest suffix of this node that a spelling may go on from
    unsigned char byte = 0;
  };

  uint32_t child(uint32_t node, unsigned char byte) const {
    for (uint32_t c = nodes_[node].first_child; c; c = nodes_[c].sibling)
      if (nodes_[c].byte == byte) return c;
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

SecretHider::SecretHider(std::vector<std::string> secrets) {
  std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
  if (secrets.empty()) return;
  // Building a finder costs ten times what hiding an error line does, and
  // every failed request asks for the one of the key it carried, which
  // changes only when a credential is read anew. So the finders of the sets
  // of secrets asked for last are kept (never freed: a hider may be built on
  // any thread up to the process's end) and shared; a set asked for anew
  // builds its own outside the lock.
  struct Built {
    std::vector<std::string> secrets;
    std::shared_ptr<const Finder> finder;
  };
  static std::mutex& mutex = *new std::mutex;
  static std::vector<Built>& built = *new std::vector<Built>;  // the most recent first
  auto take = [&]() -> bool {
    const auto it = std::find_if(built.begin(), built.end(), [&](const Built& b) { return b.secrets == secrets; });
    if (it == built.end()) return false;
    std::rotate(built.begin(), it, it + 1);
    finder_ = built.front().finder;
    return true;
  };
  {
    const std::lock_guard lock(mutex);
    if (take()) return;
  }
  auto finder = std::make_shared<const Finder>(spellings_of(secrets));
  const std::lock_guard lock(mutex);
  if (take()) return;
  built.insert(built.begin(), Built{std::move(secrets), finder});
  if (built.size() > kKeptFinders) built.pop_back();
  finder_ = std::move(finder);
}

std::string SecretHider::hide(std::string_view text, bool whole) const {
  // The spans of the text to hide, as [start, end). Within one reading they
  // come in the order of their ends, so those that overlap are joined at
  // once; spans that merely touch stay apart, so that a secret written twice
  // running shows as hidden twice.
  std::vector<std::pair<size_t, size_t>> spans;
  // Where the head of a longer text stops being sure: past it a reading may
  // differ in the whole text, or a spelling may end past the head.
  size_t sure_to = std::string_view::npos;
  each_reading(text, whole, true, [&](const ReadingView& r) {
    const size_t first_span = spans.size();
    const size_t open = finder_->find(r.bytes, r.sure, [&](size_t first, size_t last) {
      size_t start = r.start(first), end = r.end(last + 1);
      while (spans.size() > first_span && spans.back().second > start) {
        start = std::min(start, spans.back().first);
        end = std::max(end, spans.back().second);
        spans.pop_back();
      }
      spans.emplace_back(start, end);
    });
    if (r.sure_to != std::string_view::npos)
      sure_to = std::min(sure_to, open > 0 ? r.start(r.sure - open) : r.sure < r.bytes.size() ? r.start(r.sure)
                                                                                              : r.sure_to);
  });
  std::sort(spans.begin(), spans.end());

  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t i = 0; i < spans.size();) {
    const size_t start = spans[i].first;
    if (start >= sure_to) break;
    size_t end = spans[i].second;
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(text.substr(at, start - at));
    out += kHiddenSecret;
    at = end;
    // What follows a span that ends past the sure part may be hidden with it.
    if (end > sure_to) return out;
  }
  out.append(text.substr(at, std::min(text.size(), sure_to) - at));
  return out;
}

std::string SecretHider::hidden(std::string_view text) const {
  if (!finder_ || text.empty()) return std::string(text);
  // The readings keep 32-bit offsets; no text the program shows comes near.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return std::string(kHiddenSecret);
  return hide(text, true);
}

std::string SecretHider::hidden_head(std::string_view text, size_t code_points) const {
  auto head_of = [code_points](std::string_view hidden, bool whole) -> std::optional<std::string> {
    std::string head;
    size_t pos = 0, n = 0;
    // A code point is read from at most four bytes.
    for (; n < code_points && pos < hidden.size() && (whole || pos + 4 <= hidden.size()); ++n)
      append_utf8(head, next_code_point(hidden, pos));
    if (n < code_points && pos < hidden.size()) return std::nullopt;
    if (n < code_points && !whole) return std::nullopt;
    return head;
  };
  if (!finder_) return *head_of(text, true);
  // Only as much of the text is read as the head needs, a longer piece each
  // time the sure part falls short, so the work stays linear in what is read.
  for (size_t read = 4 * code_points + 256;; read *= 2) {
    if (read >= text.size() || read >= std::numeric_limits<uint32_t>::max()) return *head_of(hidden(text), true);
    if (auto head = head_of(hide(text.substr(0, read), false), false)) return *head;
  }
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
  return SecretHider(std::move(secrets)).hidden(text);
}

}  // namespace velka
