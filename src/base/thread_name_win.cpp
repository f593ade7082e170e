#include <windows.h>

#include "base/thread_name.h"

// Not declared by every mingw-w64 release; kernel32 has it since Windows 10 1607.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE, PCWSTR);

namespace velka {

void name_this_thread(const wchar_t* name) { SetThreadDescription(GetCurrentThread(), name); }

}  // namespace velka
