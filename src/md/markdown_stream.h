#pragma once
// Markdown that grows at its end while an answer streams, laid out block by
// block and kept between paints: the blocks nothing appended can change keep
// their layouts, and each new text costs only the blocks after them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "md/markdown_layout.h"

namespace velka {

class MarkdownStreamLayout {
 public:
  // Every block of the text as layout_markdown_block makes it with ts, in
  // order (none left out, unlike layout_markdown). `message` names where the
  // text comes from: another message or typesetter, or a text that no longer
  // begins with the settled part, starts afresh. The same text again costs
  // nothing. The blocks stay valid until the next call.
  const std::vector<LaidOutBlock>& layout(Typesetter& ts, std::string_view text, uint64_t message);

 private:
  void restart(const Typesetter& ts, uint64_t message);

  const Typesetter* typesetter_ = nullptr;
  uint64_t message_ = 0;
  bool laid_out_ = false;
  std::string settled_;        // the settled text: whole lines
  size_t settled_blocks_ = 0;  // blocks_ laid out from settled_, first
  std::string rest_;           // the text after settled_ when last laid out
  std::vector<LaidOutBlock> blocks_;
};

}  // namespace velka
