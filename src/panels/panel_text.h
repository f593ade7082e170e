#pragma once
// Small text forms the panels share.

#include <cstdint>
#include <string>
#include <string_view>

#include "ucd/ucd.h"

namespace velka {

// A running or finished turn's length: "{}h {}m" from an hour on, else
// "{}m" (at least 1).
std::string format_working_time(uint64_t seconds);

// The text cut to at most max_points code points: a longer one keeps
// max_points - 1 of them and ends in "…". Cuts never fall inside a
// character, so the result stays valid UTF-8.
std::string cut_code_points(std::string_view text, size_t max_points);

// A slider value as text, rounded to the precision of its step first (a
// step of 0.05 shows two decimals, a step of 10 none), so a value that
// reached the step through float arithmetic reads as the step's value.
std::string format_step_value(float value, float step);

// The text with a zero-width space after every '\' and '/', so that a path
// or an address with no spaces in it can wrap at its separators.
std::string breakable_at_separators(std::string_view text);

// "1 {one}" or "{n} {many}".
std::string count_text(uint64_t n, std::string_view one, std::string_view many);

using ucd::collapse_white_space;

}  // namespace velka
