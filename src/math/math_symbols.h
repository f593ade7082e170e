#pragma once
// The fixed vocabulary of the math notation: named symbols with their
// spacing class, big operators and limit words, and the Unicode sub- and
// superscript character maps used for plain-text formulas.

#include <optional>
#include <span>
#include <string_view>

#include "math/math_node.h"

namespace velka {

struct MathSymbol {
  std::string_view name;  // command name without the backslash
  std::string_view text;  // UTF-8, one character
  MathClass math_class;
};

struct MathBigOperator {
  std::string_view name;
  std::string_view text;  // three bytes: one operator character or a limit word
  bool limits;            // scripts above and below in display layout
};

// Exact, case-sensitive lookups of a command name.
std::optional<MathSymbol> lookup_math_symbol(std::string_view name);
std::optional<MathBigOperator> lookup_math_big_operator(std::string_view name);

// The whole tables, for checks against other references.
std::span<const MathSymbol> math_symbol_table();
std::span<const MathBigOperator> math_big_operator_table();

std::optional<char32_t> to_subscript_char(char32_t c);
std::optional<char32_t> to_superscript_char(char32_t c);
// The character a superscript character stands for ('²' is '2', '⁻' is
// '-'); nothing for any other, and for one that stands for itself.
std::optional<char32_t> from_superscript_char(char32_t c);

}  // namespace velka
