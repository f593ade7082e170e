// Python's json module as a second, independent reader and writer of the
// usage index: it must read what we write, and what it writes back from that
// must read as the same index, every float to the bit.
#include <gtest/gtest.h>

#include "claude/usage/usage_index.h"
#include "support/support.h"

namespace velka::usage {
namespace {

constexpr const char* kRewrite = R"(import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    value = json.load(f)
sys.stdout.write(json.dumps(value, ensure_ascii=False, separators=(",", ":")))
)";

std::string through_python(const test::TempDir& dir, const std::string& text) {
  test::write_file(dir.path() / "rewrite.py", kRewrite);
  test::write_file(dir.path() / "in.json", text);
  return test::command_output("/usr/bin/python3 '" + (dir.path() / "rewrite.py").string() + "' '" +
                              (dir.path() / "in.json").string() + "'");
}

TEST(UsageIndexPython, PythonReadsWhatWeWriteAndWeReadWhatItWritesBack) {
  Index index;
  FileState f;
  f.offset = 18446744073709551615u;
  f.last_key = "msg_\xc3\xa9|req\x01\"\\";
  f.last_tokens = {1, 2, 3, 4, 18446744073709551615u};
  f.last_model = "claude-sonnet-4-5";
  f.last_day = "2025-03-07";
  f.last_hour = 4294967295u;
  index.files["C:\\Users\\\xc3\xa9mile\\p\x7f.jsonl"] = f;
  index.files["/b"] = FileState{};
  Day d;
  d.tokens = {10, 20, 30, 40, 50};
  d.cost = 0.1 + 0.2;
  for (int h = 0; h < 24; ++h) d.hours_cost.push_back(h * 1e-7 + h / 3.0);
  d.hours_cost[5] = 1e300;
  d.hours_cost[6] = 5e-324;
  d.hours_cost[7] = -0.0;
  d.messages = 7;
  index.days["2025-03-07"] = d;
  index.days["2025-03-06"] = Day{};

  test::TempDir dir;
  const std::string ours = usage_index_text(index);
  const std::string theirs = through_python(dir, ours);
  ASSERT_FALSE(theirs.empty()) << "python3 did not read: " << ours;
  auto back = parse_usage_index(theirs);
  ASSERT_TRUE(back) << theirs;
  EXPECT_EQ(*back, index);
}

}  // namespace
}  // namespace velka::usage
