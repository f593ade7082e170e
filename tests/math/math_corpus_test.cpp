// A corpus of real formulas: each renders to the plain text kept beside it
// and lays out to a finite, non-empty box.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "gfx/fixed_text.h"
#include "math/math_layout.h"
#include "math/math_parser.h"
#include "math/math_text.h"
#include "support/support.h"

namespace velka {
namespace {

TEST(MathCorpus, FormulasRenderAndLayOut) {
  std::istringstream in(test::read_file(test::data_path("math/formulas.tsv")));
  FixedTypesetter ts;
  MathLayoutContext ctx{ts, 16};
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string source = line.substr(0, tab), text = line.substr(tab + 1);
    MathNode tree = parse_math(source);
    EXPECT_EQ(render_math_as_text(tree), text) << source;
    EXPECT_EQ(text.find('\\'), std::string::npos) << source;
    MathBox box = layout_math(ctx, tree, 16);
    EXPECT_GT(box.width, 0) << source;
    EXPECT_TRUE(std::isfinite(box.width) && std::isfinite(box.ascent) && std::isfinite(box.descent)) << source;
    EXPECT_GT(box.ascent + box.descent, 0) << source;
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace velka
