/*
 * Leaves threads unnamed here, so callers need no platform check.
 */
#include "base/thread_name.h"

namespace velka {

void name_this_thread(const wchar_t*) {}

}  // namespace velka
