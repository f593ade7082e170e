#pragma once
// The clipboard history: what the user copies, newest first, with pins that
// survive trimming; texts are kept across runs in clipboard.json (images
// only for the session). The system clipboard is reached through the
// IslandHost (writes, paste keys) and clipboard_win.h (capture).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace velka {

inline constexpr size_t kMaxClipTextBytes = 1'000'000;  // texts this long or longer are not kept
inline constexpr size_t kMaxClipImages = 20;
inline constexpr uint32_t kPasteDelayMs = 90;

// Text, Link or Code, from the text trimmed of white space.
ClipKind classify_clip_text(std::string_view text);
// "Text", "Link", "Code", "Image".
std::string_view clip_kind_name(ClipKind kind);

// An entry from CF_UNICODETEXT bytes (little-endian UTF-16, up to the first
// 0 unit); none for white space only or 1,000,000 UTF-8 bytes or more, and
// then `too_long` (when given) tells which.
std::optional<ClipItem> clip_item_from_text(std::span<const uint8_t> bytes, uint64_t now_unix_seconds,
                                            bool* too_long = nullptr);
// The log's line for a copy that clip_item_from_text found too long.
inline constexpr std::string_view kClipTooLongLine =
    "clipboard: a copied text of 1,000,000 bytes (as UTF-8) or more isn't kept in the clipboard history";
// An entry from CF_DIB bytes, labelled with the bitmap's size; none when
// shorter than the header's size fields.
std::optional<ClipItem> clip_item_from_dib(std::span<const uint8_t> bytes, uint64_t now_unix_seconds);
// Whether a source's "CanIncludeInClipboardHistory" data lets the entry in
// (only asked when the format is there): data too short to hold its 32-bit
// flag, or a flag of 0, does not.
bool clip_history_allowed(std::span<const uint8_t> can_include);
// The UTF-16 bytes worth reading of a clipboard text: anything past them
// cannot change the verdict of clip_item_from_text.
inline constexpr size_t kMaxClipTextReadBytes = 2 * (kMaxClipTextBytes + 1);

// A captured entry goes to the front: an equal text takes its place (and
// its pin), at most 20 images stay, and unpinned entries beyond the limit
// go from the end.
void add_captured_clip(ClipboardHistory& history, ClipItem item);
// A capture the island heard: added, saved, and the Clipboard tab redrawn.
void take_captured_clip(App& app, ClipItem item);

// The history's file: one compact array of the text entries.
std::string clipboard_history_json(const ClipboardHistory& history);
// Written through the temporary-file-and-rename writer; false on failure.
bool save_clipboard_history(const ClipboardHistory& history);

// Writes entry `index` to the system clipboard as the program's own write;
// true when the clipboard holds it. Its `at` becomes now.
bool put_clip_item_on_clipboard(App& app, uint64_t index);
// A text the program produces (the last chat answer, a playlist) goes to
// the front of the history, onto the clipboard, and into the file.
void remember_and_copy_text(App& app, const std::string& text);
// Puts the entry on the clipboard, hands the foreground back, collapses the
// island and, when the write worked, pastes it 90 ms later (timer 8).
void paste_clipboard_item(App& app, uint64_t index);
// Timer 8: Ctrl+V to the window that has the focus again.
void send_paste_keystrokes(App& app);
// The pin control: flips the pin of an entry that is still there and saves.
void toggle_clip_pin(App& app, uint64_t index);

// Every index, pinned first, then newest first (stable).
std::vector<uint64_t> clipboard_list_order(const ClipboardHistory& history);
// The indices the Clipboard tab lists for the clipboard search's text: in
// list order, those whose lower-cased text holds the lower-cased query.
std::vector<uint64_t> filter_clipboard_history(const App& app);

}  // namespace velka
