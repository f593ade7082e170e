#pragma once
// The system clipboard for the history: capture on WM_CLIPBOARDUPDATE,
// writing an entry as the program's own, and the paste keystrokes.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/island_host.h"

namespace velka {

// Up to 5 attempts, 15 ms apart (also after the last); true when open.
bool open_clipboard_retry(HWND owner);
// A copy of a global memory block (at most `limit` bytes of it); none when
// it cannot be locked or is empty.
std::optional<std::vector<uint8_t>> read_hglobal_bytes(HANDLE memory, size_t limit = SIZE_MAX);

// The entry the clipboard holds now, unless its source asked monitors to
// leave it alone; none when the clipboard cannot be opened. `too_long`
// (when given) tells a text past the history's limit.
std::optional<ClipItem> read_clipboard_entry(HWND owner, uint64_t now_unix_seconds, bool* too_long = nullptr);
// WM_CLIPBOARDUPDATE: a change not made by this program goes into the
// history; a text too long for it is logged, once a copy.
void capture_clipboard_update(App& app);

// Empties the clipboard and puts the entry on it (text as CF_UNICODETEXT,
// an image as CF_DIB).
IslandHost::ClipboardWrite write_clip_to_clipboard(HWND owner, const ClipItem& item);
// Ctrl down, V down, V up, Ctrl up in one SendInput call.
void send_paste_keys_now();

}  // namespace velka
