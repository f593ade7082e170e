#pragma once
// The system's description of a Win32 error or HRESULT, as UTF-8.

#include <windows.h>

#include <string>

namespace velka {

std::string win32_error_text(DWORD code);
std::string hresult_text(HRESULT hr);

}  // namespace velka
