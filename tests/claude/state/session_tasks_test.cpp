#include "claude/state/session_tasks.h"

#include <gtest/gtest.h>

#include "claude/state/apply_event.h"
#include "state_fixture.h"
#include "support/support.h"

namespace velka {
namespace {

struct TaskFolder {
  test::TempDir claude;
  // Creates the folder as a side effect, so a test of a missing session must not call it for that
  // id.
  std::filesystem::path dir(const std::string& id = "sess") {
    auto d = claude.path() / "tasks" / id;
    std::filesystem::create_directories(d);
    return d;
  }
  void put(const std::string& name, const std::string& body, const std::string& id = "sess") {
    test::write_file(dir(id) / name, body);
  }
};

std::vector<std::string> contents(const std::optional<TodoProgress>& p) {
  std::vector<std::string> out;
  if (p)
    for (const auto& t : p->todos) out.push_back(t.content + ":" + t.status);
  return out;
}

TEST(SessionTasks, NumericOrderAndStatuses) {
  TaskFolder f;
  // By text "10" would sort before "2"; the expected order is numeric, and notes.json, having no
  // number, comes last.
  f.put("10.json", R"({"subject":"ten","status":"completed"})");
  f.put("2.json", R"({"subject":"two","status":"in_progress","activeForm":"Doing two"})");
  f.put("1.json", R"({"subject":"one"})");
  // A status that is not a string falls back to pending, as a missing one does.
  f.put("notes.json", R"({"subject":"notes","status":7})");
  f.put("3.json", R"({"subject":"three","status":"deleted"})");
  f.put("4.json", R"({"subject":"four","status":"Deleted"})");
  // Valid JSON that is not an object, here and in 6.json, still counts as a pending task with no
  // text, whereas malformed JSON in 7 and 8 is dropped.
  f.put("5.json", R"([1,2])");
  f.put("6.json", "null");
  f.put("7.json", R"({"subject":"bad"} trailing)");
  f.put("8.json", R"({"subject":)");
  f.put("9.JSON", R"({"subject":"upper"})");
  f.put(".json", R"({"subject":"dot"})");
  f.put("11.txt", R"({"subject":"txt"})");
  f.put("+12.json", R"({"subject":"twelve","activeForm":5})");
  std::filesystem::create_directories(f.dir() / "13.json");
  auto p = read_session_tasks(f.claude.path(), "sess");
  EXPECT_EQ(contents(p), (std::vector<std::string>{"one:pending", "two:in_progress", "four:Deleted", ":pending",
                                                   ":pending", "ten:completed", "twelve:pending", "notes:pending"}));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->current, "Doing two");
  EXPECT_EQ(p->done, 1u);
  EXPECT_EQ(p->total, 8u);
  // Index 6 is "twelve", whose activeForm is a number and so is ignored.
  EXPECT_FALSE(p->todos[6].active_form);
}

TEST(SessionTasks, UnconvertibleNameIsSkipped) {
  TaskFolder f;
  f.put("1.json", R"({"subject":"one"})");
  if (!test::write_unconvertible_name(f.dir(), "2.json", R"({"subject":"bad name"})"))
    GTEST_SKIP() << "the file system refuses such a name";
  f.put("3.json", R"({"subject":"three"})");
  std::optional<TodoProgress> p;
  ASSERT_NO_THROW(p = read_session_tasks(f.claude.path(), "sess"));
  EXPECT_EQ(contents(p), (std::vector<std::string>{"one:pending", "three:pending"}));
}

TEST(SessionTasks, NothingToReadGivesNone) {
  TaskFolder f;
  EXPECT_FALSE(read_session_tasks(f.claude.path(), "missing"));
  // With its only task deleted, the session has no list rather than a count of 0 of 0.
  f.put("1.json", R"({"status":"deleted"})");
  EXPECT_FALSE(read_session_tasks(f.claude.path(), "sess"));
}

TEST(SessionTasks, UnsafeIdsNeverReachTheFileSystem) {
  TaskFolder f;
  // A task folder outside the tasks folder that a crafted id could reach.
  test::write_file(f.claude.path() / "1.json", R"({"subject":"outside"})");
  // Covers separators, colons, a trailing dot or space, and Windows device names in any case, with
  // an extension or with a superscript digit.
  const char* unsafe[] = {"",   ".",  "..",  "..\\", "../..", "a/b",      "a\\b",   "C:x",        "a:b",
                          "x.", "x ", "CON", "nul",  "Com1",  "LPT9.txt", "aux .x", "COM\xC2\xB9"};
  for (const char* id : unsafe) {
    EXPECT_FALSE(is_safe_session_folder_name(id)) << id;
    EXPECT_FALSE(read_session_tasks(f.claude.path() / "tasks" / "x", id)) << id;
  }
  // The length is given because a plain literal would end at the zero byte and test only "a".
  EXPECT_FALSE(is_safe_session_folder_name(std::string_view("a\0b", 3)));
  // COM10 and CONSOLE merely begin like device names, and a dot is refused only at the end.
  for (const char* id : {"8f1c-42", "COM10", "CONSOLE", "a.b", ".hidden"})
    EXPECT_TRUE(is_safe_session_folder_name(id)) << id;
}

TEST(SessionTasks, LinkLoopIsNotFollowed) {
  TaskFolder f;
  f.put("1.json", R"({"subject":"one"})");
  std::error_code ec;
  // Errors are ignored: where links cannot be made, the folder holds just 1.json and the
  // expectation still holds.
  std::filesystem::create_directory_symlink(f.dir(), f.dir() / "loop", ec);
  std::filesystem::create_directory_symlink(f.dir(), f.dir() / "2.json", ec);
  EXPECT_EQ(contents(read_session_tasks(f.claude.path(), "sess")), (std::vector<std::string>{"one:pending"}));
}

// Anything but digits with an optional plus gives UINT64_MAX, which sorts last. So does
// 18446744073709551616, one more than 64 bits can hold.
TEST(SessionTasks, FileNumbers) {
  struct Case {
    const char* name;
    uint64_t want;
  } cases[] = {{"1.json", 1},
               {"+7.json", 7},
               {"007.json", 7},
               {"x.json", UINT64_MAX},
               {"+.json", UINT64_MAX},
               {"-1.json", UINT64_MAX},
               {"3", 3},
               {".5", UINT64_MAX},
               {"1.2.json", UINT64_MAX},
               {"18446744073709551616.json", UINT64_MAX},
               {"..", UINT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(task_file_number(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace velka
