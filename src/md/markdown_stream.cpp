/*
 * Cuts the text into a settled front, whose layouts stay at the head of one vector, and a rest
 * that is laid out again when it differs from the last one.
 */
#include "md/markdown_stream.h"

namespace velka {

void MarkdownStreamLayout::restart(const Typesetter& ts, uint64_t message) {
  typesetter_ = &ts;
  message_ = message;
  laid_out_ = false;
  settled_.clear();
  settled_blocks_ = 0;
  rest_.clear();
  blocks_.clear();
}

const std::vector<LaidOutBlock>& MarkdownStreamLayout::layout(Typesetter& ts, std::string_view text, uint64_t message) {
  if (typesetter_ != &ts || message_ != message || !text.starts_with(settled_)) restart(ts, message);
  const std::string_view rest = text.substr(settled_.size());
  if (laid_out_ && rest == rest_) return blocks_;

  // Drops the layouts of the old rest and keeps the settled ones.
  blocks_.resize(settled_blocks_);
  MarkdownSettled settled;
  const std::vector<MarkdownBlock> parsed = parse_markdown_blocks(rest, settled);
  for (size_t i = 0; i < parsed.size(); ++i) {
    if (auto laid = layout_markdown_block(ts, parsed[i])) blocks_.push_back(std::move(*laid));
    // Counts layouts, not parsed blocks: three settled blocks, one without a layout, add two.
    if (i + 1 == settled.blocks) settled_blocks_ = blocks_.size();
  }
  settled_.append(rest.substr(0, settled.bytes));
  rest_.assign(rest.substr(settled.bytes));
  laid_out_ = true;
  return blocks_;
}

}  // namespace velka
