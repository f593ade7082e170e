/*
 * Converts between UTF-8, UTF-16 and wide strings, putting U+FFFD where the input is ill-formed.
 * One strict decoder, sequence_length, serves both next_code_point and the validity check, so they
 * agree on what is well-formed. The wide functions use the UTF-16 templates where wchar_t has two
 * bytes, and otherwise take each wchar_t as one code point.
 */
#include "base/utf.h"

namespace velka {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of a well-formed sequence starting at text[pos], or 0.
size_t sequence_length(std::string_view text, size_t pos, char32_t& cp) {
  // The caller must keep pos inside the text. On a return of 0, cp may hold a partial value.
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  // C0 and C1 could only start overlong forms of ASCII, and bytes above F4 only values past
  // U+10FFFF, so neither is a lead byte here.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (pos + len > text.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches overlongs the lead byte lets through: E0 80 AF decodes to 0x2F, below the minimum of
  // 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

template <typename Char>
void append_utf16(std::basic_string<Char>& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600, whose upper and lower ten bits give the pair D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<Char>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<Char>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<Char>(cp));
  }
}

template <typename Char>
std::basic_string<Char> to_utf16(std::string_view text) {
  std::basic_string<Char> out;
  // Enough for the whole result, since UTF-16 never needs more units than UTF-8 has bytes.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) append_utf16(out, next_code_point(text, pos));
  return out;
}

template <typename Char>
std::string from_utf16(std::basic_string_view<Char> text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t u = static_cast<char16_t>(text[i]);
    // A high surrogate is joined only with a low one right after it; otherwise the next unit is
    // looked at on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
      char32_t lo = static_cast<char16_t>(text[i + 1]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, u);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

}  // namespace

char32_t next_code_point(std::string_view text, size_t& pos) {
  char32_t cp = 0;
  size_t len = sequence_length(text, pos, cp);
  if (len == 0) {
    // Moving a single byte keeps good text after a bad lead byte: E2 41 gives U+FFFD and then "A".
    // It also guarantees that decoding loops end.
    ++pos;
    return kReplacement;
  }
  pos += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  // Replaced up front, so the branches below only see values that can be encoded; U+20AC, for one,
  // becomes E2 82 AC.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp;
    size_t len = sequence_length(text, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::wstring utf8_to_wide(std::string_view text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return to_utf16<wchar_t>(text);
  } else {
    std::wstring out;
    for (size_t pos = 0; pos < text.size();) out.push_back(static_cast<wchar_t>(next_code_point(text, pos)));
    return out;
  }
}

std::u16string utf8_to_utf16(std::string_view text) { return to_utf16<char16_t>(text); }

std::string utf16_to_utf8(std::u16string_view text) { return from_utf16(text); }

std::string wide_to_utf8(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return from_utf16(text);
  } else {
    std::string out;
    for (wchar_t c : text) append_utf8(out, static_cast<char32_t>(c));
    return out;
  }
}

}  // namespace velka
