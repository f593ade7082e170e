/*
 * Pins down how formula source becomes a tree, including malformed source, which yields a tree
 * instead of an error. The table cases compare the one-line form from dump, where kinds, classes
 * and nesting show. The nesting tests look mostly at the plain text from render_math_as_text,
 * which also sends the deep trees through the renderer, and they probe the bound kMathMaxDepth
 * from both sides.
 */
#include "math/math_parser.h"

#include <gtest/gtest.h>

#include "math/math_symbols.h"
#include "math/math_text.h"
#include "math_dump.h"

namespace velka {
namespace {

using test::dump;

struct ParseCase {
  const char* source;
  const char* tree;
};

TEST(MathParser, TreesOfTypicalAndMalformedFormulas) {
  // A missing argument becomes an empty row, as in "x^" and "\frac", and a second superscript
  // replaces the first. Digits form one token, so "\frac12" takes 12 as numerator and leaves the
  // denominator empty. A stray closer, as in "a}b", ends the row, and what follows becomes a row
  // of its own. An "&" turns into a 0.5 space inside the row, and a top-level "\\" makes the whole
  // result a matrix. Unknown commands stay as text of their name.
  const ParseCase cases[] = {
      {"", "[]"},
      {"   ", "[]"},
      {"x", "[x]"},
      {"12.5", "['12.5']"},
      {"1.2.3", "['1.2.3']"},
      {"a-b", "[a −/b b]"},
      {"a=b", "[a =/r b]"},
      {"f(x)", "[f (/o x )/c]"},
      {"a,b;c", "[a ,/p b ;/p c]"},
      {"a*b", "[a ∗/b b]"},
      {"x^2", "[sc(x,-,'2')]"},
      {"x_{ij}^{n+1}", "[sc(x,[i j],[n +/b '1'])]"},
      {"x^a^b", "[sc(x,-,b)]"},
      {"x_1^2", "[sc(x,'1','2')]"},
      {"^2", "[sc([],-,'2')]"},
      {"x^", "[sc(x,-,[])]"},
      {"x'", "[x ′]"},
      {"\\frac{a}{b}", "[frac([a],[b])]"},
      {"\\dfrac ab", "[frac(a,b)]"},
      {"\\frac12", "[frac('12',[])]"},
      {"\\frac", "[frac([],[])]"},
      {"\\sqrt[3]{x}", "[sqrt([x])]"},
      {"\\sqrt[3", "[sqrt([])]"},
      {"\\boxed{x}", "[box([x])]"},
      {"\\left( \\frac{1}{2} \\right)", "[del((,),[frac(['1'],['2'])])]"},
      {"\\left. x \\right|", "[del(,|,[x])]"},
      {"\\left\\langle x \\right\\rangle", "[del(⟨,⟩,[x])]"},
      {"\\left\\{ x \\right\\}", "[del({,},[x])]"},
      {"\\left\\| x \\right\\Vert", "[del(‖,‖,[x])]"},
      {"\\left\\foo x \\right", "[del(,,[x])]"},
      {"\\left( x", "[del((,,[x])]"},
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "[del((,),mat([a sp0.5 b];[c sp0.5 d]))]"},
      {"\\begin{bmatrix}1\\end{bmatrix}", "[del([,],mat(['1']))]"},
      {"\\begin{vmatrix}x\\end{vmatrix}", "[del(|,|,mat([x]))]"},
      {"\\begin{cases} x & y \\end{cases}", "[del({,,mat([x sp0.5 y]))]"},
      {"\\begin{align*}a\\\\b\\end{align*}", "[mat([a];[b])]"},
      {"\\begin{array}{cc}a&b\\end{array}", "[mat([a sp0.5 b])]"},
      {"\\begin{pmatrix*}x\\end{pmatrix*}", "[del((,),mat([x]))]"},
      {"a \\\\ b", "mat([a];[b])"},
      {"a \\\\", "mat([a];[])"},
      {"\\sum_{i=1}^n", "[sc(op(∑,L),[i =/r '1'],n)]"},
      {"\\int_0^1", "[sc(op(∫),'0','1')]"},
      {"\\lim_{x\\to 0}", "[sc(op(lim,L),[x →/r '0'],-)]"},
      {"\\sin x", "['sin' x]"},
      {"\\foo", "['foo']"},
      {"\\biggl(", "['biggl' (/o]"},
      {"\\big( x", "[[] (/o x]"},
      {"\\mathbb{R}", "['R']"},
      {"\\text{if } x", "['if ' x]"},
      {"\\text x", "['' x]"},
      {"\\text{a{b}c}", "['a{b}c']"},
      {"\\text{open", "['open']"},
      {"a}b", "[[a] [b]]"},
      {"}", "[]"},
      {"\\right)", "[[] [)/c]]"},
      {"\\end{x}y", "[[] [y]]"},
      {"\\{x\\}", "[{ x }]"},
      {"\\$5", "[$ '5']"},
      {"\\", "['']"},
      {"a\\quad b\\qquad c", "[a sp1 b sp2 c]"},
      {"a\\,b\\:c\\;d\\ e\\!f~g", "[a sp0.17 b sp0.22 c sp0.28 d sp0.33 e sp0 f sp0.33 g]"},
      {"\\hat x \\widehat{ab}", "[acc2(x) acc2([a b])]"},
      {"\\dot a\\ddot b\\bar c\\vec d\\tilde e", "[acc0(a) acc1(b) acc3(c) acc4(d) acc5(e)]"},
      {"\\binom{n}{k}", "[del((,),mat([n];[k]))]"},
      {"\\alpha\\Alpha", "[α 'Alpha']"},
      {"\\cdot\\cdots\\mid", "[·/b ⋯ ∣/r]"},
      {"{a}", "[[a]]"},
      {"{", "[[]]"},
      {"x^}", "[sc(x,-,})]"},
      {"é∀", "[é ∀]"},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(dump(parse_math(c.source)), c.tree) << "source: " << c.source;
  }
}

TEST(MathParser, StripStarSuffix) {
  // Drops the whole run of stars at the end, even if nothing is left; a star inside the name
  // stays.
  EXPECT_EQ(strip_star_suffix("pmatrix*"), "pmatrix");
  EXPECT_EQ(strip_star_suffix("x**"), "x");
  EXPECT_EQ(strip_star_suffix("**"), "");
  EXPECT_EQ(strip_star_suffix("a*b"), "a*b");
}

// A chat answer of nothing but openers must neither exhaust the stack nor
// lose its text: past the depth bound the characters stay as symbols.
TEST(MathParser, DeepNestingIsBoundedAndKeepsTheText) {
  const struct {
    std::string source;
    const char* kept;  // a character that must survive into the plain text
  } cases[] = {
      {std::string(100000, '{'), "{"},
      {std::string(50000, '{') + "x" + std::string(50000, '}'), "x"},
      {[] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "\\frac";
         return s;
       }(),
       "frac"},
      {[] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "\\left(";
         return s;
       }(),
       "left"},
      {[] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "\\sqrt{x^{";
         return s;
       }(),
       "{"},
      {std::string(100000, '['), "["},
  };
  for (const auto& c : cases) {
    MathNode tree = parse_math(c.source);
    // Rendering walks the same tree, so one that is too deep could still exhaust the stack here
    // after the parser got through.
    std::string text = render_math_as_text(tree);
    EXPECT_NE(text.find(c.kept), std::string::npos) << c.source.substr(0, 20);
  }
}

// The bound counts groups: 64 nested ones are read as groups, the 65th
// and deeper are kept as text.
TEST(MathParser, SixtyFourNestedGroupsParse) {
  // Runs from one group to four past the bound, so both sides of the limit are covered. The x
  // stands outside the groups and must still come last in the text.
  for (int groups = 1; groups <= kMathMaxDepth + 4; ++groups) {
    std::string source = std::string(groups, '{') + "\\alpha" + std::string(groups, '}') + "x";
    std::string text = render_math_as_text(parse_math(source));
    if (groups <= kMathMaxDepth) {
      EXPECT_EQ(text, "\xCE\xB1x") << groups << " groups";  // "αx"
    } else {
      // From 65 groups on, the innermost braces and the command's name come through as characters,
      // without the backslash.
      EXPECT_NE(text.find("{alpha}"), std::string::npos) << groups << " groups: " << text;
      EXPECT_EQ(text.back(), 'x') << groups << " groups";
    }
  }
}

TEST(MathParser, BracesKeptAsTextPastTheBoundStayBalanced) {
  // Past the bound "{...}" pairs are text; the "}" that closes a kept "{"
  // must not close an outer group, or the tail would escape the formula.
  std::string source = std::string(kMathMaxDepth + 10, '{') + "a" + std::string(kMathMaxDepth + 10, '}') + "b";
  MathNode tree = parse_math(source);
  std::string text = render_math_as_text(tree);
  // 74 pairs are opened and 64 are read as groups, so ten stay as text; the innermost two show as
  // "{{a}}".
  EXPECT_NE(text.find("{{a}}"), std::string::npos) << text;
  ASSERT_EQ(tree.kind, MathNode::Kind::Row);
  // b must be an item of the outermost row, which holds only if each kept "}" was paired with a
  // kept "{".
  EXPECT_EQ(dump(tree.items.back()), "b");
}

}  // namespace
}  // namespace velka
