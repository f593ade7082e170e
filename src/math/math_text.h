#pragma once
// Inline formulas are shown as one line of Unicode text inside a paragraph:
// 'x² + y²', '(a + b)/2', '√(x + 1)', '∑ᵢ₌₁ⁿ'.

#include <string>

#include "math/math_node.h"

namespace velka {

std::string render_math_as_text(const MathNode& node);

}  // namespace velka
