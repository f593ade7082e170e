#pragma once
// Markdown as chat answers and the daily report write it: a flat list of
// blocks whose inline text is split into styled runs. Pure functions that
// never fail; an unmatched construct stays literal text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

struct MarkdownRun {
  std::string text;                // shown characters (a link's label, a formula's Unicode text)
  std::optional<std::string> url;  // present exactly for links
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool math = false;
  bool link = false;
  bool strike = false;

  bool same_flags(const MarkdownRun& o) const {
    return bold == o.bold && italic == o.italic && code == o.code && math == o.math && link == o.link &&
           strike == o.strike;
  }
  bool operator==(const MarkdownRun&) const = default;
};

using MarkdownRuns = std::vector<MarkdownRun>;

// One block; `kind` says which fields are in use:
//   Paragraph  runs
//   Heading    runs, level (1 to 6)
//   ListItem   marker ("•" or the item's digits and "."), runs, indent
//   Quote      runs
//   Code       text (lines joined with "\n")
//   Math       source (trimmed)
//   Rule       -
//   Table      rows (header first; a row is a list of cells, a cell a list of runs)
struct MarkdownBlock {
  enum class Kind : uint8_t { Paragraph = 0, Heading, ListItem, Quote, Code, Math, Rule, Table };

  Kind kind = Kind::Paragraph;
  MarkdownRuns runs;
  uint8_t level = 0;
  std::string marker;
  size_t indent = 0;
  std::string text;
  std::string source;
  std::vector<std::vector<MarkdownRuns>> rows;
};

std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view text);

// How much of a text that may still grow at its end (an answer as it
// streams) is settled: its first `bytes`, whole lines, parse to its first
// `blocks` blocks whatever is appended, and the rest parses on its own to
// the blocks after them.
struct MarkdownSettled {
  size_t bytes = 0;
  size_t blocks = 0;
  bool operator==(const MarkdownSettled&) const = default;
};

// The blocks, as above, and how much of the text is settled.
std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view text, MarkdownSettled& settled);

// Joins the pending paragraph lines with one space into a Paragraph block,
// when there are any; the pending list is emptied either way.
void flush_markdown_paragraph(std::vector<std::string>& pending, std::vector<MarkdownBlock>& out);

// The cells of one table line, split at every "|" before inline parsing.
std::vector<MarkdownRuns> parse_markdown_table_row(std::string_view line);

MarkdownRuns parse_markdown_inline(std::string_view text);

// Appends the pending text with these flags, merged into the last run when
// that run has no URL and the same flags; the pending text is emptied.
void push_markdown_run(MarkdownRuns& runs, std::string& pending, const MarkdownRun& flags);

}  // namespace velka
