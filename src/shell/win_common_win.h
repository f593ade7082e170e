#pragma once
// Small helpers of the App core's Windows files.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace velka {

// The text and code of a system error, as the user sees it:
// "Access is denied. (0x80070005)".
std::string system_error_text(HRESULT hr);
std::string last_error_text();  // of GetLastError()
HRESULT last_error_hresult();

// A message box with no owner and the caption "Halvoran"; returns the answer.
int show_message(std::string_view text, UINT flags);

// The full path of the running program file.
std::optional<std::wstring> running_program_path();

}  // namespace velka
