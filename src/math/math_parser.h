#pragma once
// Parses the TeX-like notation chat answers use for formulas. Never fails:
// unknown commands become upright text of their name, stray closers are
// dropped, missing arguments are empty and unclosed groups run to the end.

#include <string>
#include <string_view>

#include "math/math_node.h"

namespace velka {

// Groups, arguments and environments nested deeper than this are not
// interpreted any further: their characters are kept as ordinary symbols, so
// a hostile formula cannot exhaust the interface thread's stack.
inline constexpr int kMathMaxDepth = 64;

MathNode parse_math(std::string_view source);

// Removes every trailing "*" from an environment name.
std::string_view strip_star_suffix(std::string_view name);

}  // namespace velka
