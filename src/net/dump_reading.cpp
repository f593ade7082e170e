// Encodings whose groups stand apart by white space.
//
// A gateway wraps base64 at 76 columns (as MIME does), a debugging proxy
// prints bytes as a hex dump: an offset, the bytes as hex in groups, and the
// same bytes as text beside them ("00000000  73 6b 2d 67 ...  |sk-g...|").
// Read as it came, no group holds a spelling of a secret whole, so such a
// text is read twice more: with its groups joined (the white space between
// them and a dump's offsets and text left out) and, for a dump, its text
// column alone, line after line.

#include "net/dump_reading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

namespace velka {

namespace {

// No dump line is longer (32 bytes a line, each as hex and as text, with
// room to spare).
constexpr size_t kDumpLineMax = 256;
// Hex digits in one group of a dump (xxd prints up to eight bytes a group).
constexpr size_t kGroupMax = 16;
// A line that ends in base64 or hex of this length or longer is wrapped, if
// the next line goes on with such characters.
constexpr size_t kWrappedLineMin = 16;
// A narrower run of base64 is wrapped where a line of base64 alone stands
// beside it.
constexpr size_t kNarrowLineMin = 4;
// Base64 is spaced out in groups of four characters.
constexpr size_t kBase64Group = 4;

// What each byte may be, looked up: every token of a long text is read.
enum ByteClass : uint8_t { kSpace = 1, kLineBreak = 2, kHexDigit = 4, kBase64Digit = 8 };
constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (const char c : {' ', '\t', '\r', '\v', '\f'}) classes[static_cast<unsigned char>(c)] = kSpace;
  classes['\n'] = kLineBreak;
  for (int c = 0; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9', lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (digit || lower || upper || c == '+' || c == '/' || c == '-' || c == '_') classes[c] |= kBase64Digit;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) classes[c] |= kHexDigit;
  }
  return classes;
}();
bool is_a(char c, uint8_t classes) { return kByteClasses[static_cast<unsigned char>(c)] & classes; }
bool is_space_byte(char c) { return is_a(c, kSpace); }
bool is_gap_byte(char c) { return is_a(c, kSpace | kLineBreak); }
bool is_hex_digit(char c) { return is_a(c, kHexDigit); }
bool is_base64_digit(char c) { return is_a(c, kBase64Digit); }
bool all_hex(std::string_view t) {
  return std::all_of(t.begin(), t.end(), is_hex_digit);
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
  bool empty() const { return begin == end; }
  size_t size() const { return end - begin; }
};

// The first token at or after `from` in [from, end), or an empty one at `end`.
Token next_token(std::string_view bytes, size_t from, size_t end) {
  while (from < end && is_space_byte(bytes[from])) ++from;
  Token t{from, from};
  while (t.end < end && !is_space_byte(bytes[t.end])) ++t.end;
  return t;
}

// The last token in [begin, end), or an empty one at `end`.
Token last_token(std::string_view bytes, size_t begin, size_t end) {
  size_t to = end;
  while (to > begin && is_space_byte(bytes[to - 1])) --to;
  if (to == begin) return {end, end};
  Token t{to, to};
  while (t.begin > begin && !is_space_byte(bytes[t.begin - 1])) --t.begin;
  return t;
}

// The runs of hex digits and of base64 at either end of a token: a byte that
// cannot stand in the run ends it, so a group right after a quote, an "=",
// a bracket, or before a full stop counts as one. Base64's "=" pads a run
// only at its end.
// Each counts no further than `most` (a run that long or longer counts as
// `most`), so a word is looked at only as far as a join needs.
constexpr size_t kWhole = std::numeric_limits<size_t>::max();
size_t lead_hex(std::string_view bytes, const Token& t, size_t most = kWhole) {
  size_t i = t.begin;
  while (i < t.end && i - t.begin < most && is_hex_digit(bytes[i])) ++i;
  return i - t.begin;
}
size_t trail_hex(std::string_view bytes, const Token& t, size_t most = kWhole) {
  size_t i = t.end;
  while (i > t.begin && t.end - i < most && is_hex_digit(bytes[i - 1])) --i;
  return t.end - i;
}
size_t lead_base64(std::string_view bytes, const Token& t, size_t most = kWhole) {
  size_t i = t.begin;
  while (i < t.end && i - t.begin < most && is_base64_digit(bytes[i])) ++i;
  for (int pad = 0; pad < 2 && i > t.begin && i < t.end && i - t.begin < most && bytes[i] == '='; ++pad) ++i;
  return i - t.begin;
}
size_t trail_base64(std::string_view bytes, const Token& t, size_t most = kWhole) {
  size_t i = t.end;
  for (int pad = 0; pad < 2 && i > t.begin && bytes[i - 1] == '='; ++pad) --i;
  const size_t digits_end = i;
  while (i > t.begin && t.end - i < most && is_base64_digit(bytes[i - 1])) --i;
  return i == digits_end ? 0 : t.end - i;
}
bool is_group_width(size_t n) { return n > 0 && n % 2 == 0 && n <= kGroupMax; }

// Whether the white space between two tokens of a line is left out: hex in
// groups ("746f 6b2f", a narrower first or last group), or base64 in groups
// of four ("dG9r L0VO"), each run read to its edges.
bool tokens_join(std::string_view bytes, const Token& a, const Token& b) {
  if (is_group_width(lead_hex(bytes, b, kGroupMax + 1)) && is_group_width(trail_hex(bytes, a, kGroupMax + 1)))
    return true;
  const size_t b64 = lead_base64(bytes, b, kBase64Group + 1);
  return b64 > 0 && b64 <= kBase64Group && trail_base64(bytes, a, kBase64Group) >= kBase64Group;
}

// One line of a reading, its line break not counted, as a dump reads it.
struct LineShape {
  size_t begin = 0, end = 0;
  Token first, last;  // empty when the line has none
  bool one_token = false;
  std::vector<Token> tokens;  // a dump's alone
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
  line.first = next_token(bytes, begin, end);
  line.last = last_token(bytes, begin, end);
  line.one_token = line.first.begin == line.last.begin;
  auto text = [&](const Token& t) { return bytes.substr(t.begin, t.end - t.begin); };
  // Only a line that opens with an offset and a group may be a dump: the
  // tokens of any other are never kept.
  if (end - begin >= kDumpLineMax || line.first.empty() || !is_offset(text(line.first))) return;
  const Token second = next_token(bytes, line.first.end, end);
  if (second.empty() || !is_group(text(second))) return;
  // An offset as wide as the groups after it, with no ":", is the first of
  // them: the tools print offsets of another width or with a colon.
  if (line.first.size() == second.size() && bytes[line.first.end - 1] != ':') return;
  for (Token t = line.first; !t.empty(); t = next_token(bytes, t.end, end)) line.tokens.push_back(t);
  const std::vector<Token>& tokens = line.tokens;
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
  // Words after the groups that are no text column of them: no dump line
  // (a time and a date spaced out before a message).
  line.dump = false;
  line.groups = 0;
}

// Whether the line break after `line` is left out, `next` being the line
// after it: a dump goes on in a dump or in a line that begins with base64
// or hex; any other line, when it ends in base64 as long as a wrapped
// line's, in spaced groups, or in a narrower run of base64 (wrapped at a few
// columns) that the next line goes on with.
bool break_joins(std::string_view bytes, const LineShape& line, const LineShape& next) {
  if (next.first.empty()) return false;
  const size_t lead = next.dump ? 1 : lead_base64(bytes, next.first);
  if (lead == 0) return false;
  if (line.dump) return true;
  if (line.last.empty()) return false;
  const size_t trail = trail_base64(bytes, line.last, kWrappedLineMin);
  if (trail >= kWrappedLineMin) return true;
  if (!line.one_token) {
    const Token before = last_token(bytes, line.begin, line.last.begin);
    if (tokens_join(bytes, before, line.last) &&
        (lead_hex(bytes, line.last) == line.last.size() || lead_base64(bytes, line.last) == line.last.size()))
      return true;
  }
  // Narrower: base64 on both sides, or a shorter last line after a line of
  // base64 alone.
  if (trail < kNarrowLineMin) return false;
  return lead >= kNarrowLineMin || (line.one_token && trail == line.last.size() && lead <= trail);
}

// Where the head of a longer text, cut after `limit` bytes of the reading,
// stops being sure of its grouped readings: past it, the bytes the whole
// text gives may differ. A last line that may yet be a dump is unsure from
// the gap before it, and so is one of a single run of base64 too short yet
// to go on from a line that ends in base64;
// otherwise only white space at the cut is, and a last token whose run at
// its start may yet grow into a group or a group of four after a token that
// ends in one, with the gap before it.
size_t grouped_sure_end(std::string_view bytes, size_t limit) {
  auto gap_before = [&](size_t i) {
    while (i > 0 && is_gap_byte(bytes[i - 1])) --i;
    return i;
  };
  const size_t line_start = bytes.substr(0, limit).rfind('\n') + 1;  // 0 when none
  LineShape last;
  shape_line(bytes, line_start, limit, last);
  auto text = [&](const Token& t) { return bytes.substr(t.begin, t.end - t.begin); };
  auto may_be_offset = [&](std::string_view t) {
    if (t.ends_with(':')) t.remove_suffix(1);
    return t.size() <= kGroupMax && all_hex(t);
  };
  if (last.first.empty()) return gap_before(limit);
  const Token second = next_token(bytes, last.first.end, limit);
  if (limit - line_start < kDumpLineMax &&
      (second.empty() ? may_be_offset(text(last.first))
                      : is_offset(text(last.first)) &&
                            (last.one_token || second.end == limit ? second.size() <= kGroupMax && all_hex(text(second))
                                                                   : is_group(text(second)))))
    return gap_before(line_start);
  if (is_gap_byte(bytes[limit - 1])) return gap_before(limit);
  const Token& cut = last.last;
  const bool cut_hex = lead_hex(bytes, cut) == cut.size(), cut_base64 = lead_base64(bytes, cut) == cut.size();
  if (last.one_token && cut_base64 && cut.size() < kNarrowLineMin && line_start > 0) {
    const size_t before_end = line_start - 1;
    const size_t before_start = bytes.substr(0, before_end).rfind('\n') + 1;
    const Token before = last_token(bytes, before_start, before_end);
    if (!before.empty() && trail_base64(bytes, before) >= kNarrowLineMin) return gap_before(line_start);
  }
  if (last.one_token) return limit;
  const Token before = last_token(bytes, line_start, cut.begin);
  const bool may_join = (cut_hex && cut.size() <= kGroupMax && is_group_width(trail_hex(bytes, before))) ||
                        (cut_base64 && cut.size() <= kBase64Group && trail_base64(bytes, before) >= kBase64Group);
  return may_join ? gap_before(cut.begin) : limit;
}

struct Span {
  size_t begin = 0, end = 0;
};

void add_span(std::vector<Span>& spans, size_t begin, size_t end) {
  if (begin >= end) return;
  if (!spans.empty() && spans.back().end >= begin) spans.back().end = std::max(spans.back().end, end);
  else spans.push_back({begin, end});
}

// What a reading's joined reading leaves out, in order: the white space
// inside each run of joined groups (tokens, each joined to the next, from
// one line to the next where the break is left out), and a dump's offsets,
// gaps and text columns whole. A run too short to hold the shortest
// spelling leaves nothing out; a dump always does. Nothing is kept for a
// run until it is known to count, so an ordinary text keeps nothing.
class LeftOut {
 public:
  // `cut_from`: of a head, where the white space before its sure end
  // begins; a run that reaches it may yet grow long enough, and counts.
  LeftOut(size_t shortest, size_t stop, size_t cut_from) : shortest_(shortest), stop_(stop), cut_from_(cut_from) {}

  void begin_run(size_t at, size_t bytes) {
    run_begin_ = at;
    run_bytes_ = bytes;
    joins_ = 0;
  }
  void join(size_t bytes) {
    run_bytes_ += bytes;
    ++joins_;
  }
  // The run ends at `at`; `counts` whatever its length.
  void end_run(size_t at, bool counts = false) {
    if (joins_ > 0 && (counts || run_bytes_ >= shortest_ || at >= cut_from_))
      add_span(runs_, run_begin_, std::min(at, stop_));
    joins_ = 0;
  }
  void drop_whole(size_t begin, size_t end) { add_span(wholes_, begin, std::min(end, stop_)); }

  const std::vector<Span>& runs() const { return runs_; }
  const std::vector<Span>& wholes() const { return wholes_; }

 private:
  size_t shortest_, stop_, cut_from_;
  size_t run_begin_ = 0, run_bytes_ = 0, joins_ = 0;
  std::vector<Span> runs_, wholes_;
};

}  // namespace

GroupedReadings grouped_readings(const ReadingView& r, const GroupedReach& reach) {
  const bool whole = r.sure_to == std::string_view::npos;
  const std::string_view bytes = r.bytes.substr(0, whole ? r.bytes.size() : r.sure);
  GroupedReadings out;
  if (bytes.empty()) return out;
  const size_t stop = whole ? bytes.size() : grouped_sure_end(bytes, bytes.size());
  size_t cut_from = std::string_view::npos;
  if (!whole)
    for (cut_from = stop; cut_from > 0 && is_gap_byte(bytes[cut_from - 1]);) --cut_from;
  LeftOut left_out(std::max<size_t>(reach.shortest, 1), stop, cut_from);
  Reading column;
  column.text_size = r.text_size;
  LineShape line, next;
  shape_line(bytes, 0, std::min(bytes.find('\n'), bytes.size()), next);
  // Whether the break before the line is left out, and after a dump.
  bool joined_before = false, after_dump = false;
  for (size_t at = 0; at < stop;) {
    std::swap(line, next);
    const bool has_break = line.end < bytes.size();
    if (has_break) {
      const size_t after = line.end + 1;
      shape_line(bytes, after, std::min(bytes.find('\n', after), bytes.size()), next);
    }
    const bool joined_after = has_break && break_joins(bytes, line, next);
    if (line.dump) {
      const Token* groups = line.tokens.data() + 1;
      left_out.drop_whole(line.begin, groups[0].begin);
      for (size_t k = 0; k < line.groups; ++k)
        left_out.drop_whole(groups[k].end, k + 1 < line.groups ? groups[k + 1].begin : line.end + joined_after);
      for (size_t i = line.column_begin; i < line.column_end && i < stop; ++i) column.push(bytes[i], r.start(i));
      // A run of columns ends where the next line has none, and no later
      // column may go on from this one.
      if (line.has_column() && has_break && next.end <= stop && !(next.dump && next.has_column()))
        column.push('\n', r.start(line.column_end));
    } else if (!line.first.empty()) {
      Token t = line.first;
      if (!joined_before) left_out.begin_run(t.begin, t.size());
      else if (after_dump) {
        left_out.drop_whole(line.begin, t.begin);
        left_out.begin_run(t.begin, t.size());
      } else {
        left_out.join(t.size());
      }
      for (Token u = next_token(bytes, t.end, line.end); !u.empty(); t = u, u = next_token(bytes, u.end, line.end)) {
        if (tokens_join(bytes, t, u)) {
          left_out.join(u.size());
        } else {
          left_out.end_run(t.end);
          left_out.begin_run(u.begin, u.size());
        }
      }
      if (joined_after && next.dump) {
        // What goes on in a dump is read joined to it whatever its length.
        left_out.drop_whole(line.last.end, line.end + 1);
        left_out.end_run(line.last.end, true);
      } else if (!joined_after) {
        left_out.end_run(line.last.end);
      }
    }
    joined_before = joined_after;
    after_dump = line.dump;
    if (!has_break) break;
    at = line.end + 1;
  }
  left_out.end_run(stop);

  // Only what lies within reach of a byte left out may read otherwise
  // joined: each stretch of the joined reading from the longest spelling's
  // length before the first byte left out of a cluster to as far past the
  // last, clusters closer than twice that read as one. Of a head, the
  // stretch that reaches the cut carries the head's sure end.
  const std::vector<Span>& runs = left_out.runs();
  const std::vector<Span>& wholes = left_out.wholes();
  std::vector<Span> spans;
  std::merge(runs.begin(), runs.end(), wholes.begin(), wholes.end(), std::back_inserter(spans),
             [](const Span& a, const Span& b) { return a.begin < b.begin; });
  if (!whole) spans.push_back({stop, stop});
  const size_t far = std::max<size_t>(reach.longest, 1);
  size_t run = 0, drop = 0;  // the first of each that may still lie ahead
  for (size_t k = 0; k < spans.size();) {
    size_t last = k, reach_end = spans[k].end;
    while (last + 1 < spans.size() && spans[last + 1].begin < reach_end + 2 * far)
      reach_end = std::max(reach_end, spans[++last].end);
    const size_t from = spans[k].begin > far ? spans[k].begin - far : 0;
    const size_t to = std::min(stop, reach_end + far);
    Reading joined;
    for (size_t i = from; i < to; ++i) {
      while (drop < wholes.size() && wholes[drop].end <= i) ++drop;
      while (run < runs.size() && runs[run].end <= i) ++run;
      if (drop < wholes.size() && wholes[drop].begin <= i) {
        i = wholes[drop].end - 1;
        continue;
      }
      if (run < runs.size() && runs[run].begin <= i && is_gap_byte(bytes[i])) continue;
      joined.push(bytes[i], r.start(i));
      joined.ends.push_back(static_cast<uint32_t>(r.end(i + 1)));
    }
    joined.text_size = to < r.bytes.size() ? r.end(to) : r.text_size;
    joined.sure = joined.bytes.size();
    if (!whole && to == stop) joined.sure_to = stop < bytes.size() ? r.start(stop) : r.sure_to;
    if (!joined.bytes.empty() || joined.sure_to != std::string_view::npos) out.joined.push_back(std::move(joined));
    k = last + 1;
  }
  column.sure = column.bytes.size();
  if (!whole) column.sure_to = stop < bytes.size() ? r.start(stop) : r.sure_to;
  if (!column.bytes.empty()) out.column = std::move(column);
  return out;
}

}  // namespace velka
