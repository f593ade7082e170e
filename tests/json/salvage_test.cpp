// Splitting a damaged text into the pieces of its outermost container, so
// that each can be read alone.
#include <gtest/gtest.h>

#include "json/json.h"

namespace velka::json {
namespace {

using Split = std::vector<std::pair<std::string, std::string>>;  // key, value

std::optional<Split> split(std::string_view text) {
  auto pieces = split_outer_pieces(text);
  if (!pieces) return std::nullopt;
  Split out;
  for (const Piece& p : pieces->pieces) out.emplace_back(std::string(p.key), std::string(p.value));
  return out;
}

TEST(JsonSalvage, PiecesFollowTheStructureWhateverTheyHold) {
  struct Case {
    std::string text;
    std::optional<Split> pieces;
  };
  const std::vector<Case> cases = {
      {"[1, 2 ,3]", Split{{"", "1"}, {"", "2"}, {"", "3"}}},
      {" \r\n[ ] ", Split{}},
      {R"(["a,b","c]d",{"x":[1,2]},[3,[4]]])", Split{{"", R"("a,b")"}, {"", R"("c]d")"}, {"", R"({"x":[1,2]})"},
                                                     {"", "[3,[4]]"}}},
      // An escaped quote does not end the string, an escaped backslash does.
      {R"(["a\",b","c\\",1])", Split{{"", R"("a\",b")"}, {"", R"("c\\")"}, {"", "1"}}},
      // Damage inside one element stays in that element.
      {"[\"ok\",\"bad \xff byte\",\"ok2\"]", Split{{"", "\"ok\""}, {"", "\"bad \xff byte\""}, {"", "\"ok2\""}}},
      {"[\"raw\ttab\nline\",2]", Split{{"", "\"raw\ttab\nline\""}, {"", "2"}}},
      {R"([1e400,"\ud800","\q",2])", Split{{"", "1e400"}, {"", R"("\ud800")"}, {"", R"("\q")"}, {"", "2"}}},
      // Cut short: the last piece as it stands.
      {R"([1,{"a":)", Split{{"", "1"}, {"", R"({"a":)"}}},
      {R"(["a","b)", Split{{"", "\"a\""}, {"", "\"b"}}},
      // Empty pieces go; what follows the container does not count.
      {"[1,,2,]", Split{{"", "1"}, {"", "2"}}},
      {"[1] [2]", Split{{"", "1"}}},
      // Members: the key's text apart from the value's, split at the first
      // colon outside strings.
      {R"({"a:b" : "c:d", "e":{"f":1},"g")", Split{{R"("a:b")", R"("c:d")"}, {R"("e")", R"({"f":1})"}, {R"("g")", ""}}},
      {R"({})", Split{}},
      {"", std::nullopt},
      {"  1", std::nullopt},
      {R"("[1]")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text), c.pieces) << c.text;
  EXPECT_FALSE(split_outer_pieces("[1]")->object);
  EXPECT_TRUE(split_outer_pieces("{}")->object);
}

// Bracket nesting is only counted: no depth of damage can run the stack out.
TEST(JsonSalvage, DeepNestingIsCountedNotRecursed) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string text = "[1," + deep + ",2]";
  auto pieces = split_outer_pieces(text);
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->pieces.size(), 3u);
  EXPECT_EQ(pieces->pieces[1].value, deep);
  EXPECT_EQ(pieces->pieces[2].value, "2");
}

}  // namespace
}  // namespace velka::json
