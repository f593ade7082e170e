#pragma once
// Character classes the markdown and math text rules depend on. Tables are
// compiled in so that parsing never depends on the platform's locale.

#include <string>
#include <string_view>
#include <vector>

namespace velka {

// The Unicode White_Space set.
bool is_white_space(char32_t c);
// The Alphabetic property.
bool is_alphabetic(char32_t c);
// Alphabetic, or numeric (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);

// The text as Unicode scalar values (ill-formed bytes become U+FFFD).
std::u32string to_scalars(std::string_view text);
// The same into `out`, which has room for text.size() values; gives how many.
size_t to_scalars(std::string_view text, char32_t* out);
std::string from_scalars(std::u32string_view text);

// The text with White_Space removed at both ends.
std::string_view trim_white_space(std::string_view text);
std::u32string_view trim_white_space(std::u32string_view text);

// is_valid_utf8, with ASCII stretches checked eight bytes at a time.
bool is_valid_utf8_fast(std::string_view text);

// Number of UTF-16 code units the UTF-8 text takes.
size_t utf16_length(std::string_view text);

}  // namespace velka
