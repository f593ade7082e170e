/*
 * Checks the tables that map command names to symbols and big operators, and characters to their
 * subscript and superscript forms. A lookup without a match gives an empty result, and names must
 * match whole and in case. One test walks the tables themselves, so adding a symbol means updating
 * the counts there.
 */
#include "math/math_symbols.h"

#include <gtest/gtest.h>

#include <set>

namespace velka {
namespace {

TEST(MathSymbols, LookupsAreExactAndCaseSensitive) {
  // A prefix ("alph"), an extension ("alphaa") and an overlong name must all miss, as must
  // function words such as sin, which the symbol table does not hold.
  const struct {
    const char* name;
    const char* text;  // nullptr: not in the table
    MathClass cls;
  } cases[] = {
      {"alpha", "α", MathClass::Ordinary},
      {"Alpha", nullptr, MathClass::Ordinary},
      {"Vert", "‖", MathClass::Ordinary},
      {"vert", "|", MathClass::Ordinary},
      {"mid", "∣", MathClass::Relation},
      {"cdot", "·", MathClass::BinaryOperator},
      {"cdots", "⋯", MathClass::Ordinary},
      {"lbrace", "{", MathClass::Opening},
      {"rbrace", "}", MathClass::Closing},
      {"le", "≤", MathClass::Relation},
      {"leq", "≤", MathClass::Relation},
      {"to", "→", MathClass::Relation},
      {"sin", nullptr, MathClass::Ordinary},
      {"log", nullptr, MathClass::Ordinary},
      {"det", nullptr, MathClass::Ordinary},
      {"", nullptr, MathClass::Ordinary},
      {"alph", nullptr, MathClass::Ordinary},
      {"alphaa", nullptr, MathClass::Ordinary},
      {"leftrightarrowxyz", nullptr, MathClass::Ordinary},
  };
  for (const auto& c : cases) {
    auto s = lookup_math_symbol(c.name);
    if (!c.text) {
      EXPECT_FALSE(s) << c.name;
      continue;
    }
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->text, c.text) << c.name;
    EXPECT_EQ(s->math_class, c.cls) << c.name;
  }
}

TEST(MathSymbols, TableShapes) {
  // Indexed by the MathClass value, so its six slots must match the enumerators.
  int per_class[6] = {};
  std::set<std::string_view> names;
  for (const MathSymbol& s : math_symbol_table()) {
    ++per_class[static_cast<int>(s.math_class)];
    EXPECT_TRUE(names.insert(s.name).second) << "duplicate " << s.name;
    // Every entry must be reachable through the lookup (the lookup stops
    // early on the table's length order).
    ASSERT_TRUE(lookup_math_symbol(s.name)) << s.name;
    EXPECT_EQ(lookup_math_symbol(s.name)->text, s.text);
  }
  // Entries per class, 120 in all; adding or reclassifying a symbol changes these counts. Slot 5
  // stays empty because no named symbol is punctuation.
  EXPECT_EQ(per_class[0], 59);
  EXPECT_EQ(per_class[1], 16);
  EXPECT_EQ(per_class[2], 37);
  EXPECT_EQ(per_class[3], 4);
  EXPECT_EQ(per_class[4], 4);
  EXPECT_EQ(per_class[5], 0);
  for (const MathBigOperator& op : math_big_operator_table()) {
    // Size is in bytes: signs such as ∑ take three in UTF-8, and "lim" has three letters.
    EXPECT_EQ(op.text.size(), 3u) << op.name;
    // A name in both tables would change its meaning with the table that is searched first.
    EXPECT_FALSE(lookup_math_symbol(op.name)) << op.name;
  }
}

TEST(MathSymbols, BigOperators) {
  auto integral = lookup_math_big_operator("int");
  ASSERT_TRUE(integral);
  EXPECT_EQ(integral->text, "∫");
  EXPECT_FALSE(integral->limits);
  auto lim = lookup_math_big_operator("lim");
  ASSERT_TRUE(lim);
  EXPECT_EQ(lim->text, "lim");
  EXPECT_TRUE(lim->limits);
  EXPECT_TRUE(lookup_math_big_operator("sum")->limits);
  EXPECT_FALSE(lookup_math_big_operator("oint")->limits);
  EXPECT_FALSE(lookup_math_big_operator("Sum"));
  EXPECT_FALSE(lookup_math_big_operator(""));
}

TEST(MathSymbols, ScriptMaps) {
  const struct {
    char32_t in;
    char32_t sub;  // 0: none
    char32_t sup;
  } cases[] = {
      {'0', U'₀', U'⁰'}, {'1', U'₁', U'¹'}, {'2', U'₂', U'²'},  {'3', U'₃', U'³'}, {'4', U'₄', U'⁴'}, {'9', U'₉', U'⁹'},
      {'+', U'₊', U'⁺'}, {'-', U'₋', U'⁻'}, {U'−', U'₋', U'⁻'}, {'=', U'₌', U'⁼'}, {'(', U'₍', U'⁽'}, {')', U'₎', U'⁾'},
      {'i', U'ᵢ', U'ⁱ'}, {'j', U'ⱼ', 0},    {'n', U'ₙ', U'ⁿ'},  {'x', U'ₓ', U'ˣ'}, {'k', U'ₖ', U'ᵏ'}, {'a', U'ₐ', 0},
      {'b', 0, 0},       {'T', 0, U'ᵀ'},    {'y', 0, U'ʸ'},     {U'′', 0, U'′'},   {'A', 0, 0},       {U'α', 0, 0},
  };
  for (const auto& c : cases) {
    // value_or(0) turns a missing form into the 0 of the table. The hyphen and the minus sign
    // U+2212 share their forms, while some letters have only one form, such as j, or none, such as
    // b.
    auto sub = to_subscript_char(c.in);
    auto sup = to_superscript_char(c.in);
    EXPECT_EQ(sub.value_or(0), c.sub) << static_cast<uint32_t>(c.in);
    EXPECT_EQ(sup.value_or(0), c.sup) << static_cast<uint32_t>(c.in);
  }
}

}  // namespace
}  // namespace velka
