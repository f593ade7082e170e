/*
 * Carries entries between the system clipboard and the history, in both directions. Reading and
 * writing open the clipboard through open_clipboard_retry and close it again before they return. A
 * read first asks whether the source permits capture, then prefers text to a bitmap. Sequence
 * numbers link the two directions: a write returns the number it ended on, and capture ignores a
 * change whose number equals app.clipboard.own_sequence.
 */
#include "shell/clipboard_win.h"

#include <cstring>
#include <string>

#include "app/clipboard_history.h"
#include "appfiles/log.h"
#include "base/utf.h"

namespace velka {

namespace {

constexpr int kOpenAttempts = 5;
constexpr DWORD kOpenRetrySleepMs = 15;

bool format_present(const wchar_t* name) {
  // Registering a name that already exists returns its existing id, so this serves as a lookup. 0
  // means the call failed and counts as absent.
  const UINT format = RegisterClipboardFormatW(name);
  return format != 0 && IsClipboardFormatAvailable(format);
}

// The source's own say: the two "leave it alone" formats, and the history
// flag, which must hold a whole 32-bit value that is not 0.
bool source_allows_capture() {
  if (format_present(L"ExcludeClipboardContentFromMonitorProcessing") || format_present(L"Clipboard Viewer Ignore"))
    return false;
  const UINT can_include = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
  if (can_include == 0 || !IsClipboardFormatAvailable(can_include)) return true;
  HANDLE data = GetClipboardData(can_include);
  if (!data) return true;
  // A block that is empty or cannot be locked gives no bytes, which refuses the capture; a missing
  // flag, or one without a handle, allows it.
  const std::optional<std::vector<uint8_t>> bytes = read_hglobal_bytes(data, 4);
  return bytes && clip_history_allowed(*bytes);
}

// The clipboard must already be open, and the caller closes it. Text wins when a source offers
// both text and a bitmap.
std::optional<ClipItem> read_open_clipboard(uint64_t now, bool* too_long) {
  if (!source_allows_capture()) return std::nullopt;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    auto bytes = data ? read_hglobal_bytes(data, kMaxClipTextReadBytes) : std::nullopt;
    return bytes ? clip_item_from_text(*bytes, now, too_long) : std::nullopt;  // an unreadable text: no bitmap either
  }
  if (IsClipboardFormatAvailable(CF_DIB)) {
    HANDLE data = GetClipboardData(CF_DIB);
    auto bytes = data ? read_hglobal_bytes(data) : std::nullopt;
    return bytes ? clip_item_from_dib(*bytes, now) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool open_clipboard_retry(HWND owner) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (OpenClipboard(owner)) return true;
    // A clipboard held by another program throughout blocks the calling thread for about 75 ms (5
    // times 15).
    Sleep(kOpenRetrySleepMs);
  }
  return false;
}

std::optional<std::vector<uint8_t>> read_hglobal_bytes(HANDLE memory, size_t limit) {
  // The size may be larger than what the source asked for, since Windows can round an allocation
  // up; stray bytes may follow the real content.
  const SIZE_T size = GlobalSize(memory);
  if (size == 0) return std::nullopt;
  const void* locked = GlobalLock(memory);
  if (!locked) return std::nullopt;
  const auto* first = static_cast<const uint8_t*>(locked);
  // Copied, because the clipboard owns the block and the handle must not be used after closing. A
  // 10-byte block with a limit of 4 gives 4 bytes.
  std::vector<uint8_t> bytes(first, first + std::min<size_t>(size, limit));
  GlobalUnlock(memory);
  return bytes;
}

std::optional<ClipItem> read_clipboard_entry(HWND owner, uint64_t now_unix_seconds, bool* too_long) {
  // Cleared before the open, so a failed open does not leave an old answer behind.
  if (too_long) *too_long = false;
  if (!open_clipboard_retry(owner)) return std::nullopt;
  std::optional<ClipItem> item = read_open_clipboard(now_unix_seconds, too_long);
  CloseClipboard();
  return item;
}

void capture_clipboard_update(App& app) {
  const DWORD sequence = GetClipboardSequenceNumber();
  if (sequence == app.clipboard.own_sequence) return;  // our own write
  // A negative time becomes 0; cast directly, -1 would turn into the largest 64-bit value.
  const auto now = static_cast<uint64_t>(std::max<int64_t>(app.host->unix_seconds(), 0));
  bool too_long = false;
  if (std::optional<ClipItem> item = read_clipboard_entry(static_cast<HWND>(app.island_hwnd), now, &too_long))
    take_captured_clip(app, std::move(*item));
  // Once a copy: the same copy may be announced again.
  static DWORD logged = 0;
  if (too_long && sequence != logged) {
    logged = sequence;
    append_log_line(kClipTooLongLine);
  }
}

IslandHost::ClipboardWrite write_clip_to_clipboard(HWND owner, const ClipItem& item) {
  if (!open_clipboard_retry(owner)) return {};
  EmptyClipboard();  // a failure to empty is no reason not to write
  // Declared outside the branch because data points into it until the memcpy below.
  std::u16string text;
  const void* data = nullptr;
  size_t size = 0;
  UINT format = CF_UNICODETEXT;
  if (item.kind == ClipKind::Image) {
    format = CF_DIB;
    data = item.image.data();
    size = item.image.size();
  } else {
    text = utf8_to_utf16(item.text);
    data = text.c_str();
    // The terminating zero is included, as CF_UNICODETEXT requires: "ab" takes (2 + 1) * 2 = 6
    // bytes.
    size = (text.size() + 1) * sizeof(char16_t);
  }
  bool written = false;
  // SetClipboardData needs movable memory. An image with no bytes skips the allocation, leaving
  // written false after the clipboard was emptied.
  if (HGLOBAL block = size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr) {
    if (void* target = GlobalLock(block)) {
      std::memcpy(target, data, size);
      GlobalUnlock(block);
      written = SetClipboardData(format, block) != nullptr;
    }
    if (!written) GlobalFree(block);  // the clipboard owns it only once taken
  }
  CloseClipboard();
  // Read after closing, so the number covers both the emptying and the new data.
  return {written, GetClipboardSequenceNumber()};
}

void send_paste_keys_now() {
  INPUT keys[4]{};
  const WORD codes[4] = {VK_CONTROL, 'V', 'V', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = codes[i];
    // The last two entries are the releases, V before Ctrl, so Ctrl is held for the whole V press.
    if (i >= 2) keys[i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  SendInput(4, keys, sizeof(INPUT));
}

}  // namespace velka
