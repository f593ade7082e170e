#pragma once
// The island's one-line text input: entering and leaving an input mode (the
// input window takes the keyboard and gives it back), the line editor, and
// what Enter does in each mode.

#include <cstdint>
#include <string_view>

#include "app/app.h"

namespace velka {

// Virtual-key codes the editor knows (the values Windows sends).
namespace vk {
inline constexpr uint32_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B;
inline constexpr uint32_t kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
inline constexpr uint32_t kDelete = 0x2E;
inline constexpr uint32_t kA = 0x41, kC = 0x43, kN = 0x4E, kV = 0x56;
}  // namespace vk

// Starts typing in `mode` (never Off) with an empty line; the window that
// had the foreground before the first mode is remembered. Refreshes.
void enter_input_mode(App& app, InputMode mode);
// Ends typing and hands the foreground back; callers refresh.
void leave_input_mode(App& app);
// The input window lost activation: typing ends without taking the
// foreground back. Refreshes when an input mode was active.
void drop_input_on_deactivate(App& app);

// A key pressed while typing (WM_KEYDOWN); false when the
// key is not the editor's, so the window passes it on.
bool on_text_input_key(App& app, InputMode mode, uint32_t key, bool ctrl, bool shift);
// One WM_CHAR unit while typing: surrogates are joined, controls dropped.
void on_text_input_char(App& app, char16_t unit);

// Inserts at the caret, replacing everything under select-all; line feeds
// and characters from U+0020 up stay, other controls (and U+007F..U+009F)
// are dropped.
void insert_at_caret(InputLine& line, std::string_view text);
// The byte offset just after the character at the caret (the end at the end).
uint64_t next_char_boundary(const InputLine& line);
// The byte offset of the character before the caret (0 at the start).
uint64_t previous_char_boundary(const InputLine& line);
// UTF-16 units before the caret, for the painters' hit testing.
uint32_t caret_to_utf16_index(const InputLine& line);
// Ctrl+Backspace: deletes back to the start of the word before the caret,
// white space after that word included (Unicode White_Space).
void delete_word_before_caret(InputLine& line);

}  // namespace velka
