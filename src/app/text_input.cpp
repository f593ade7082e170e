/*
 * Runs the island's single text line: entering and leaving an input mode, editing keys and typed
 * characters. The text is UTF-8 and the caret a byte offset, so each move and deletion goes
 * through the boundary helpers to avoid splitting a character. Keys arrive in on_text_input_key,
 * which edits the line or starts the action of the mode, while characters arrive in
 * on_text_input_char; both end in a refresh unless the action has seen to that. Taking the
 * keyboard on entry is paired with giving it back on leaving or deactivation.
 */
#include "app/text_input.h"

#include <algorithm>

#include "app/centre_settings.h"
#include "app/clipboard_history.h"
#include "app/island_modes.h"
#include "app/materials_app.h"
#include "app/mood_calls.h"
#include "app/quick_chat.h"
#include "app/refresh.h"
#include "base/utf.h"
#include "dock/pointer.h"
#include "ucd/ucd.h"
#include "today/today_note.h"

namespace velka {

namespace {

constexpr float kChatScrollStep = 40;

void empty_line(App& app) { app.input_text = InputLine{}; }

// UTF-8 continuation bytes have the top bits 10: in the bytes C3 A9, A9 is one and C3 is the lead
// byte.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The code point that ends just before `end`, and where it starts.
char32_t code_point_before(std::string_view text, size_t end, size_t& start) {
  start = end;
  // Steps back over continuation bytes to the lead byte, or to the start of the text if there is
  // none.
  while (start > 0) {
    --start;
    if (!is_continuation(text[start])) break;
  }
  size_t pos = start;
  return next_code_point(text, pos);
}

void erase_range(InputLine& line, uint64_t from, uint64_t to) {
  // from must not exceed to: the difference is unsigned and would wrap, erasing everything after
  // from.
  line.text.erase(from, to - from);
  line.caret = from;
}

// Tab and Ctrl+V: the first text of the list, as the Clipboard tab orders it.
void paste_first_text(App& app) {
  // The order list holds indices into items. Images are passed over, and with no text entry the
  // line stays as it was.
  for (uint64_t i : clipboard_list_order(app.clipboard)) {
    const ClipItem& item = app.clipboard.items[i];
    if (item.kind == ClipKind::Image) continue;
    insert_at_caret(app.input_text, item.text);
    return;
  }
}

void add_typed_today_task(App& app) {
  app.input_text.select_all = false;
  // The text is taken out before the line is emptied, since the task is added afterwards.
  const std::string text = std::move(app.input_text.text);
  empty_line(app);
  // A note that cannot be written keeps what it had; the line is empty all
  // the same, so the next task can be typed.
  if (app.today) (void)today_add_task(*app.today, text);
}

// Enter in each mode. True when the action already refreshed the island.
bool run_enter(App& app, InputMode mode) {
  switch (mode) {
    case InputMode::QuickChat: send_chat_question(app); return false;
    case InputMode::TodayTask: add_typed_today_task(app); return false;
    case InputMode::ClipboardSearch: {
      const std::vector<uint64_t> matches = filter_clipboard_history(app);
      // With no match nothing is pasted, the search text stays and the caller does the refresh.
      if (matches.empty()) return false;
      paste_clipboard_item(app, matches.front());
      return true;
    }
    case InputMode::CentreRequest: start_centre_assistant(app); return false;
    case InputMode::SetName: save_typed_centre_set(app); return true;
    case InputMode::TestRequest: submit_typed_material_request(app); return false;
    case InputMode::MoodText: submit_mood_request(app); return false;
    case InputMode::Off: break;
  }
  return false;
}

}  // namespace

void enter_input_mode(App& app, InputMode mode) {
  if (mode == InputMode::Off) return leave_input_mode(app);
  // Recorded only when coming from Off and before the keyboard is taken, so a switch from one mode
  // to another keeps the window that was in front at first.
  if (app.input_mode == InputMode::Off) app.prev_foreground = app.host->foreground_window();
  app.input_mode = mode;
  // Must come before the calls that bring back a failed request, or it would wipe the text they
  // restore.
  empty_line(app);
  // What was asked and failed comes back for the next try.
  if (mode == InputMode::MoodText) keep_failed_mood(app);
  if (mode == InputMode::CentreRequest) keep_failed_centre_request(app);
  if (mode == InputMode::TestRequest) keep_failed_material_request(app);
  app.host->take_keyboard();
  app.host->set_typing(true);
  refresh_island(app);
}

// Does not refresh the island; the caller has to, as the Escape branch of on_text_input_key does
// by running on to its end.
void leave_input_mode(App& app) {
  app.input_mode = InputMode::Off;
  empty_line(app);
  app.host->give_keyboard_back(app.prev_foreground);
  app.host->set_typing(false);
}

void drop_input_on_deactivate(App& app) {
  // Without an active mode there is no keyboard to give back, so nothing is touched.
  if (app.input_mode == InputMode::Off) return;
  app.input_mode = InputMode::Off;
  empty_line(app);
  app.host->give_keyboard_back(nullptr);  // the foreground is elsewhere already
  app.host->set_typing(false);
  refresh_island(app);
}

uint64_t next_char_boundary(const InputLine& line) {
  // The caret is clamped first, so one past the end yields the end. In "aé" a caret of 1 moves to
  // 3, as é takes two bytes.
  size_t pos = std::min<size_t>(line.caret, line.text.size());
  if (pos >= line.text.size()) return line.text.size();
  (void)next_code_point(line.text, pos);
  return pos;
}

uint64_t previous_char_boundary(const InputLine& line) {
  size_t start = 0;
  (void)code_point_before(line.text, std::min<size_t>(line.caret, line.text.size()), start);
  return start;
}

uint32_t caret_to_utf16_index(const InputLine& line) {
  const size_t end = std::min<size_t>(line.caret, line.text.size());
  uint32_t units = 0;
  // Code points above 0xFFFF take a surrogate pair: "a" followed by U+1F600 is 5 bytes but 3
  // units.
  for (size_t pos = 0; pos < end;) units += next_code_point(line.text, pos) > 0xFFFF ? 2 : 1;
  return units;
}

void insert_at_caret(InputLine& line, std::string_view text) {
  if (line.select_all) line = InputLine{};
  std::string kept;
  kept.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    // Of the control characters only the newline passes, so "a", tab, "b", CR, LF is inserted as
    // "ab" and a newline.
    if (c == U'\n' || (c >= 0x20 && (c < 0x7F || c > 0x9F))) append_utf8(kept, c);
  }
  // insert throws if the position lies past the end, so the caret is clamped first. It then
  // advances by the bytes kept, not by those passed in.
  line.caret = std::min<uint64_t>(line.caret, line.text.size());
  line.text.insert(line.caret, kept);
  line.caret += kept.size();
}

void delete_word_before_caret(InputLine& line) {
  const std::string_view text = line.text;
  const size_t caret = std::min<size_t>(line.caret, text.size());
  size_t end = caret;
  // Trailing white space first, one whole character at a time.
  while (end > 0) {
    size_t start = 0;
    if (!ucd::is_white_space(code_point_before(text, end, start))) break;
    end = start;
  }
  // Then the word itself, up to the white space before it.
  while (end > 0) {
    size_t start = 0;
    if (ucd::is_white_space(code_point_before(text, end, start))) break;
    end = start;
  }
  // For "one two" with two trailing spaces and the caret at 9, the first loop stops at 7 and the
  // second at 4, leaving "one ". Text after the caret stays.
  erase_range(line, end, caret);
}

// Returns true when the key was used and false when it means nothing in this mode. Cases that
// break share the refresh at the end; those that return true skip it.
bool on_text_input_key(App& app, InputMode mode, uint32_t key, bool ctrl, bool shift) {
  InputLine& line = app.input_text;
  // The cases below erase at the caret, and std::string::erase throws if that lies past the end.
  line.caret = std::min<uint64_t>(line.caret, line.text.size());
  switch (key) {
    case vk::kBack:
      if (line.select_all)
        line = InputLine{};
      else if (ctrl)
        delete_word_before_caret(line);
      else
        erase_range(line, previous_char_boundary(line), line.caret);
      break;
    case vk::kDelete:
      if (line.select_all)
        line = InputLine{};
      else
        line.text.erase(line.caret, next_char_boundary(line) - line.caret);
      break;
    case vk::kHome:
    case vk::kEnd:
      line.select_all = false;
      line.caret = key == vk::kHome ? 0 : line.text.size();
      break;
    case vk::kLeft:
    case vk::kRight:
      line.select_all = false;
      line.caret = key == vk::kLeft ? previous_char_boundary(line) : next_char_boundary(line);
      break;
    case vk::kUp:
    case vk::kDown:
      if (mode != InputMode::QuickChat) return false;
      // Up adds 40 and Down takes 40 away, stopping at zero: from 30, Down gives 0.
      app.chat_scroll = std::max(0.0f, app.chat_scroll + (key == vk::kUp ? kChatScrollStep : -kChatScrollStep));
      break;
    case vk::kTab:
      if (mode != InputMode::QuickChat) return false;
      paste_first_text(app);
      break;
    case vk::kReturn:
      // Tested before run_enter, so that Shift+Enter breaks the line in the chat; in other modes
      // Shift makes no difference.
      if (mode == InputMode::QuickChat && shift) {
        insert_at_caret(line, "\n");
        break;
      }
      if (run_enter(app, mode)) return true;
      break;
    case vk::kEscape:
      // In these three modes Escape closes the island to its sliver; in the others it ends only
      // the typing.
      if (mode == InputMode::QuickChat || mode == InputMode::TodayTask || mode == InputMode::ClipboardSearch) {
        close_to_sliver(app);
        return true;
      }
      leave_input_mode(app);  // the view stays open
      break;
    case vk::kA:
      if (!ctrl) return false;
      // An empty line is never marked as selected.
      line.select_all = !line.text.empty();
      break;
    case vk::kV:
      if (!ctrl) return false;
      paste_first_text(app);
      break;
    case vk::kN:
      if (!ctrl || mode != InputMode::QuickChat) return false;
      start_new_chat(app);
      return true;
    case vk::kC:
      // Ctrl+C copies the last answer only while the line is empty; with text in it the key is
      // reported as unused.
      if (!ctrl || mode != InputMode::QuickChat || !line.text.empty()) return false;
      copy_last_chat_answer(app);
      break;
    default:
      return false;
  }
  refresh_island(app);
  return true;
}

void on_text_input_char(App& app, char16_t unit) {
  // A character beyond 0xFFFF arrives as two units, such as D83D and DE00. pending_surrogate
  // carries the state between calls, and nothing is inserted until a whole character is there.
  const std::optional<char32_t> c = take_char_unit(app.pending_surrogate, unit);
  if (!c) return;
  std::string bytes;
  append_utf8(bytes, *c);
  insert_at_caret(app.input_text, bytes);
  refresh_island(app);
}

}  // namespace velka
