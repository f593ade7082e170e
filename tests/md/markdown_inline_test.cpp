/*
 * Feeds short strings to parse_markdown_inline and checks the runs that come back, first as dumped
 * text from a table of cases, then field by field for adjacent links. One test instead drives
 * push_markdown_run directly, carrying one pending string and one run list through a series of
 * pushes. The last test parses inputs of at least 200,000 characters and bounds only the time each
 * takes, not the runs produced.
 */
#include <gtest/gtest.h>


#include "md/markdown.h"
#include "md_dump.h"

namespace velka {
namespace {

using test::dump_runs;

TEST(MarkdownInline, RunsOfStyledText) {
  // An unclosed * or ** styles the rest of the text, whereas an unclosed backtick or $ stays
  // literal: "**a" gives a{b}, but "a `b" comes back unchanged.
  const struct {
    const char* text;
    // Runs are joined by " | "; a styled run has its flag letters in braces, and a link's target
    // follows "->". So "**[b](u)**" is one run, b{bl}->u, both bold and link.
    const char* runs;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a **b** c", "a  | b{b} |  c"},
      {"**a", "a{b}"},
      {"a **", "a "},
      {"__a__ b", "a{b} |  b"},
      {"**a__", "a{b}"},
      {"*x*", "x{i}"},
      {"* x*", "* x*"},
      {"a * b", "a * b"},
      {"*a *b", "a *b{i}"},
      {"snake_case_name", "snake_case_name"},
      {"_word_", "word{i}"},
      {"_a_b", "a_b{i}"},
      {"*_a_*", "_a{i} | *"},
      {"~~gone~~", "gone{s}"},
      {"~x~", "~x~"},
      {"***x***", "x{bi}"},
      {"`a*b`", "a*b{c}"},
      {"**`x`**", "x{bc}"},
      {"``", ""},
      {"a `b", "a `b"},
      {"Cost $5 and $6", "Cost $5 and $6"},
      {"$x^2$", "x²{m}"},
      {"$ x$", "$ x$"},
      {"$x $", "$x $"},
      {"$12$", "$12$"},
      {"$x$2", "$x$2"},
      {"$$", "$$"},
      {"a $x+1$ b", "a  | x + 1{m} |  b"},
      {"*$x$*", "x{im}"},
      {"\\(a+b\\)", "a + b{m}"},
      // Each formula of a sentence shows its own text, whatever came before.
      {"$a^2$ and $\\frac{1}{x-1}$, then \\(\\sqrt{y+1}\\) or $\\hat{ab}_i$",
       "a²{m} |  and  | 1/(x − 1){m} | , then  | √(y + 1){m} |  or  | a\u0302b\u0302ᵢ{m}"},
      {"\\(a+b", "\\(a+b"},
      {"\\alpha", "\\alpha"},
      {"\\*a", "\\ | a{i}"},
      {"[site](https://example.org/x)", "site{l}->https://example.org/x"},
      {"[a] (b)", "[a] (b)"},
      {"[a](b", "[a](b"},
      {"[]( u )", "{l}->u"},
      {"[[x](u)", "[x{l}->u"},
      {"[f](https://en.example.org/F_(x))", "f{l}->https://en.example.org/F_(x | )"},
      {"**[b](u)**", "b{bl}->u"},
      {"See https://example.org.", "See  | https://example.org{l}->https://example.org | ."},
      {"(https://example.org/a), x", "( | https://example.org/a{l}->https://example.org/a | ), x"},
      {"<https://example.org/a>", "https://example.org/a{l}->https://example.org/a"},
      {"<https://example.org/a b>", "< | https://example.org/a{l}->https://example.org/a |  b>"},
      {"xhttps://example.org", "xhttps://example.org"},
      {"http://a>b", "http://a{l}->http://a | >b"},
      {"ftp://example.org", "ftp://example.org"},
      {"a[b](u)c", "a | b{l}->u | c"},
      {"ü_x_", "ü_x_"},
      {"½_x_", "½_x_"},
      {"٣_x_ _y_", "٣_x_  | y{i}"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_runs(parse_markdown_inline(c.text)), c.runs) << c.text;
}

TEST(MarkdownInline, LinksAreNeverMergedWithTheirNeighbours) {
  // Both links carry the same flags, so merging on flags alone would join a and b and lose one
  // target.
  MarkdownRuns runs = parse_markdown_inline("[a](u)[b](v)c");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].url, "u");
  EXPECT_EQ(runs[1].url, "v");
  EXPECT_FALSE(runs[2].url);
  EXPECT_FALSE(runs[2].link);
}

TEST(MarkdownInline, PushMergesOnlyEqualFlagsWithoutUrl) {
  MarkdownRuns runs;
  std::string pending = std::string("a");
  MarkdownRun plain;
  push_markdown_run(runs, pending, plain);
  EXPECT_TRUE(pending.empty());
  // The first push emptied pending, so it is refilled here; its flags match the last run's, so the
  // text is appended to give "ab".
  pending = std::string("b");
  push_markdown_run(runs, pending, plain);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "ab");
  push_markdown_run(runs, pending, plain);  // empty: nothing happens
  EXPECT_EQ(runs.size(), 1u);
  MarkdownRun bold;
  bold.bold = true;
  pending = std::string("c");
  push_markdown_run(runs, pending, bold);
  ASSERT_EQ(runs.size(), 2u);
  MarkdownRun link;
  link.link = true;
  link.url = "u";
  runs.push_back(link);
  pending = std::string("d");
  push_markdown_run(runs, pending, bold);
  // The runs are "ab", "c", the link and "d". Although "d" is bold like "c", the link stands
  // between them, so it starts a new run.
  EXPECT_EQ(runs.size(), 4u);
}

// Every unclosed opener searches for its closer; remembered searches keep a
// long line of them linear. The bound is loose (sanitised Debug build): a
// quadratic scan of these 200,000 characters takes minutes.
TEST(MarkdownInline, LongRunsOfOpenersStayLinear) {
  const std::string inputs[] = {
      std::string(200000, '*'),
      std::string(200000, '`'),
      std::string(200000, '$'),
      std::string(200000, '['),
      std::string(200000, '_'),
      std::string(200000, '~'),
      [] {
        // Whole units are appended, so the length can overshoot: 66,667 copies of these three
        // characters make 200,001.
        std::string s;
        while (s.size() < 200000) s += "$a ";
        return s;
      }(),
      [] {
        // No closing parenthesis occurs anywhere, so each link target is left open.
        std::string s;
        while (s.size() < 200000) s += "[a](";
        return s;
      }(),
      [] {
        std::string s;
        while (s.size() < 200000) s += "\\(";
        return s;
      }(),
      [] {
        std::string s;
        while (s.size() < 200000) s += "<http://";
        return s;
      }(),
      [] {
        // Here the brackets do close, but no target follows them.
        std::string s;
        while (s.size() < 200000) s += "[x]";
        return s;
      }(),
  };
  for (const std::string& text : inputs) {
    double start = test::cpu_seconds();
    parse_markdown_inline(text);
    double seconds = test::cpu_seconds() - start;
    // Eight characters are enough to identify the input without printing all of it on failure.
    EXPECT_LT(seconds, 5.0) << text.substr(0, 8);
  }
}

}  // namespace
}  // namespace velka
