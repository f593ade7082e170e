#pragma once
// UTF-8 inside the program, UTF-16 only at the Windows API boundary.

#include <string>
#include <string_view>

namespace velka {

// Invalid input never throws: ill-formed sequences become U+FFFD.
std::wstring utf8_to_wide(std::string_view text);
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
std::string wide_to_utf8(std::wstring_view text);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of one code point (a surrogate or an out-of-range
// value becomes U+FFFD).
void append_utf8(std::string& out, char32_t cp);

// Decodes the code point at text[pos], advancing pos; ill-formed bytes give
// U+FFFD and advance by one.
char32_t next_code_point(std::string_view text, size_t& pos);

}  // namespace velka
