#pragma once
// The program a link starts, by the name its user knows it by.

#include <optional>
#include <string_view>

namespace velka {

// "Teams" for an "msteams:" link (any case), whose address says nothing to
// a reader; none for a file, a folder or a web address, which are named by
// where they are.
std::optional<std::string_view> program_of_link(std::string_view target);

}  // namespace velka
