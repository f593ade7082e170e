#include "base/file_io.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

// Names read from a folder listing or a setting can hold what the other side
// has no form for; the conversions must answer, never throw.
TEST(PathText, ConvertsWithoutThrowing) {
#ifdef _WIN32
  std::filesystem::path lone(std::wstring(L"a\xD800" L"b.json"));
  std::filesystem::path pair(std::wstring(L"\xD83D\xDE00.json"));
#else
  std::filesystem::path lone(std::string("a\xFF" "b.json"));
  std::filesystem::path pair(std::string("\xF0\x9F\x98\x80.json"));
#endif
  std::string text;
  ASSERT_NO_THROW(text = path_to_utf8(lone));
  EXPECT_EQ(path_to_exact_utf8(lone), std::nullopt);
  EXPECT_EQ(path_to_exact_utf8(pair), std::optional<std::string>("\xF0\x9F\x98\x80.json"));
  EXPECT_EQ(path_to_utf8(pair), "\xF0\x9F\x98\x80.json");
#ifdef _WIN32
  EXPECT_EQ(text, "a\xEF\xBF\xBD" "b.json");
#endif

  // Text that is not UTF-8 still gives a path, and valid text round-trips.
  ASSERT_NO_THROW(path_from_utf8("x\xC0\xAFy"));
  EXPECT_EQ(path_to_utf8(path_from_utf8("caf\xC3\xA9/\xE4\xB8\xAD.txt")), "caf\xC3\xA9/\xE4\xB8\xAD.txt");
}

}  // namespace
}  // namespace velka
