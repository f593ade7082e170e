/*
 * Checks the plain-text form of formulas, taking each source through parse_math and
 * render_math_as_text and comparing the line that comes out. The cases cover spacing, scripts, the
 * parentheses that keep a flat line unambiguous, and combining marks.
 */
#include "math/math_text.h"

#include <gtest/gtest.h>

#include "math/math_parser.h"

namespace velka {
namespace {

std::string text_of(const char* source) { return render_math_as_text(parse_math(source)); }

TEST(MathText, RendersFormulasAsOneLine) {
  // A script turns into raised or lowered characters only if each of its characters has such a
  // form: "n+1" gives ⁿ⁺¹, but π has none, so "i\pi" becomes ^(iπ), and a single α goes without
  // parentheses. Fractions wrap a part that holds an operator, as in (a + b)/2. Accents put the
  // combining mark after each letter, and adjacent spaces merge into one.
  const struct {
    const char* source;
    const char* text;
  } cases[] = {
      {"x^2", "x²"},
      {"x^{10}", "x¹⁰"},
      {"x_1^2", "x₁²"},
      {"x^2_1", "x₁²"},
      {"e^{i\\pi}", "e^(iπ)"},
      {"x_{ij}", "xᵢⱼ"},
      {"x_{\\alpha}", "x_α"},
      {"a_{b}", "a_b"},
      {"x^{n+1}", "xⁿ⁺¹"},
      {"x^{ }", "x"},
      {"a+b=c", "a + b = c"},
      {"-x", "−x"},
      // A minus with nothing before it to subtract from is a sign.
      {"x=-b", "x = −b"},
      {"a-b", "a − b"},
      {"(-b)", "(−b)"},
      {"a,-b", "a, −b"},
      {"a+-b", "a + −b"},
      {"\\sum_i -x", "∑ᵢ−x"},
      {"a\\,-b", "a − b"},
      {"a, b", "a, b"},
      {"a,b", "a, b"},
      {"{a+}", "a +"},
      {"\\frac{a}{b}", "a/b"},
      {"\\frac{a+b}{2}", "(a + b)/2"},
      {"\\frac{1}{x-1}", "1/(x − 1)"},
      {"\\frac{-1}{2}", "(−1)/2"},
      {"\\frac{a-b}{c-d}", "(a − b)/(c − d)"},
      {"\\frac12", "12/"},
      {"\\sqrt{2}", "√2"},
      {"\\sqrt{x+1}", "√(x + 1)"},
      {"\\sum_{i=1}^n i", "∑ᵢ₌₁ⁿi"},
      {"\\int_0^1 f", "∫₀¹f"},
      {"\\vec{v}", "v\u20D7"},
      {"\\bar{xy}", "x\u0304y\u0304"},
      {"\\hat{}", ""},
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "(a b; c d)"},
      {"\\left| x \\right|", "|x|"},
      {"\\boxed{x}", "x"},
      {"\\boxed{\\boxed{x+1}}", "x + 1"},
      {"a\\quad b", "a b"},
      {"a\\!b", "ab"},
      {"a\\,b", "a b"},
      {"", ""},
      {"\\lim_{x\\to 0}", "lim_(x→0)"},
      {"\\text{if } x > 0", "if x > 0"},
      {"\\alpha \\leq \\beta", "α ≤ β"},
      // A part's parentheses, script and marks go about that part alone,
      // wherever it stands after others.
      {"a + \\frac{x}{y+1}", "a + x/(y + 1)"},
      {"b^{\\frac{1}{2}}", "b^(1/2)"},
      {"y + \\hat{ab}", "y + a\u0302b\u0302"},
      {"\\sqrt{a}\\sqrt{b+c}", "√a√(b + c)"},
      {"x^{ a  b }", "x^(ab)"},
      {"k\\cdot\\left( \\frac{ a }{ b } \\right)^{2}", "k · (a/b)²"},
      {"z = \\frac{\\sqrt{x^2+1}}{\\boxed{ q }}_{\\alpha \\beta}", "z = (√(x² + 1))/q_(αβ)"},
      {"u,\\;\\begin{cases} 1 & x \\\\ 0 \\end{cases}, w", "u, {1 x; 0, w"},
      {"x^{\\text{max}}", "x^(max)"},
      {"\\binom{n}{k}^2 + \\dot{x}_1", "(n; k)² + x\u0307₁"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.source), c.text) << c.source;
}

}  // namespace
}  // namespace velka
