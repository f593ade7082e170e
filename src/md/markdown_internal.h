#pragma once
// Shared between the block and inline parsers.

#include <string_view>

#include "md/markdown.h"

namespace velka {

// parse_markdown_inline for text already known to be valid UTF-8 (the block
// parser checks the whole answer once instead of every line).
MarkdownRuns parse_markdown_inline_valid(std::string_view text);

}  // namespace velka
