#pragma once
// The readings of a text that the hider looks for secrets in (secrets.cpp,
// escape_reading.cpp, dump_reading.cpp): each a string of bytes that
// remembers where in the text every byte of it came from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One way of reading the text: its bytes, and for each the offset in the
// text where the spelling it came from starts. Spellings follow each other
// without gaps, so each one ends where the next begins; the bytes one escape
// stands for share its start.
//
// A reading of the head of a longer text is sure only of its first `sure`
// bytes: a byte an escape at the cut may still take, or that stands for
// such an escape, may read otherwise in the whole text. `sure_to` is the
// offset in the text where the rest begins, or npos for a whole text.
struct ReadingView {
  std::string_view bytes;
  const uint32_t* starts = nullptr;  // none: the text as it came
  size_t text_size = 0;
  size_t sure = 0;
  size_t sure_to = std::string_view::npos;

  // Where each byte's spelling ends, for a reading that leaves bytes of
  // the text out; none where each spelling ends where the next begins.
  const uint32_t* ends = nullptr;

  size_t start(size_t i) const { return starts ? starts[i] : i; }
  // Where the spelling of the bytes before `to` ends in the text.
  size_t end(size_t to) const {
    if (ends) return ends[to - 1];
    if (!starts) return to;
    for (size_t i = to; i < bytes.size(); ++i)
      if (starts[i] != starts[to - 1]) return starts[i];
    return text_size;
  }
};

struct Reading {
  std::string bytes;
  std::vector<uint32_t> starts;
  size_t text_size = 0;
  size_t sure = 0;
  size_t sure_to = std::string_view::npos;

  std::vector<uint32_t> ends;  // see ReadingView::ends

  ReadingView view() const {
    return {bytes, starts.data(), text_size, sure, sure_to, ends.empty() ? nullptr : ends.data()};
  }
  void push(char byte, size_t from) {
    bytes.push_back(byte);
    starts.push_back(static_cast<uint32_t>(from));
  }
  void push(std::string_view decoded, size_t from) {
    for (const char byte : decoded) push(byte, from);
  }
};

}  // namespace velka
