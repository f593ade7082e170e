#pragma once
// The island's two windows as the benchmarks make them: a layered popup of
// the given size with the island's extended styles, and the 1-by-1 input
// window, both of one plain class.
#include <windows.h>

namespace velka::bench {

struct BenchWindows {
  HWND island = nullptr;
  HWND input = nullptr;
};

inline BenchWindows make_bench_windows(int width, int height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Velka.Bench";
  RegisterClassW(&wc);
  const DWORD ex = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
  BenchWindows w;
  w.island = CreateWindowExW(ex, wc.lpszClassName, L"bench", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             wc.hInstance, nullptr);
  w.input = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"bench input", WS_POPUP, 0, 0,
                            1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(w.island, SW_SHOWNA);
  return w;
}

}  // namespace velka::bench
