// Markdown that grows at its end: which part of it is settled, and the
// kept layout of a streaming answer against a fresh layout of the same text.
#include "md/markdown_stream.h"

#include <gtest/gtest.h>

#include <sstream>

#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "md/markdown_paint.h"
#include "md_dump.h"

namespace velka {
namespace {

// Answers that, cut anywhere, leave a block half made: inside a fence,
// inside a display formula, a list, a table, a heading or a UTF-8 sequence,
// and blocks the next line turns into something else.
const std::vector<std::string> kAnswers = {
    "Intro with `code`.\n\n```cpp\nint x = 1;\n\n## not a heading\n```\nAfter the code.\n",
    "Before.\n$$\n\\frac{a}{b}\n+ c\n$$\nAfter $x$.\n\n$$x^2 + y^2$$ trailing\n\\[ \\alpha \\]\nend",
    "- one\n- two **bold**\n  - nested\n1. first\n2) second\nPlain after the list.\n",
    "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\nafter the table\n\n| x |\n|--|\n  | indented row |\n",
    "# Title\n## Sub *it*\nText under.\n### Third\n####### seven\n",
    "Grüße — 日本語 😀 𝔸\n\n€ and ü\n- 😀 item\n",
    "| not yet a table |\n|---|\n| row |\n\nline one\nline two\n\n---\nword --- word\n***\n",
    "> quoted\n> more\n\n[a link](https://example.org/x) and ~~old~~\n",
    "Line\r\n\r\n## H\r\nx\r\n",
    "ok\n\xFF bad \xE2\x82 cut\n\nmore\n",
    "```\nnever closed\n\n## inside\n",
    "$$ a +\nb\n\nno close",
    "~~~\nx\n~~~\n```\ny\n```\n",
};

std::string dump_all(const std::vector<MarkdownBlock>& blocks) { return test::dump_blocks(blocks); }

std::vector<MarkdownBlock> joined(std::vector<MarkdownBlock> a, std::vector<MarkdownBlock> b) {
  for (MarkdownBlock& x : b) a.push_back(std::move(x));
  return a;
}

// The settled part of every prefix parses on its own, the rest parses on its
// own to the blocks after it, and both hold for any later text, which may
// turn an open paragraph into a table, continue a table or close a fence.
TEST(MarkdownSettled, TheSettledPartHoldsWhateverFollows) {
  const std::vector<std::string> continuations = {"", "\n|---|\n| r |\n", "\n", "x\n\n", "```\n", "$$\n", " | y |\n"};
  for (const std::string& answer : kAnswers) {
    for (size_t k = 0; k <= answer.size(); ++k) {
      const std::string_view prefix = std::string_view(answer).substr(0, k);
      MarkdownSettled s;
      const auto blocks = parse_markdown_blocks(prefix, s);
      SCOPED_TRACE(::testing::Message() << "prefix \"" << prefix << "\"");
      ASSERT_LE(s.bytes, k);
      if (s.bytes) {
        EXPECT_EQ(prefix[s.bytes - 1], '\n');
      }
      EXPECT_EQ(dump_all(blocks), dump_all(parse_markdown_blocks(prefix)));
      const auto head = parse_markdown_blocks(prefix.substr(0, s.bytes));
      EXPECT_EQ(head.size(), s.blocks);
      std::vector<std::string> later = continuations;
      later.push_back(answer.substr(k));
      for (const std::string& more : later) {
        const std::string text = std::string(prefix) + more;
        EXPECT_EQ(dump_all(parse_markdown_blocks(text)),
                  dump_all(joined(head, parse_markdown_blocks(std::string_view(text).substr(s.bytes)))))
            << "followed by \"" << more << "\"";
      }
    }
  }
}

// Settling moves on as soon as a block is certain, and not before.
TEST(MarkdownSettled, WhereEachBlockSettles) {
  const struct {
    std::string text;
    MarkdownSettled want;
  } cases[] = {
      {"", {0, 0}},
      {"para", {0, 0}},
      {"para\nmore\n", {0, 0}},  // a paragraph stays open until a blank line
      {"para\n\n", {6, 1}},
      {"para\n  ", {0, 0}},  // white space may yet become text
      {"## Head", {0, 0}},
      {"## Head\n", {8, 1}},
      {"---\n- a\n- b", {8, 2}},
      {"```\ncode\n", {0, 0}},
      {"```\ncode\n```", {0, 0}},
      {"```\ncode\n```\n", {13, 1}},
      {"$$x$$\n$$\ny\n", {6, 1}},
      {"$$\ny\n$$\n", {8, 1}},
      {"| a |\n|---|\n| 1 |\n", {0, 0}},      // another row may follow
      {"| a |\n|---|\n| 1 |\nnext", {0, 0}},  // the line that ends it is not final
      {"| a |\n|---|\n| 1 |\n\n", {19, 1}},
      {"| a |\n|---|\n| 1 |\n> q\n", {22, 2}},
      {"| a |\n", {0, 0}},  // a paragraph until its separator comes
      {"x\n\xE2\x82", {0, 0}},
      {"## \xE2\x82\xAC\n\xE2\x82", {7, 1}},
      {"Line\r\n\r\n## H\r\nx", {14, 2}},
  };
  for (const auto& c : cases) {
    MarkdownSettled s;
    parse_markdown_blocks(c.text, s);
    EXPECT_EQ(s, c.want) << "\"" << c.text << "\" settles at " << s.bytes << " bytes, " << s.blocks << " blocks";
  }
}

// What painting the blocks one under the other draws, as text.
std::string painted(const std::vector<LaidOutBlock>& blocks) {
  RecordingCanvas c;
  float y = 0;
  for (const LaidOutBlock& b : blocks) {
    paint_markdown_block(c, b, y, Rgba{1, 1, 1, 1});
    y += b.height + b.gap;
  }
  std::ostringstream out;
  for (const DrawOp& op : c.ops()) {
    const RectF r = geometry_bounds(op.shape);
    out << static_cast<int>(op.kind) << " " << r.x << "," << r.y << "," << r.w << "," << r.h << " " << op.p0.x << ","
        << op.p0.y << "-" << op.p1.x << "," << op.p1.y << " w" << op.stroke_width << " c" << op.brush.colour.r
        << op.brush.colour.g << op.brush.colour.b << " [" << op.text << "|" << op.shown_text << "] " << op.style.size()
        << " box " << op.text_box.x << "," << op.text_box.y << "," << op.text_box.w << " h" << op.text_metrics.height;
    for (const TextRangeProperty& p : op.text_properties)
      out << " p" << static_cast<int>(p.kind) << ":" << p.range.start << "+" << p.range.length << "=" << p.value;
    out << "\n";
  }
  out << "end " << y;
  return out.str();
}

std::vector<LaidOutBlock> fresh_layout(Typesetter& ts, std::string_view text) {
  std::vector<LaidOutBlock> out;
  for (const MarkdownBlock& b : parse_markdown_blocks(text))
    if (auto laid = layout_markdown_block(ts, b)) out.push_back(std::move(*laid));
  return out;
}

// Streamed in pieces of every size from one byte up, the kept layout draws
// exactly what a fresh layout of the text so far draws, at every step.
TEST(MarkdownStreamLayout, DrawsWhatAFreshLayoutDrawsAtEveryStep) {
  FixedTypesetter ts;
  for (const std::string& answer : kAnswers) {
    for (size_t piece : {1u, 2u, 3u, 7u, 50u}) {
      MarkdownStreamLayout stream;
      for (size_t end = 0;;) {
        end = std::min(end + piece, answer.size());
        const std::string_view text = std::string_view(answer).substr(0, end);
        ASSERT_EQ(painted(stream.layout(ts, text, 1)), painted(fresh_layout(ts, text)))
            << "after \"" << text << "\" in pieces of " << piece;
        if (end == answer.size()) break;
      }
    }
  }
}

// One cut anywhere, then the rest at once: the blocks that settle in the
// second step are laid out from the remembered part on.
TEST(MarkdownStreamLayout, OneCutThenTheRest) {
  FixedTypesetter ts;
  for (const std::string& answer : kAnswers) {
    for (size_t k = 0; k <= answer.size(); ++k) {
      MarkdownStreamLayout stream;
      stream.layout(ts, std::string_view(answer).substr(0, k), 1);
      ASSERT_EQ(painted(stream.layout(ts, answer, 1)), painted(fresh_layout(ts, answer)))
          << "cut at " << k << " of \"" << answer << "\"";
    }
  }
}

// Counts the layouts it makes, and the ones of texts with a word.
class CountingTypesetter final : public Typesetter {
 public:
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override {
    ++made;
    return inner.make_text_layout(text, style, align, width, height, wrap);
  }
  FixedTypesetter inner;
  int made = 0;
};

std::string paragraphs(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "Paragraph " + std::to_string(i) + " of the answer, a few words long.\n\n";
  return out;
}

TEST(MarkdownStreamLayout, LaysOutOnlyWhatChanged) {
  CountingTypesetter ts;
  MarkdownStreamLayout stream;
  const std::string answer = paragraphs(40);
  // Streamed a few bytes at a time, each step lays out the open paragraph
  // and at most the one just settled, however long the answer has grown.
  int most = 0;
  for (size_t end = 5; end < answer.size(); end += 5) {
    ts.made = 0;
    stream.layout(ts, std::string_view(answer).substr(0, end), 1);
    most = std::max(most, ts.made);
  }
  EXPECT_LE(most, 2);

  ts.made = 0;
  EXPECT_EQ(stream.layout(ts, answer, 1).size(), 40u);
  const int settling = ts.made;
  ts.made = 0;
  stream.layout(ts, answer, 1);
  EXPECT_EQ(ts.made, 0) << "the same text again (the paint after the size query) lays nothing out";
  EXPECT_LE(settling, 2);

  // Another message, or another typesetter, starts afresh even with the same
  // text.
  stream.layout(ts, answer, 2);
  EXPECT_EQ(ts.made, 40);
  CountingTypesetter other;
  stream.layout(other, answer, 2);
  EXPECT_EQ(other.made, 40);
}

// A text that no longer begins with what was settled (the answer cleared
// while the model searches, then written again) is laid out afresh.
TEST(MarkdownStreamLayout, ARewrittenTextIsLaidOutAfresh) {
  FixedTypesetter ts;
  MarkdownStreamLayout stream;
  const std::string first = "## Old\n\nold words\n\n- item\n";
  stream.layout(ts, first, 1);
  for (const std::string& next : {std::string(), std::string("## New\n\nnew"), std::string("## Old\n\nold words\n\n"),
                                  std::string("## Old\n\nold"), first + "more\n", first + "less\n"}) {
    ASSERT_EQ(painted(stream.layout(ts, next, 1)), painted(fresh_layout(ts, next))) << next;
  }
}

}  // namespace
}  // namespace velka
