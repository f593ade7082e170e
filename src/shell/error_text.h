#pragma once
// How a system error is shown to the user: its description, a space, and the
// result code as "(0x" and eight upper-case hexadecimal digits ")".

#include <cstdint>
#include <string>
#include <string_view>

namespace velka {

// A Win32 error code as a result code. The code is taken as the 32-bit value
// it is: zero or below (an HRESULT already) as it is, otherwise 0x80070000
// with the low 16 bits of the code.
int32_t hresult_from_win32_code(int64_t code);

// "0x80070005"
std::string hresult_hex(int32_t hr);

// The description with trailing white space removed, then " (0x........)";
// the code alone when there is no description.
std::string format_system_error(std::string_view description, int32_t hr);

}  // namespace velka
