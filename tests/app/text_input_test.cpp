/*
 * Drives the island's text input through its key, character and mode functions and checks the App
 * and host state they leave behind. The line being edited lives in input_text as UTF-8 with a
 * caret and a select-all flag, while typed text arrives as UTF-16 units, one call for each.
 * Virtual keys go to on_text_input_key, whose result tells whether the editor used the key.
 * Entering a mode remembers the foreground window and takes the keyboard; leaving gives both back,
 * so the two calls belong together.
 */
#include "app/text_input.h"

#include <gtest/gtest.h>

#include "app/clipboard_history.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using test::Island;

// A key or a typed character of a sequence.
struct Press {
  uint32_t key = 0;        // a virtual key, or 0 for the characters below
  bool ctrl = false, shift = false;
  // A character beyond U+FFFF, such as an emoji, takes two units and so arrives in two calls.
  std::u16string chars;    // WM_CHAR units
};
Press key(uint32_t k, bool ctrl = false, bool shift = false) { return {k, ctrl, shift, {}}; }
Press type(std::u16string units) { return {0, false, false, std::move(units)}; }

struct EditCase {
  const char* what;
  std::string start;      // the line, caret at its end
  std::vector<Press> presses;
  std::string text;       // what the line holds afterwards
  // A byte offset into the UTF-8 text, not a character count: after "héllo" it is 6, since é takes
  // two bytes.
  uint64_t caret;
};

// Reads the mode from the App anew for each key, so a key that changes it affects the ones after
// it.
void run_presses(Island& i, const std::vector<Press>& presses) {
  for (const Press& p : presses) {
    if (p.key)
      on_text_input_key(i.app, i.app.input_mode, p.key, p.ctrl, p.shift);
    else
      for (char16_t u : p.chars) on_text_input_char(i.app, u);
  }
}

TEST(TextInput, TheLineEditorFollowsItsKeys) {
  // An emoji takes four bytes, so two steps left and one right end at 4. A high surrogate waits
  // for the next unit and is lost when that is not its pair. Ctrl+backspace first drops the spaces
  // before the caret, then the word: "hello  world  " becomes "hello  " with the caret at 7. A
  // no-break space is two bytes and an ideographic one three, hence the carets 3 and 4. Literals
  // are split before b because that hex digit would otherwise join the escape.
  const std::vector<EditCase> cases = {
      {"typing inserts at the caret", "", {type(u"héllo")}, "héllo", 6},
      {"an emoji from its surrogates is one character", "a", {type(u"\xD83D\xDE00"), key(vk::kLeft), type(u"b")},
       "ab😀", 2},
      {"a lone low surrogate is dropped", "a", {type(u"\xDE00" u"b")}, "ab", 2},
      {"a high surrogate that is not followed by its pair is forgotten", "", {type(u"\xD83Dx")}, "x", 1},
      {"C0 and C1 controls typed are dropped", "", {type(u"a\x01\x1B\x7F\x85\x9F" u"b")}, "ab", 2},
      {"backspace removes the whole emoji", "x😀", {key(vk::kBack)}, "x", 1},
      {"backspace at the start does nothing", "ab", {key(vk::kHome), key(vk::kBack)}, "ab", 0},
      {"left and right step over an emoji", "😀😀", {key(vk::kLeft), key(vk::kLeft), key(vk::kRight)}, "😀😀", 4},
      {"left and right stop at the ends", "ab", {key(vk::kRight), key(vk::kHome), key(vk::kLeft)}, "ab", 0},
      {"delete removes the character at the caret", "a😀b", {key(vk::kHome), key(vk::kRight), key(vk::kDelete)},
       "ab", 1},
      {"delete at the end does nothing", "ab", {key(vk::kDelete)}, "ab", 2},
      {"ctrl+backspace takes the word and the spaces after it", "hello  world  ", {key(vk::kBack, true)}, "hello  ", 7},
      {"ctrl+backspace stops after a no-break space", "a\u00A0word", {key(vk::kBack, true)}, "a\u00A0", 3},
      {"ctrl+backspace stops after an ideographic space", "a\u3000word", {key(vk::kBack, true)}, "a\u3000", 4},
      {"ctrl+backspace over white space only empties", " \t\u2003 ", {key(vk::kBack, true)}, "", 0},
      {"ctrl+backspace in the middle keeps what follows", "one two", {key(vk::kLeft), key(vk::kBack, true)}, "one o",
       4},
      {"ctrl+a then a letter leaves the letter", "some text", {key(vk::kA, true), type(u"x")}, "x", 1},
      {"ctrl+a then backspace empties", "some text", {key(vk::kA, true), key(vk::kBack)}, "", 0},
      {"ctrl+a then delete empties", "some text", {key(vk::kA, true), key(vk::kDelete)}, "", 0},
      {"ctrl+a on an empty line selects nothing", "", {key(vk::kA, true), type(u"x"), type(u"y")}, "xy", 2},
      {"home or an arrow ends select-all", "ab", {key(vk::kA, true), key(vk::kEnd), type(u"c")}, "abc", 3},
      {"shift+enter in quick chat keeps a line feed", "a", {key(vk::kReturn, false, true), type(u"b")}, "a\nb", 3},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    Island i;
    i.app.input_mode = InputMode::QuickChat;
    i.app.input_text = {c.start, c.start.size(), false};
    run_presses(i, c.presses);
    EXPECT_EQ(i.app.input_text.text, c.text);
    EXPECT_EQ(i.app.input_text.caret, c.caret);
  }
}

TEST(TextInput, InsertingKeepsLineFeedsAndDropsOtherControls) {
  InputLine line{"[]", 1, false};
  // The tab, the carriage return, DEL and U+0085 go; the line feed and U+2028, which is not a
  // control character, stay. The literal is split before d, a hex digit that would otherwise join
  // the escape.
  insert_at_caret(line, "a\tb\r\nc\x7f\xc2\x85" "d\xe2\x80\xa8");
  EXPECT_EQ(line.text, "[ab\ncd\u2028]");
  EXPECT_EQ(line.caret, line.text.size() - 1);
  // Five bytes are a and the four-byte emoji, in UTF-16 1 + 2 = 3 units. In the next check é and €
  // are also five bytes, yet two units.
  EXPECT_EQ(caret_to_utf16_index({"a😀b", 5, false}), 3u);
  EXPECT_EQ(caret_to_utf16_index({"é€", 5, false}), 2u);
  EXPECT_EQ(next_char_boundary({"a€", 1, false}), 4u);
  EXPECT_EQ(next_char_boundary({"a€", 4, false}), 4u);
}

TEST(TextInput, TabAndCtrlVPasteTheFirstTextOfTheHistory) {
  Island i;
  i.app.input_mode = InputMode::QuickChat;
  // The image comes first but is no text, so the second entry is pasted. Pasting drops its tab and
  // carriage return and keeps the line feed.
  i.app.clipboard.items = {
      {ClipKind::Image, "Image 2 × 2", 90, false, {1, 2, 3}},
      {ClipKind::Text, "a\tb\r\nc", 80, false, {}},
      {ClipKind::Text, "older", 10, false, {}},
  };
  EXPECT_TRUE(on_text_input_key(i.app, InputMode::QuickChat, vk::kTab, false, false));
  EXPECT_EQ(i.app.input_text.text, "ab\nc");

  // Ctrl+V works in every mode; Tab only in quick chat.
  i.app.input_mode = InputMode::TodayTask;
  i.app.input_text = {};
  EXPECT_FALSE(on_text_input_key(i.app, InputMode::TodayTask, vk::kTab, false, false));
  EXPECT_TRUE(on_text_input_key(i.app, InputMode::TodayTask, vk::kV, true, false));
  EXPECT_EQ(i.app.input_text.text, "ab\nc");

  // A pinned entry lists first, so it is the one pasted.
  i.app.clipboard.items[2].pinned = true;
  i.app.input_text = {};
  on_text_input_key(i.app, InputMode::TodayTask, vk::kV, true, false);
  EXPECT_EQ(i.app.input_text.text, "older");

  // Only images: nothing, but the key is still the editor's.
  i.app.clipboard.items.erase(i.app.clipboard.items.begin() + 1, i.app.clipboard.items.end());
  i.app.input_text = {};
  EXPECT_TRUE(on_text_input_key(i.app, InputMode::TodayTask, vk::kV, true, false));
  EXPECT_EQ(i.app.input_text.text, "");
}

TEST(TextInput, KeysThatAreNotTheEditorsPassOn) {
  Island i;
  i.app.input_mode = InputMode::QuickChat;
  i.app.input_text = {"typed", 5, false};
  // Ctrl+C with text typed is not a copy of the line.
  EXPECT_FALSE(on_text_input_key(i.app, InputMode::QuickChat, vk::kC, true, false));
  // A letter key without Ctrl is left alone, because its text comes separately through
  // on_text_input_char.
  EXPECT_FALSE(on_text_input_key(i.app, InputMode::QuickChat, 'X', false, false));
  EXPECT_FALSE(on_text_input_key(i.app, InputMode::QuickChat, vk::kA, false, false));
  EXPECT_FALSE(on_text_input_key(i.app, InputMode::MoodText, vk::kUp, false, false));
  EXPECT_FALSE(on_text_input_key(i.app, InputMode::TodayTask, vk::kN, true, false));
  EXPECT_EQ(i.app.input_text.text, "typed");

  // Up and Down scroll the chat, never below 0.
  EXPECT_TRUE(on_text_input_key(i.app, InputMode::QuickChat, vk::kUp, false, false));
  // One Up adds 40. The first Down returns to 0, and the second would give -40 but is held at 0.
  EXPECT_EQ(i.app.chat_scroll, 40);
  on_text_input_key(i.app, InputMode::QuickChat, vk::kDown, false, false);
  on_text_input_key(i.app, InputMode::QuickChat, vk::kDown, false, false);
  EXPECT_EQ(i.app.chat_scroll, 0);
}

TEST(TextInput, EnteringTakesTheKeyboardAndLeavingGivesItBack) {
  Island i;
  const auto editor = reinterpret_cast<WindowHandle>(0x500);
  // Set before entering, since enter_input_mode records the window that is in front at that
  // moment.
  i.host->foreground = editor;
  enter_input_mode(i.app, InputMode::TodayTask);
  EXPECT_EQ(i.app.input_mode, InputMode::TodayTask);
  EXPECT_EQ(i.app.prev_foreground, editor);
  EXPECT_TRUE(i.host->keyboard_taken);
  EXPECT_TRUE(i.host->typing);
  EXPECT_EQ(i.host->foreground, i.host->input_window_handle);

  // Switching modes keeps the window from before the first one.
  i.app.input_text = {"half", 4, true};
  // By now the input window itself is in front. Recording it would make leave_input_mode hand the
  // foreground to the island's own window instead of the editor.
  enter_input_mode(i.app, InputMode::QuickChat);
  EXPECT_EQ(i.app.prev_foreground, editor);
  EXPECT_EQ(i.app.input_text.text, "");
  EXPECT_FALSE(i.app.input_text.select_all);

  leave_input_mode(i.app);
  EXPECT_EQ(i.app.input_mode, InputMode::Off);
  EXPECT_FALSE(i.host->keyboard_taken);
  EXPECT_FALSE(i.host->typing);
  EXPECT_EQ(i.host->foreground, editor);

  // Losing activation ends typing without taking the foreground back.
  enter_input_mode(i.app, InputMode::QuickChat);
  const auto other = reinterpret_cast<WindowHandle>(0x600);
  i.host->foreground = other;
  i.app.input_text = {"abc", 3, false};
  // Another window is already in front, so ending the input must not restore prev_foreground; that
  // would pull the focus away from it.
  drop_input_on_deactivate(i.app);
  EXPECT_EQ(i.app.input_mode, InputMode::Off);
  EXPECT_EQ(i.app.input_text.text, "");
  EXPECT_EQ(i.host->foreground, other);
  EXPECT_FALSE(i.host->typing);
}

TEST(TextInput, EscapeAndEnterByMode) {
  struct Case {
    InputMode mode;
    IslandMode shown;
    IslandMode after_escape;
  };
  // Escape ends the input in all five modes, but it folds the island to Sliver for quick chat, the
  // task and the clipboard search, and leaves the mood and settings panels open.
  for (const Case& c : {Case{InputMode::QuickChat, IslandMode::Chat, IslandMode::Sliver},
                        Case{InputMode::TodayTask, IslandMode::ShelfToday, IslandMode::Sliver},
                        Case{InputMode::ClipboardSearch, IslandMode::ShelfClipboard, IslandMode::Sliver},
                        Case{InputMode::MoodText, IslandMode::Mood, IslandMode::Mood},
                        Case{InputMode::CentreRequest, IslandMode::ShelfSettings, IslandMode::ShelfSettings}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Island i;
    i.app.mode = c.shown;
    enter_input_mode(i.app, c.mode);
    EXPECT_TRUE(on_text_input_key(i.app, c.mode, vk::kEscape, false, false));
    EXPECT_EQ(i.app.input_mode, InputMode::Off);
    EXPECT_EQ(i.app.mode, c.after_escape);
  }

  // Enter in the task input without today's note clears the line and adds
  // nothing; the input stays for the next task.
  Island i;
  i.app.mode = IslandMode::ShelfToday;
  enter_input_mode(i.app, InputMode::TodayTask);
  i.app.input_text = {"Buy graph paper", 15, true};
  EXPECT_TRUE(on_text_input_key(i.app, InputMode::TodayTask, vk::kReturn, false, false));
  EXPECT_EQ(i.app.input_text.text, "");
  EXPECT_EQ(i.app.input_mode, InputMode::TodayTask);
  EXPECT_FALSE(i.app.today);
}

TEST(TextInput, EnterInTheClipboardSearchPastesTheFirstMatch) {
  Island i;
  i.app.mode = IslandMode::ShelfClipboard;
  i.app.clipboard.items = {{ClipKind::Text, "lunch at noon", 50, false, {}},
                           {ClipKind::Link, "https://example.org/Passport", 40, false, {}}};
  enter_input_mode(i.app, InputMode::ClipboardSearch);
  i.app.input_text = {"zebra", 5, false};
  on_text_input_key(i.app, InputMode::ClipboardSearch, vk::kReturn, false, false);
  EXPECT_EQ(i.app.mode, IslandMode::ShelfClipboard);  // nothing matched
  EXPECT_TRUE(i.host->clipboard.empty());

  // The search ignores case and finds PASS inside Passport. The link is second in the list, so
  // this pastes the first match rather than the first entry.
  i.app.input_text = {"PASS", 4, false};
  on_text_input_key(i.app, InputMode::ClipboardSearch, vk::kReturn, false, false);
  ASSERT_EQ(i.host->clipboard.size(), 1u);
  EXPECT_EQ(i.host->clipboard[0].text, "https://example.org/Passport");
  EXPECT_EQ(i.app.mode, IslandMode::Sliver);
  EXPECT_EQ(i.app.input_mode, InputMode::Off);
  // The text is on the clipboard at once, but the paste itself waits for this timer, with the
  // shelf already closed and the input ended.
  EXPECT_EQ(i.host->armed.at(kPasteTimer), kPasteDelayMs);
}

}  // namespace
}  // namespace velka
