#pragma once
// Reading a text with its groups joined: base64 or hex wrapped at any width,
// hex spaced out in groups, and a hex dump's lines (offset, groups, text
// column) read as their bytes.

#include <cstddef>
#include <optional>
#include <vector>

#include "net/reading.h"

namespace velka {

// The grouped readings of a reading: `joined` with the white space between
// groups and a dump's offsets and text columns left out, as the stretches
// of it that may read otherwise than the reading itself, and `column` a
// dump's text columns one after the other, each run of them ended by a line
// break. Of a whole text that has no groups to join, both are empty; of a
// head, the last stretch reaches the head's cut and carries its sure end.
struct GroupedReadings {
  std::vector<Reading> joined;
  std::optional<Reading> column;
};

// The lengths of the shortest and the longest spelling looked for: a run of
// groups shorter than the shortest is read as it came, and only the bytes
// within the longest's reach of white space left out are read joined.
struct GroupedReach {
  size_t shortest = 1;
  size_t longest = 1;
};
GroupedReadings grouped_readings(const ReadingView& r, const GroupedReach& reach);

}  // namespace velka
