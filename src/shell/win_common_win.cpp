/*
 * Turns Windows error codes into UTF-8 text, shows message boxes and finds the program's own path.
 * last_error_text chains the other two error helpers, and GetLastError must be read before another
 * API call on the thread replaces its value.
 */
#include "shell/win_common_win.h"

#include <oleauto.h>

#include "shell/error_text.h"
#include "base/utf.h"

namespace velka {

std::string system_error_text(HRESULT hr) {
  std::string description;
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error object and clears it, so it must be released here,
  // and the next call falls back to FormatMessageW.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text)) && text) {
      description = wide_to_utf8(text);
      SysFreeString(text);
    }
    info->Release();
  }
  if (description.empty()) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    if (n && buf) description = wide_to_utf8(std::wstring_view(buf, n));
    if (buf) LocalFree(buf);
  }
  return format_system_error(description, static_cast<int32_t>(hr));
}

HRESULT last_error_hresult() { return static_cast<HRESULT>(hresult_from_win32_code(GetLastError())); }

std::string last_error_text() { return system_error_text(last_error_hresult()); }

int show_message(std::string_view text, UINT flags) {
  return MessageBoxW(nullptr, utf8_to_wide(text).c_str(), L"Halvoran", flags);
}

std::optional<std::wstring> running_program_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    // A cut-off path returns n equal to the buffer size, so only a smaller n is a whole path.
    // Doubling runs from 260 up to 33280, then gives up.
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

}  // namespace velka
