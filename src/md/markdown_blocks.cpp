/*
 * Turns Markdown text into a flat list of blocks in one forward pass over its lines. The text is
 * first made valid UTF-8, then split into line views, and each line is tested against the block
 * forms in a fixed order; a line that fits none waits in a pending list until a blank line,
 * another block or the end of the text makes a paragraph of it. Inline text goes through a parser
 * passed as a function pointer, so the public helpers can use the validating one and the block
 * pass the one that assumes valid input. On request the pass also records how far the result can
 * no longer change when text is appended.
 */
#include "base/utf.h"
#include "math/unicode_class.h"
#include "md/markdown.h"
#include "md/markdown_internal.h"

namespace velka {
namespace {

// The lines are views into the text, which must outlive them. A final line break adds no empty
// line: "a\n" gives one line, "a\n\n" gives "a" and "". A '\r' is cut only in front of a '\n', so
// one at the very end of the text stays.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string_view trim_start(std::string_view line) {
  std::string_view t = trim_white_space(line);
  // trim_white_space cuts both ends; the start is where its result begins.
  size_t lead = t.empty() ? line.size() : static_cast<size_t>(t.data() - line.data());
  return line.substr(lead);
}

size_t leading_white_space_bytes(std::string_view line) { return line.size() - trim_start(line).size(); }

// Marks may be mixed and spaced, so "- - -" is a rule. It also looks like a list item, which is
// why the block pass tests for rules first.
bool is_rule(std::string_view t) {
  int marks = 0;
  for (char c : t) {
    if (c == '-' || c == '*' || c == '_')
      ++marks;
    else if (c != ' ')
      return false;
  }
  return marks >= 3;
}

bool is_table_separator(std::string_view line) {
  std::string_view t = trim_white_space(line);
  if (t.empty() || t.front() != '|' || t.find('-') == std::string_view::npos) return false;
  for (char c : t)
    if (c != '|' && c != '-' && c != ':' && c != ' ') return false;
  return true;
}

bool starts_table_row(std::string_view line) {
  std::string_view t = trim_white_space(line);
  return !t.empty() && t.front() == '|';
}

// Number of "#" of a heading line, or 0 when the line is no heading.
int heading_level(std::string_view t) {
  size_t hashes = 0;
  while (hashes < t.size() && t[hashes] == '#') ++hashes;
  // The line arrives trimmed, so a space after the hashes implies text behind it; "#" alone and
  // "#tag" stay ordinary text.
  if (hashes < 1 || hashes > 6 || hashes >= t.size() || t[hashes] != ' ') return 0;
  return static_cast<int>(hashes);
}

struct ListStart {
  std::string marker;
  std::string_view text;
};

// The returned text is a view into t. Numbers have one to three digits, so "2024. x" is no item,
// and ")" is shown as ".": "12) x" gives marker "12." and text "x".
std::optional<ListStart> list_start(std::string_view t) {
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return ListStart{"•", t.substr(2)};
  size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  if (digits >= 1 && digits <= 3 && digits + 1 < t.size() && (t[digits] == '.' || t[digits] == ')') &&
      t[digits + 1] == ' ')
    return ListStart{std::string(t.substr(0, digits)) + ".", t.substr(digits + 2)};
  return std::nullopt;
}

MarkdownBlock block_of(MarkdownBlock::Kind kind) {
  MarkdownBlock b;
  b.kind = kind;
  return b;
}

}  // namespace

namespace {

using InlineParser = MarkdownRuns (*)(std::string_view);

// Line is std::string for the public helper and std::string_view for the block pass, which thereby
// copies text only when it joins the lines.
template <typename Line>
void flush_paragraph(std::vector<Line>& pending, std::vector<MarkdownBlock>& out, InlineParser inline_parse) {
  if (!pending.empty()) {
    std::string joined;
    if (pending.size() == 1) {
      joined = pending.front();
    } else {
      for (size_t i = 0; i < pending.size(); ++i) {
        if (i) joined += ' ';
        joined += pending[i];
      }
    }
    MarkdownBlock b = block_of(MarkdownBlock::Kind::Paragraph);
    b.runs = inline_parse(joined);
    out.push_back(std::move(b));
  }
  pending.clear();
}

// All bars at either end are dropped before the split, so "||a|b||" has two cells. An empty cell
// between bars is kept, and a line of bars alone still gives one empty cell.
std::vector<MarkdownRuns> table_row(std::string_view line, InlineParser inline_parse) {
  std::string_view t = trim_white_space(line);
  while (!t.empty() && t.front() == '|') t.remove_prefix(1);
  while (!t.empty() && t.back() == '|') t.remove_suffix(1);
  std::vector<MarkdownRuns> cells;
  size_t start = 0;
  for (;;) {
    size_t bar = t.find('|', start);
    std::string_view piece = t.substr(start, bar == std::string_view::npos ? t.npos : bar - start);
    cells.push_back(inline_parse(trim_white_space(piece)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return cells;
}

}  // namespace

void flush_markdown_paragraph(std::vector<std::string>& pending, std::vector<MarkdownBlock>& out) {
  flush_paragraph(pending, out, parse_markdown_inline);
}

std::vector<MarkdownRuns> parse_markdown_table_row(std::string_view line) {
  return table_row(line, parse_markdown_inline);
}

namespace {

// The settled part in lines rather than bytes.
struct SettledLines {
  size_t lines = 0;
  size_t blocks = 0;
};

std::vector<MarkdownBlock> parse_valid_blocks(std::string_view text, SettledLines* settled);

// The line views must not outlive this call, because the repaired text is a temporary; the blocks
// may, since they own their strings.
std::vector<MarkdownBlock> parse_any_blocks(std::string_view text, SettledLines* settled) {
  // Ill-formed bytes become U+FFFD once, here, so that every later step may
  // rely on valid UTF-8. The replacement keeps every line break where it
  // was, so line counts hold for the text as given.
  if (!is_valid_utf8_fast(text)) return parse_valid_blocks(from_scalars(to_scalars(text)), settled);
  return parse_valid_blocks(text, settled);
}

}  // namespace

std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view text) { return parse_any_blocks(text, nullptr); }

std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view text, MarkdownSettled& settled) {
  SettledLines at;
  std::vector<MarkdownBlock> out = parse_any_blocks(text, &at);
  size_t bytes = 0;
  // Each settled line ends in a line break, so find succeeds here. For "a\n\nb" two lines and one
  // block are settled, and the loop gives 2, then 3 bytes.
  for (size_t n = 0; n < at.lines; ++n) bytes = text.find('\n', bytes) + 1;
  settled = {bytes, at.blocks};
  return out;
}

namespace {

std::vector<MarkdownBlock> parse_valid_blocks(std::string_view text, SettledLines* settled) {
  using Kind = MarkdownBlock::Kind;
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<MarkdownBlock> out;
  out.reserve(lines.size() / 2 + 1);
  std::vector<std::string_view> pending;

  // Only lines that end in a line break are final: the last one may still
  // grow. A block is settled when the lines that made it, and any line that
  // ended it, are final, no paragraph is open, and no fence, formula or
  // table ran into the end of the text still open.
  const size_t final_lines = !text.empty() && text.back() != '\n' ? lines.size() - 1 : lines.size();
  bool open = false;
  auto settle_at = [&](size_t line) {
    // Later calls overwrite earlier ones, so the furthest settled boundary remains. The blocks
    // counted are those finished before this line.
    if (settled && pending.empty() && !open && line <= final_lines) *settled = {line, out.size()};
  };

  size_t i = 0;
  while (i < lines.size()) {
    settle_at(i);
    std::string_view raw = lines[i];
    std::string_view t = trim_white_space(raw);

    // A blank line yields no block of its own; it only ends the paragraph.
    if (t.empty()) {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      ++i;
      continue;
    }

    if (t.size() >= 3 && (t.starts_with("```") || t.starts_with("~~~"))) {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      // The closer must use the same three characters as the opener, so "~~~" inside a "```" block
      // is code. Without a closer the block runs to the end of the text and open stays true.
      std::string_view fence = t.substr(0, 3);
      std::string code;
      bool first = true;
      open = true;
      ++i;
      while (i < lines.size()) {
        std::string_view body = trim_start(lines[i]);
        if (body.size() >= 3 && body.starts_with(fence)) {
          open = false;
          ++i;
          break;
        }
        // The flag is needed because an empty first line leaves code empty: lines "" and "x" must
        // give "\nx".
        if (!first) code += '\n';
        code += lines[i];
        first = false;
        ++i;
      }
      MarkdownBlock b = block_of(Kind::Code);
      b.text = std::move(code);
      out.push_back(std::move(b));
      continue;
    }

    if (t.starts_with("\\[") || t.starts_with("$$")) {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      // The closer is looked for on the opening line first, then on the following ones, which are
      // joined with spaces: "$$", "a", "b$$" gives " a b", trimmed to "a b".
      std::string_view close = t.starts_with("$$") ? "$$" : "\\]";
      std::string_view rest = t.substr(2);
      std::string body;
      ++i;
      size_t at = rest.find(close);
      if (at != std::string_view::npos) {
        body = rest.substr(0, at);
      } else {
        body = rest;
        open = true;
        while (i < lines.size()) {
          std::string_view line = lines[i++];
          body += ' ';
          size_t end = line.find(close);
          if (end != std::string_view::npos) {
            body += line.substr(0, end);
            open = false;
            break;
          }
          body += line;
        }
      }
      MarkdownBlock b = block_of(Kind::Math);
      b.source = std::string(trim_white_space(body));
      out.push_back(std::move(b));
      continue;
    }

    if (is_rule(t)) {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      out.push_back(block_of(Kind::Rule));
      ++i;
      continue;
    }

    if (int level = heading_level(t)) {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      MarkdownBlock b = block_of(Kind::Heading);
      b.level = static_cast<uint8_t>(level);
      b.runs = parse_markdown_inline_valid(trim_white_space(t.substr(static_cast<size_t>(level))));
      out.push_back(std::move(b));
      ++i;
      continue;
    }

    // A row becomes a header only when the next line is a separator; otherwise it falls through to
    // paragraph text. While it waits there as pending, nothing past it counts as settled, so a
    // separator arriving later can still make it a table.
    if (t.front() == '|' && i + 1 < lines.size() && is_table_separator(lines[i + 1])) {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      MarkdownBlock b = block_of(Kind::Table);
      b.rows.push_back(table_row(t, parse_markdown_inline_valid));
      // Steps over the header and the separator, which leaves no row.
      i += 2;
      while (i < lines.size() && starts_table_row(lines[i]))
        b.rows.push_back(table_row(lines[i++], parse_markdown_inline_valid));
      // The line that ended the table must be final: the start of a line
      // still arriving may yet make it a row.
      open = i >= final_lines;
      out.push_back(std::move(b));
      continue;
    }

    // Each quoted line becomes its own block and loses one '>', so "> > a" holds the text "> a".
    if (t.front() == '>') {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      MarkdownBlock b = block_of(Kind::Quote);
      b.runs = parse_markdown_inline_valid(trim_white_space(t.substr(1)));
      out.push_back(std::move(b));
      ++i;
      continue;
    }

    if (std::optional<ListStart> item = list_start(t)) {
      flush_paragraph(pending, out, parse_markdown_inline_valid);
      MarkdownBlock b = block_of(Kind::ListItem);
      b.marker = std::move(item->marker);
      // Measured on the raw line, as t has lost its leading white space. Two bytes make one step:
      // four spaces give 2, three give 1, a single tab 0.
      b.indent = leading_white_space_bytes(raw) / 2;
      b.runs = parse_markdown_inline_valid(item->text);
      out.push_back(std::move(b));
      ++i;
      continue;
    }

    pending.emplace_back(t);
    ++i;
  }
  // Must come before the flush: a paragraph still pending here may gain more lines, and once
  // flushed it would wrongly count as settled.
  settle_at(i);
  flush_paragraph(pending, out, parse_markdown_inline_valid);
  return out;
}

}  // namespace
}  // namespace velka
