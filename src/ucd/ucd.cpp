/*
 * Classifies code points, maps letter case and splits, trims or collapses white space in UTF-8
 * text. Class and case lookups are binary searches, so the included tables must be sorted by code
 * point and their ranges must not overlap. Text is read through next_code_point, which moves the
 * position past what it decoded, and written back with append_utf8. The split and trim functions
 * return views into the caller's text, which must outlive them.
 */
#include "ucd/ucd.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/utf.h"

namespace velka::ucd {

namespace {

// Both ends belong to the range, so a single code point has lo equal to hi.
struct CodeRange {
  char32_t lo;
  char32_t hi;
};

// cp maps to cp + delta for cp = start, start + stride, ... (count of them).
struct CaseRun {
  char32_t start;
  uint16_t count;
  // Never zero, since append_mapped divides by it. A stride of 2 fits alphabets whose upper and
  // lower case letters alternate.
  uint8_t stride;
  int32_t delta;
};

struct CaseSpecial {
  char32_t cp;
  char32_t out[3];  // zero-padded
};

#include "ucd/case_tables.inc"

template <size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t c) {
  // Finds the first range that starts after c, so only the one before it can hold c. With ranges
  // 10-20 and 30-40, 25 steps back to 10-20 and fails the check against hi.
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t v, const CodeRange& r) { return v < r.lo; });
  return it != std::begin(table) && c <= std::prev(it)->hi;
}

template <size_t R, size_t S>
void append_mapped(std::string& out, char32_t c, const CaseRun (&runs)[R], const CaseSpecial (&specials)[S]) {
  if constexpr (S > 0) {
    // Specials come first, so a mapping to several code points wins over a run that also covers c.
    auto sp = std::lower_bound(std::begin(specials), std::end(specials), c,
                               [](const CaseSpecial& s, char32_t v) { return s.cp < v; });
    if (sp != std::end(specials) && sp->cp == c) {
      for (char32_t m : sp->out)
        if (m) append_utf8(out, m);
      return;
    }
  }
  auto it = std::upper_bound(std::begin(runs), std::end(runs), c,
                             [](char32_t v, const CaseRun& r) { return v < r.start; });
  if (it != std::begin(runs)) {
    const CaseRun& r = *std::prev(it);
    // Cannot wrap, as c is at least r.start here. With start 0x100, count 3 and stride 2, 0x104 is
    // mapped (index 2), 0x103 misses the stride and 0x106 is past the count.
    char32_t offset = c - r.start;
    if (offset % r.stride == 0 && offset / r.stride < r.count) {
      append_utf8(out, static_cast<char32_t>(static_cast<int64_t>(c) + r.delta));
      return;
    }
  }
  append_utf8(out, c);
}

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphabetic(char32_t c) { return in_ranges(kAlphabetic, c); }

bool is_numeric(char32_t c) { return in_ranges(kNumeric, c); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  size_t word = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const bool white = is_white_space(next_code_point(text, pos));
    if (white && word != std::string_view::npos) {
      words.push_back(text.substr(word, at - word));
      word = std::string_view::npos;
    } else if (!white && word == std::string_view::npos) {
      word = at;
    }
  }
  if (word != std::string_view::npos) words.push_back(text.substr(word));
  return words;
}

std::string collapse_white_space(std::string_view text, size_t max_chars) {
  std::string out;
  size_t chars = 0;
  bool gap = false;
  for (size_t pos = 0; pos < text.size() && chars < max_chars;) {
    const char32_t c = next_code_point(text, pos);
    if (is_white_space(c)) {
      // White space is only remembered here and written before the next visible character, so none
      // is left at either end.
      gap = !out.empty();
      continue;
    }
    if (gap) {
      // The space and the character after it, or neither.
      if (chars + 1 == max_chars) break;
      out += ' ';
      ++chars;
      gap = false;
    }
    append_utf8(out, c);
    ++chars;
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  // Most texts start and end in a printable ASCII character, which is no
  // white space and no part of a longer sequence.
  const auto printable = [](char c) { return c > 0x20 && c < 0x7F; };
  if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t pos = begin;
    if (!is_white_space(next_code_point(text, pos))) break;
    begin = pos;
  }
  size_t end = text.size();
  while (end > begin) {
    // Back to the first byte of the last sequence (at most three continuation bytes).
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    char32_t c = next_code_point(text, pos);
    // A last sequence that does not decode exactly up to end is malformed and stays in the text.
    if (pos != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string to_lower(std::string_view text) {
  // Decoded in full first, because the form of a sigma depends on the code points on both sides of
  // it.
  std::u32string cps;
  for (size_t pos = 0; pos < text.size();) cps.push_back(next_code_point(text, pos));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      continue;
    }
    if (c == 0x03A3) {
      // Final_Sigma: a cased letter before (case-ignorable ones skipped) and none after.
      size_t b = i;
      while (b > 0 && is_case_ignorable(cps[b - 1])) --b;
      size_t a = i + 1;
      while (a < cps.size() && is_case_ignorable(cps[a])) ++a;
      // The last sigma of a word becomes U+03C2; one standing alone has no cased letter before it
      // and becomes U+03C3.
      bool final_sigma = b > 0 && is_cased(cps[b - 1]) && !(a < cps.size() && is_cased(cps[a]));
      append_utf8(out, final_sigma ? 0x03C2 : 0x03C3);
      continue;
    }
    append_mapped(out, c, kLowerRuns, kLowerSpecials);
  }
  return out;
}

void append_upper(std::string& out, char32_t c) { append_mapped(out, c, kUpperRuns, kUpperSpecials); }

}  // namespace velka::ucd
