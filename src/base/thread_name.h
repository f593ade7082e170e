#pragma once
// Thread names as debuggers, crash reports and the system's tools show them.

namespace velka {

// Names the calling thread (nothing outside Windows).
void name_this_thread(const wchar_t* name);

}  // namespace velka
