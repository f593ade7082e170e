// The clipboard history against the system clipboard itself (under Wine in
// the Windows suite): what capture takes, what it leaves alone, and the
// program's own writes.

#include "shell/clipboard_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/clipboard_history.h"
#include "base/file_io.h"
#include "base/utf.h"
#include "support/support.h"

namespace velka {
namespace {

// A hidden window to own the clipboard, as the island window does. The
// clipboard is one for every test process at once: each test holds it for
// its whole length, or one's copy lands between another's copy and read.
struct Owner {
  Owner() : turn(CreateMutexW(nullptr, FALSE, L"Local\\Velka.ClipboardTests")) {
    if (turn && WaitForSingleObject(turn, 60000) == WAIT_TIMEOUT) {
      CloseHandle(turn);
      turn = nullptr;
    }
    EXPECT_NE(turn, nullptr) << "another clipboard test held the clipboard";
    window = CreateWindowExW(0, L"STATIC", L"clip-owner", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  ~Owner() {
    DestroyWindow(window);
    if (!turn) return;
    ReleaseMutex(turn);
    CloseHandle(turn);
  }
  HANDLE turn = nullptr;
  HWND window = nullptr;
};

// Another program on the machine (a running island) opens the clipboard for
// a moment after each change: a test's own open waits that moment out.
bool open_clipboard_soon(HWND owner) {
  for (int tries = 0; tries < 50; ++tries) {
    if (OpenClipboard(owner)) return true;
    Sleep(20);
  }
  return false;
}

HGLOBAL block_of(const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  return block;
}

// What another program puts on the clipboard: a text, and maybe one more
// format with its bytes.
void set_clipboard(HWND owner, std::wstring_view text, const wchar_t* mark = nullptr,
                   std::vector<uint8_t> mark_bytes = {0}) {
  ASSERT_TRUE(open_clipboard_soon(owner));
  EmptyClipboard();
  std::wstring z(text);
  SetClipboardData(CF_UNICODETEXT, block_of(z.c_str(), (z.size() + 1) * sizeof(wchar_t)));
  if (mark) SetClipboardData(RegisterClipboardFormatW(mark), block_of(mark_bytes.data(), mark_bytes.size()));
  CloseClipboard();
}

std::optional<std::string> captured_text(HWND owner) {
  auto item = read_clipboard_entry(owner, 100);
  if (!item) return std::nullopt;
  return item->text;
}

TEST(ClipboardWin, CaptureTakesTextsAndLeavesMarkedContentAlone) {
  Owner o;
  set_clipboard(o.window, L"  copied \u00e9\U0001F600 text");
  EXPECT_EQ(captured_text(o.window), "  copied é😀 text");

  struct Case {
    const wchar_t* mark;
    std::vector<uint8_t> bytes;
    bool taken;
  };
  const Case cases[] = {
      {L"ExcludeClipboardContentFromMonitorProcessing", {0}, false},
      {L"Clipboard Viewer Ignore", {0}, false},
      {L"CanIncludeInClipboardHistory", {0, 0, 0, 0}, false},
      {L"CanIncludeInClipboardHistory", {1, 0}, false},  // shorter than its flag: excluded, never read past
      {L"CanIncludeInClipboardHistory", {1, 0, 0, 0}, true},
      {L"SomeOtherFormat", {0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wide_to_utf8(c.mark) + " " + std::to_string(c.bytes.size()));
    set_clipboard(o.window, L"marked", c.mark, c.bytes);
    EXPECT_EQ(captured_text(o.window).has_value(), c.taken);
  }
}

TEST(ClipboardWin, ABitmapBecomesAnImageEntry) {
  Owner o;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 3;
  header.biHeight = -2;
  header.biPlanes = 1;
  header.biBitCount = 32;
  std::vector<uint8_t> dib(sizeof header + 3 * 2 * 4, 0x7F);
  std::memcpy(dib.data(), &header, sizeof header);
  ASSERT_TRUE(open_clipboard_soon(o.window));
  EmptyClipboard();
  SetClipboardData(CF_DIB, block_of(dib.data(), dib.size()));
  CloseClipboard();

  auto item = read_clipboard_entry(o.window, 5);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->kind, ClipKind::Image);
  EXPECT_EQ(item->text, "Image 3 × 2");
  ASSERT_GE(item->image.size(), dib.size());  // the system may round the block up
  EXPECT_TRUE(std::equal(dib.begin(), dib.end(), item->image.begin()));

  // Written back, it is the same bitmap.
  ClipItem back = *item;
  EXPECT_TRUE(write_clip_to_clipboard(o.window, back).written);
  auto again = read_clipboard_entry(o.window, 6);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, "Image 3 × 2");
}

TEST(ClipboardWin, OurOwnWriteIsNotCapturedAgain) {
  Owner o;
  ClipItem item{ClipKind::Text, "pasted by the island ✓", 1, false, {}};
  const IslandHost::ClipboardWrite write = write_clip_to_clipboard(o.window, item);
  ASSERT_TRUE(write.written);
  ASSERT_TRUE(write.sequence);
  EXPECT_EQ(*write.sequence, GetClipboardSequenceNumber());
  EXPECT_EQ(captured_text(o.window), "pasted by the island ✓");

  App app;
  app.island_hwnd = o.window;
  app.clipboard.limit = 10;
  app.clipboard.own_sequence = *write.sequence;
  capture_clipboard_update(app);
  EXPECT_TRUE(app.clipboard.items.empty());

  // Another program's copy after it is captured.
  set_clipboard(o.window, L"from elsewhere");
  capture_clipboard_update(app);
  ASSERT_EQ(app.clipboard.items.size(), 1u);
  EXPECT_EQ(app.clipboard.items[0].text, "from elsewhere");
}

// A text of 1,000,000 UTF-8 bytes or more is not kept, and the log says so
// once for the copy, however often it is announced; one byte less is kept.
TEST(ClipboardWin, ATextPastTheLimitIsLoggedOnceACopy) {
  Owner o;
  test::TempDir profile;
  test::ScopedEnv local{"LOCALAPPDATA", path_to_utf8(profile.path())};
  test::ScopedEnv roaming{"APPDATA", path_to_utf8(profile.path())};  // where the kept text is saved
  const std::filesystem::path log = profile.path() / "Velka" / "velka.log";
  App app;
  app.island_hwnd = o.window;
  app.clipboard.limit = 10;

  auto told = [&] {
    const std::string text = test::read_file(log);
    size_t n = 0;
    for (size_t at = 0; (at = text.find(std::string(" ") + std::string(kClipTooLongLine) + "\n", at)) != std::string::npos; ++at)
      ++n;
    return n;
  };
  set_clipboard(o.window, std::wstring(kMaxClipTextBytes, L'x'));
  capture_clipboard_update(app);
  capture_clipboard_update(app);
  EXPECT_TRUE(app.clipboard.items.empty());
  EXPECT_EQ(told(), 1u);

  set_clipboard(o.window, std::wstring(kMaxClipTextBytes - 1, L'x'));
  capture_clipboard_update(app);
  ASSERT_EQ(app.clipboard.items.size(), 1u);
  EXPECT_EQ(app.clipboard.items[0].text.size(), kMaxClipTextBytes - 1);
  EXPECT_EQ(told(), 1u);

  set_clipboard(o.window, std::wstring(kMaxClipTextBytes / 2, L'\u00e9'));  // two bytes each in UTF-8
  capture_clipboard_update(app);
  EXPECT_EQ(app.clipboard.items.size(), 1u);
  EXPECT_EQ(told(), 2u) << "another copy is logged again";
}

TEST(ClipboardWin, AClipboardHeldByAnotherThreadIsTriedFiveTimes) {
  Owner o;
  std::atomic<int> stage{0};
  std::thread holder([&] {
    if (!open_clipboard_soon(nullptr)) {
      stage = -1;
      return;
    }
    stage = 1;
    while (stage == 1) Sleep(5);
    CloseClipboard();
  });
  while (stage == 0) Sleep(5);
  if (stage != 1) {
    holder.join();
    FAIL() << "the other thread could not open the clipboard";
  }
  const DWORD start = GetTickCount();
  EXPECT_FALSE(open_clipboard_retry(o.window));
  EXPECT_GE(GetTickCount() - start, 60u);  // five sleeps of 15 ms
  EXPECT_FALSE(write_clip_to_clipboard(o.window, ClipItem{}).sequence);  // never opened: no sequence noted
  stage = 2;
  holder.join();
  EXPECT_TRUE(open_clipboard_retry(o.window));
  CloseClipboard();
}

}  // namespace
}  // namespace velka
