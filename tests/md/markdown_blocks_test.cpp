/*
 * Checks how an answer is split into blocks, with each result dumped to one string. In that string
 * P is a paragraph, C code, M a formula, R a rule, T a table with its rows split by "/", Q a
 * quote, H a heading with its level and L a list item with its depth. Later tests call the row
 * splitter and the paragraph flush directly, and time oversized input.
 */
#include <gtest/gtest.h>


#include "md/markdown.h"
#include "md_dump.h"

namespace velka {
namespace {

using test::dump_blocks;
using test::dump_runs;

TEST(MarkdownBlocks, BlocksOfEveryKind) {
  // A fence or "$$" left open runs to the end of the text, and a fence's closing line may be
  // indented and carry more text. A table needs the separator row under its header. List depth is
  // the number of leading spaces halved and rounded down, so three spaces give L1; a tab adds
  // none. A number marker has up to three digits, then "." or ")" and a space, and "007" is kept
  // as written.
  const struct {
    const char* text;
    const char* blocks;
  } cases[] = {
      {"", ""},
      {"\n\n  \n\t\n", ""},
      {"Line one\nline two", "P(Line one line two)"},
      {"Line one\n\nline two", "P(Line one); P(line two)"},
      {"a\r\nb", "P(a b)"},
      {"a\n", "P(a)"},
      {"a\r", "P(a)"},
      {"```\nx = 1\n  y\n```", "C(x = 1\n  y)"},
      {"```cpp\nx = 1\n  y", "C(x = 1\n  y)"},
      {"```\n```", "C()"},
      {"~~~\n```\n~~~", "C(```)"},
      {"```\n  ````x\nafter", "C(); P(after)"},
      {"para\n```\ncode\n```\nnext", "P(para); C(code); P(next)"},
      {"$$ a + b $$ tail", "M(a + b)"},
      {"$$x^2$$", "M(x^2)"},
      {"\\[\n\\frac{1}{2}\n\\]", "M(\\frac{1}{2})"},
      {"$$\na\nb", "M(a b)"},
      {"$$\na\nb $$ c\nd", "M(a b); P(d)"},
      {"text\n---", "P(text); R"},
      {"--", "P(--)"},
      {"-*-", "R"},
      {"- - -", "R"},
      {"* * *", "R"},
      {"___", "R"},
      {"#Title", "P(#Title)"},
      {"####### x", "P(####### x)"},
      {"#\tx", "P(#\tx)"},
      {"## Title ##", "H2(Title ##)"},
      {"# **Big**", "H1(Big{b})"},
      {"###### six", "H6(six)"},
      {"| a | b |\n|---|:-:|\n| 1 | 2 |\nafter", "T(a,b / 1,2); P(after)"},
      {"| a |\n| b |", "P(| a | | b |)"},
      {"|a||b|\n|-|\n||", "T(a,,b / )"},
      {"| `x|y` |\n|-|", "T(`x,y`)"},
      {"| h |\n| - |\n| 1 | 2 | 3 |\n\n| x |", "T(h / 1,2,3); P(| x |)"},
      {"> a\n> b", "Q(a); Q(b)"},
      {"> > a", "Q(> a)"},
      {"para\n> q", "P(para); Q(q)"},
      {"- x", "L0 •(x)"},
      {"  - x", "L1 •(x)"},
      {"    - x", "L2 •(x)"},
      {"   - x", "L1 •(x)"},
      {"\t- x", "L0 •(x)"},
      {"+ x\n* y", "L0 •(x); L0 •(y)"},
      {"2) step", "L0 2.(step)"},
      {"0. x", "L0 0.(x)"},
      {"007. x", "L0 007.(x)"},
      {"1234. x", "P(1234. x)"},
      {"1.x", "P(1.x)"},
      {"-x", "P(-x)"},
      {"1. a  b", "L0 1.(a  b)"},
      {"- item\n  continued", "L0 •(item); P(continued)"},
      {"para\n- item", "P(para); L0 •(item)"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_blocks(parse_markdown_blocks(c.text)), c.blocks) << c.text;
}

TEST(MarkdownBlocks, TableRowSplitting) {
  // Pipes at the ends are trimmed as whole runs: "|||" leaves one empty cell, where removing one
  // pipe per side would leave two. A backslash does not protect a pipe, so "a\|b" splits and the
  // first cell keeps the backslash.
  const struct {
    const char* line;
    size_t cells;
    const char* first;
  } cases[] = {
      {"| a | b |", 2, "a"}, {"a||b", 3, "a"}, {"|||", 1, ""}, {"  |x|  ", 1, "x"}, {"| a\\|b |", 2, "a\\"},
  };
  for (const auto& c : cases) {
    auto cells = parse_markdown_table_row(c.line);
    ASSERT_EQ(cells.size(), c.cells) << c.line;
    EXPECT_EQ(dump_runs(cells[0]), c.first) << c.line;
  }
}

TEST(MarkdownBlocks, FlushJoinsPendingLines) {
  std::vector<std::string> pending = {"a", "*b*"};
  std::vector<MarkdownBlock> out;
  flush_markdown_paragraph(pending, out);
  EXPECT_TRUE(pending.empty());
  // Of the two spaces before the bar, one joins the lines and one belongs to the separator between
  // runs.
  EXPECT_EQ(dump_blocks(out), "P(a  | b{i})");
  // With nothing pending, a flush adds no block.
  flush_markdown_paragraph(pending, out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(MarkdownBlocks, HostileAnswersParseQuickly) {
  const std::string inputs[] = {
      std::string(100000, '{'),
      std::string(100000, '['),
      "$" + std::string(100000, '{') + "x$",
      "$$" + std::string(100000, '{'),
      std::string(100000, '>'),
      std::string(100000, '|') + "\n|-|\n" + std::string(100000, '|'),
      [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "$$\n";
        return s;
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "```\n";
        return s;
      }(),
  };
  for (const std::string& text : inputs) {
    // CPU time, so that a busy machine does not fail the test; the wide limit catches growth far
    // beyond linear, not small slowdowns.
    double start = test::cpu_seconds();
    auto blocks = parse_markdown_blocks(text);
    double seconds = test::cpu_seconds() - start;
    EXPECT_LT(seconds, 5.0) << text.substr(0, 8);
    EXPECT_FALSE(blocks.empty()) << text.substr(0, 8);
  }
}

}  // namespace
}  // namespace velka
