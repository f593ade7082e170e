// The public JSONTestSuite as the reference for the reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "json/json.h"
#include "support/support.h"

namespace velka::json {
namespace {

namespace fs = std::filesystem;

TEST(JsonSuite, AcceptsYRejectsNSurvivesI) {
  fs::path dir = test::data_path("JSONTestSuite/test_parsing");
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int y = 0, n = 0, i = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::string text = test::read_file(entry.path());
    // The suite judges syntax; duplicate keys are well-formed JSON there,
    // while our files reject them by default (checked on their own below).
    auto parsed = parse(text, {.duplicates = Duplicates::LastWins});
    if (name.starts_with("y_")) {
      ++y;
      EXPECT_TRUE(parsed.has_value()) << name << ": " << parsed.error().text();
    } else if (name.starts_with("n_")) {
      ++n;
      EXPECT_FALSE(parsed.has_value()) << name << " was accepted";
    } else if (name.starts_with("i_")) {
      ++i;  // either outcome is fine; it must simply return
    }
    // The pull reader's skipping path must agree with the tree builder.
    Reader r(text);
    bool skipped = r.skip_value().has_value() && r.expect_end().has_value();
    EXPECT_EQ(skipped, parsed.has_value()) << name;
  }
  EXPECT_GT(y, 90);
  EXPECT_GT(n, 180);
  EXPECT_GT(i, 20);
  EXPECT_FALSE(parse(test::read_file(dir / "y_object_duplicated_key.json")));
}

}  // namespace
}  // namespace velka::json
