/*
 * Checks how model ids become display names, which ids may be picked, and how fetched ids and a
 * configured one merge into a sorted list. The picker tests then follow a typed command to its
 * filter, the filter to the rows it keeps, and a selection to its scroll position and status line.
 * Each test builds its own data, so the order they run in does not matter.
 */
#include "chat/model_names.h"

#include <gtest/gtest.h>

#include "chat/model_picker.h"

namespace velka {
namespace {

// Hyphens split an id into words and empty words vanish. Neighbouring numbers join with dots, so
// "x-3-5-1" reads "X 3.5.1", while the 5 in "gpt-5-mini" has no number beside it and stands alone.
TEST(ModelNames, DisplayNames) {
  struct Case {
    const char* id;
    const char* name;
    // Set when a trailing "-free" was taken off. Only one is taken: "mimo-7b-free-free" keeps the
    // other as the word "Free".
    bool free;
  };
  const Case cases[] = {
      {"deepseek-v4.1-flash", "DeepSeek V4.1 Flash", false},
      {"claude-haiku-5-5", "Claude Haiku 5.5", false},
      {"glm-4.6", "GLM 4.6", false},
      {"minimax-m2-free", "MiniMax M2", true},
      {"free", "Free", false},
      {"kimi-k2--thinking", "Kimi K2 Thinking", false},
      {"opencode-claude", "Opencode Claude", false},
      {"qwen3-coder", "Qwen3 Coder", false},
      {"gpt-5-mini", "Gpt 5 Mini", false},
      {"x-3-5-1", "X 3.5.1", false},
      {"mimo-7b-free-free", "MiMo 7b Free", true},
      {"longcat-flash-chat", "LongCat Flash Chat", false},
      {"-deepseek--", "DeepSeek", false},
      {"", "", false},
      {"élan-ßeta", "Élan SSeta", false},
      {"5-5", "5.5", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_model_display_name(c.id), (ModelName{c.name, c.free})) << c.id;
  }
}

TEST(ModelNames, Pickable) {
  for (const char* id : {"gpt-5", "grok-4", "muse-1", "gemini-3-pro", "vendor-x-contributor"})
    EXPECT_FALSE(is_pickable_model_id(id)) << id;
  // Near misses stay pickable: the prefix needs its hyphen and lower case, and "-contributor"
  // counts only at the end.
  for (const char* id : {"gpt5", "gpt", "GPT-5", "contributor", "x-contributor-2", ""})
    EXPECT_TRUE(is_pickable_model_id(id)) << id;
  std::vector<std::string> ids{"gpt-5", "kimi-k2", "grok-4", "qwen3"};
  // Carried from call to call and moved past the id returned, so the second call goes on after
  // "kimi-k2" and skips "grok-4".
  size_t pos = 0;
  EXPECT_EQ(next_pickable_model_id(ids, pos), "kimi-k2");
  EXPECT_EQ(next_pickable_model_id(ids, pos), "qwen3");
  EXPECT_EQ(next_pickable_model_id(ids, pos), std::nullopt);
}

TEST(ModelNames, Merge) {
  EXPECT_EQ(merge_model_ids({"qwen3-coder", "kimi-k2"}, "gpt-5-mini"),
            (std::vector<std::string>{"gpt-5-mini", "kimi-k2", "qwen3-coder"}));
  EXPECT_EQ(merge_model_ids({"kimi-k2", "kimi-k2", "glm-4.6"}, ""), (std::vector<std::string>{"glm-4.6", "kimi-k2"}));
  EXPECT_EQ(merge_model_ids({"kimi-k2"}, "kimi-k2"), std::vector<std::string>{"kimi-k2"});
  // Equal names keep their order ("a-b" and "a--b" read alike).
  EXPECT_EQ(merge_model_ids({"a--b", "a-b", "A-b"}, ""), (std::vector<std::string>{"a--b", "a-b", "A-b"}));
  // A shorter name sorts before a longer one it begins.
  EXPECT_EQ(merge_model_ids({"kimi-k2-thinking", "kimi-k2"}, ""),
            (std::vector<std::string>{"kimi-k2", "kimi-k2-thinking"}));
  EXPECT_TRUE(compare_model_display_names("glm-4.6", "GPT-5"));
}

// Each id once, however the ids that share its name fall between its copies.
TEST(ModelNames, MergeListsEachIdOnce) {
  // Ids with one name tie in the sort, so copies of an id need not end up side by side: the first
  // row would still read kimi-k2, Kimi-K2, kimi-k2, and dropping adjacent copies alone would keep
  // both.
  struct Case {
    std::vector<std::string> fetched;
    const char* configured;
    std::vector<std::string> merged;
  } cases[] = {
      {{"kimi-k2", "Kimi-K2", "kimi-k2"}, "", {"kimi-k2", "Kimi-K2"}},
      {{"Kimi-K2", "kimi-k2", "Kimi-K2", "kimi-k2"}, "kimi-k2", {"Kimi-K2", "kimi-k2"}},
      {{"a-b", "a--b", "a-b", "glm-4.6", "a--b"}, "a-b", {"a-b", "a--b", "glm-4.6"}},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_model_ids(c.fetched, c.configured), c.merged) << c.fetched.size();
}

TEST(ModelPicker, Command) {
  struct Case {
    const char* input;
    std::optional<std::string> filter;
  };
  // Outer spaces go and inner ones stay. The wide space U+3000 also ends the command word.
  // Lower-casing can lengthen the text: U+0130 becomes two code points.
  const Case cases[] = {
      {"/MODEL  Kimi  ", "kimi"},
      {"/model", ""},
      {"  /model deep  FLASH", "deep  flash"},
      {"/model\u3000x", "x"},
      {"/modelx", std::nullopt},
      {"/models", std::nullopt},
      {"x /model", std::nullopt},
      {"/mode", std::nullopt},
      {"", std::nullopt},
      {"/Model \u0130", "i\u0307"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_model_command(c.input), c.filter) << c.input;
}

TEST(ModelPicker, Filter) {
  std::vector<std::string> ids{"deepseek-v4.1-flash", "deepseek-v4-pro", "kimi-k2", "minimax-m2-free"};
  EXPECT_EQ(filter_model_ids(ids, "deep flash"), std::vector<std::string>{"deepseek-v4.1-flash"});
  // Every word of the filter must match; "deep" alone is not enough.
  EXPECT_TRUE(filter_model_ids({"deepseek-v4.1-flash"}, "deep pro").empty());
  EXPECT_EQ(filter_model_ids(ids, ""), ids);
  EXPECT_EQ(filter_model_ids(ids, "  "), ids);
  // The id itself counts when the name does not hold the words.
  EXPECT_EQ(filter_model_ids(ids, "m2-free"), std::vector<std::string>{"minimax-m2-free"});
  EXPECT_EQ(filter_model_ids(ids, "K2"), std::vector<std::string>{"kimi-k2"});
  EXPECT_EQ(find_model_row(ids, "kimi-k2"), 2u);
  // An absent id gives row 0, the same answer as a match in the first row.
  EXPECT_EQ(find_model_row(ids, "absent"), 0u);
}

TEST(ModelPicker, Scroll) {
  struct Case {
    PickerScroll start;
    // Signed, while rows are unsigned: -1 from row 0 must stop there and not wrap to a huge
    // number.
    long step;
    size_t rows, visible;
    PickerScroll want;
  };
  const Case cases[] = {
      {{8, 0}, +1, 10, 7, {9, 3}},  // row 9 shows rows 3 to 9
      {{0, 0}, -1, 10, 7, {0, 0}},  // up from the first row stays
      {{9, 3}, +1, 10, 7, {9, 3}},  // down from the last row stays
      {{5, 3}, -3, 10, 7, {2, 2}},  // a selection above the window pulls it up
      {{0, 0}, +1, 0, 7, {0, 0}},   // an empty list: nothing moves
      {{2, 0}, +1, 3, 0, {2, 2}},   // no room counts as one row
      {{1, 0}, +9, 3, 7, {2, 0}},
  };
  for (const auto& c : cases) {
    PickerScroll s = c.start;
    move_model_picker_selection(s, c.step, c.rows, c.visible);
    EXPECT_EQ(s, c.want) << c.start.selected << " by " << c.step;
  }
  // Of 4 rows the last is 3, so selection 12 drops to 3; all 4 fit in 7 visible rows, so the
  // window returns to 0.
  PickerScroll shrunk{12, 9};
  clamp_model_picker_scroll(shrunk, 4, 7);  // the list got shorter under a filter
  EXPECT_EQ(shrunk, (PickerScroll{3, 0}));
  PickerScroll empty{5, 5};
  clamp_model_picker_scroll(empty, 0, 7);
  EXPECT_EQ(empty, (PickerScroll{0, 0}));
}

// The second flag wins over the others and reads "Offline". Without it, a false first flag reads
// as loading, and the third chooses between "2 of 9" and the plain total.
TEST(ModelPicker, Status) {
  EXPECT_EQ(model_picker_status(false, false, false, 1, 1), "Loading\u2026");
  EXPECT_EQ(model_picker_status(true, true, false, 3, 3), "Offline");
  EXPECT_EQ(model_picker_status(false, true, true, 0, 1), "Offline");
  EXPECT_EQ(model_picker_status(true, false, true, 2, 9), "2 of 9");
  EXPECT_EQ(model_picker_status(true, false, false, 9, 9), "9 models");
}

}  // namespace
}  // namespace velka
