// The names the sessions' chips show on hover, through the system's own
// tooltip control (under Wine in the Windows suite): the window host keeps
// one tool a name over the input window, replaces them when the chips
// change, and the control shows the name the pointer rests on.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/utf.h"
#include "shell/island_host_win.h"

namespace velka {
namespace {

// The tooltip control the host made for the window: the tooltip window
// of this thread that the window owns.
HWND tooltip_of(HWND owner) {
  struct Find {
    HWND owner, found = nullptr;
  } find{owner};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<Find*>(data);
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (std::wstring(name) == TOOLTIPS_CLASSW && GetWindow(w, GW_OWNER) == f->owner) f->found = w;
        return f->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

struct Tool {
  std::string text;
  RECT rect;
};
std::vector<Tool> tools_of(HWND tooltip) {
  std::vector<Tool> out;
  const auto n = SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t text[256] = {};
    TOOLINFOW t{};
    t.cbSize = TTTOOLINFOW_V2_SIZE;
    t.lpszText = text;
    if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&t))) continue;
    out.push_back({wide_to_utf8(text), t.rect});
  }
  return out;
}

void pump_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(10);
  }
}

struct InputWindow {
  InputWindow() {
    window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"STATIC", L"tips-input", WS_POPUP | WS_VISIBLE | SS_NOTIFY,
                             300, 200, 400, 60, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~InputWindow() { DestroyWindow(window); }
  HWND window = nullptr;
};

TEST(HoverTipsWin, OneToolANameReplacedWhenTheChipsChange) {
  InputWindow input;
  ASSERT_NE(input.window, nullptr);
  auto host = make_window_host(nullptr, input.window);
  host->set_hover_tips({});
  EXPECT_EQ(tooltip_of(input.window), nullptr) << "no control until there is a name to show";

  host->set_hover_tips({{{10, 5, 37, 37}, "velka-site"}, {{53.4f, 5, 37, 37}, "vendor · ü"}});
  const HWND tooltip = tooltip_of(input.window);
  ASSERT_NE(tooltip, nullptr);
  auto tools = tools_of(tooltip);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].text, "velka-site");
  EXPECT_EQ(tools[1].text, "vendor · ü");
  EXPECT_EQ(tools[0].rect.left, 10);
  EXPECT_EQ(tools[0].rect.bottom, 42);
  EXPECT_EQ(tools[1].rect.left, 53);  // to whole pixels
  EXPECT_EQ(tools[1].rect.right, 90);

  host->set_hover_tips({{{100, 5, 37, 37}, "viewer"}});
  tools = tools_of(tooltip);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].text, "viewer");
  EXPECT_EQ(tools[0].rect.left, 100);
  EXPECT_EQ(tooltip_of(input.window), tooltip) << "one control for the window's life";

  host->set_hover_tips({});
  EXPECT_TRUE(tools_of(tooltip).empty());
}

// The pointer resting on a tool's rectangle brings its name up.
TEST(HoverTipsWin, ThePointerRestingOnAChipShowsItsName) {
  InputWindow input;
  ASSERT_NE(input.window, nullptr);
  auto host = make_window_host(nullptr, input.window);
  host->set_hover_tips({{{10, 10, 37, 37}, "velka-api"}, {{60, 10, 37, 37}, "vault"}});
  const HWND tooltip = tooltip_of(input.window);
  ASSERT_NE(tooltip, nullptr);
  pump_for(std::chrono::milliseconds(100));
  SetCursorPos(300 + 70, 200 + 20);
  pump_for(std::chrono::milliseconds(50));
  SetCursorPos(300 + 78, 200 + 28);  // a second move, as a resting pointer's last
  bool shown = false;
  for (int i = 0; i < 60 && !shown; ++i) {
    pump_for(std::chrono::milliseconds(50));
    shown = IsWindowVisible(tooltip) != FALSE;
  }
  ASSERT_TRUE(shown) << "no name came up within 3 s";
  wchar_t text[256] = {};
  TOOLINFOW t{};
  t.cbSize = TTTOOLINFOW_V2_SIZE;
  t.lpszText = text;
  ASSERT_TRUE(SendMessageW(tooltip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&t)));
  EXPECT_EQ(wide_to_utf8(text), "vault");
  SetCursorPos(5, 5);
}

}  // namespace
}  // namespace velka
