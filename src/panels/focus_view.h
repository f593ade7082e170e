#pragma once
// The running focus session's time left as the expanded view shows it.

#include <cstdint>
#include <string>

namespace velka {

// "m:ss" below an hour, "h:mm:ss" from an hour on.
std::string focus_time_text(uint64_t seconds);

}  // namespace velka
