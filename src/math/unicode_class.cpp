/*
 * Classifies code points and converts text between UTF-8 and scalar values, with a short path for
 * ASCII and ucd or the base UTF-8 helpers for the rest. The functions share no mutable state, so
 * they can be called in any order.
 */
#include "math/unicode_class.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {
namespace {

struct CodeRange {
  char32_t lo;
  char32_t hi;
};

#include "math/numeric_table.inc"

// Needs a table sorted by lo whose ranges don't overlap; both ends are inclusive. The search gives
// the first range starting after c, so only the one before it can hold c: with {10,20},{30,40} and
// c = 25 it lands on {30,40}, steps back, and 25 <= 20 fails.
template <size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t c) {
  auto it =
      std::upper_bound(std::begin(table), std::end(table), c, [](char32_t v, const CodeRange& r) { return v < r.lo; });
  if (it == std::begin(table)) return false;
  --it;
  return c <= it->hi;
}

}  // namespace

bool is_white_space(char32_t c) { return ucd::is_white_space(c); }

bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 0x61, while '@' (0x40)
  // becomes 0x60 and stays outside.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return ucd::is_alphabetic(c);
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9');
  return ucd::is_alphabetic(c) || in_ranges(kNumeric, c);
}

size_t to_scalars(std::string_view text, char32_t* out) {
  size_t n = 0, pos = 0;
  while (pos < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out[n++] = b;
      ++pos;
    } else {
      out[n++] = next_code_point(text, pos);
    }
  }
  return n;
}

std::u32string to_scalars(std::string_view text) {
  // One slot per byte is enough, since a character takes at least one byte; the second resize cuts
  // the unused tail.
  std::u32string out(text.size(), U'\0');
  out.resize(to_scalars(text, out.data()));
  return out;
}

std::string from_scalars(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      append_utf8(out, c);
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) { return ucd::trim_white_space(text); }

std::u32string_view trim_white_space(std::u32string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool is_valid_utf8_fast(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII; the mask is the same in either
      // byte order.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // One multi-byte sequence: valid exactly when it decodes to a scalar
    // other than the replacement character, or is the replacement itself.
    size_t next = i;
    char32_t c = next_code_point(text, next);
    if (c == 0xFFFD && text.substr(i, 3) != "\xEF\xBF\xBD") return false;
    i = next;
  }
  return true;
}

size_t utf16_length(std::string_view text) {
  size_t n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      ++n;
      ++pos;
      continue;
    }
    char32_t c = next_code_point(text, pos);
    // Above U+FFFF a character takes a surrogate pair.
    n += c > 0xFFFF ? 2 : 1;
  }
  return n;
}

}  // namespace velka
