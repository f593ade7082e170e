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

}  // namespace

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

}  // namespace velka
