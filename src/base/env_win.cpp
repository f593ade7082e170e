/*
 * Reaches the environment through the wide Windows API, converting names and values at the border;
 * a read asks for the length first, then fetches.
 */
#include <windows.h>

#include "base/env.h"
#include "base/utf.h"

namespace velka {

std::optional<std::string> env_var(const std::string& name) {
  std::wstring wname = utf8_to_wide(name);
  // A zero length is judged by the last error, so a code left by an earlier call must be cleared.
  SetLastError(ERROR_SUCCESS);
  DWORD need = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (need == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(need, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), need);
  if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  // On success got leaves out the terminator that need counts: for "abc" need is 4 and got is 3.
  buf.resize(got < need ? got : need - 1);
  return wide_to_utf8(buf);
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  std::wstring wname = utf8_to_wide(name);
  if (value) {
    SetEnvironmentVariableW(wname.c_str(), utf8_to_wide(*value).c_str());
  } else {
    SetEnvironmentVariableW(wname.c_str(), nullptr);
  }
}

}  // namespace velka
