#pragma once
// Reading a text with its groups joined: base64 or hex wrapped at any width,
// hex spaced out in groups, and a hex dump's lines (offset, groups, text
// column) read as their bytes.

#include <optional>

#include "net/reading.h"

namespace velka {

// The grouped readings of a reading: `joined` with the white space between
// groups and a dump's offsets and text columns left out, `column` a dump's
// text columns one after the other, each run of them ended by a line break.
// Each is empty when it would read as the reading itself.
struct GroupedReadings {
  std::optional<Reading> joined;
  std::optional<Reading> column;
};
GroupedReadings grouped_readings(const ReadingView& r);

}  // namespace velka
