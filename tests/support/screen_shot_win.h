#pragma once
// The screen as a user sees it under Wine: ImageMagick's `import -window
// root` of the virtual screen (a compositing manager runs there, so pixels
// a layered window leaves transparent show the root window).

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/fake_service_win.h"
#include "support/support.h"

namespace velka::test {

// A rectangle of the root window, as raw RGB bytes, rows of `w` pixels;
// none when import could not be run or gave nothing.
inline std::optional<std::string> screen_rgb(int x, int y, int w, int h) {
  TempDir dir;
  auto out = dir.path() / "shot.rgb";
  auto import = dos_path("/usr/bin/import");
  auto target = unix_path(out);
  if (!import || !target) return std::nullopt;
  std::wstring cmd = L"import -window root -crop " + std::to_wstring(w) + L"x" + std::to_wstring(h) + L"+" +
                     std::to_wstring(x) + L"+" + std::to_wstring(y) + L" -depth 8 \"rgb:" +
                     std::wstring(target->begin(), target->end()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(import->c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return std::nullopt;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, 15000);
  CloseHandle(pi.hProcess);
  // The file shows up on the Linux side a little after import ends.
  const size_t want = static_cast<size_t>(w) * h * 3;
  for (int i = 0; i < 750; ++i) {
    std::error_code ec;
    if (std::filesystem::exists(out, ec) && std::filesystem::file_size(out, ec) == want) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return read_file(out);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace velka::test
