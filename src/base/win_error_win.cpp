/*
 * Turns Windows error codes into the system's own message as UTF-8, or into the code in hex when
 * there is no message.
 */
#include "base/win_error_win.h"

#include "base/utf.h"

namespace velka {

std::string hresult_text(HRESULT hr) {
  wchar_t* buf = nullptr;
  // The system allocates the buffer, which LocalFree must release after the copy. Inserts are
  // ignored because no arguments are passed for placeholders such as %1.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) {
    char hex[16];
    wsprintfA(hex, "0x%08X", static_cast<unsigned>(hr));
    return std::string("error ") + hex;
  }
  return wide_to_utf8(text);
}

// Code 2 becomes HRESULT 0x80070002, which has the same message.
std::string win32_error_text(DWORD code) { return hresult_text(HRESULT_FROM_WIN32(code)); }

}  // namespace velka
