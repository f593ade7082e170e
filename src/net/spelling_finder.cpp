/*
 * Merges the spellings into a tree of shared prefixes, then links each node to its longest suffix
 * there, so that find() can go on after a mismatch without rereading. Spellings must come already
 * folded, since find() folds only the text.
 */
#include "net/spelling_finder.h"

#include <algorithm>

namespace velka {

SpellingFinder::SpellingFinder(const std::vector<std::string>& spellings) {
  size_t bytes = 1;
  for (const std::string& s : spellings) {
    bytes += s.size();
    shortest_ = shortest_ == 0 ? s.size() : std::min(shortest_, s.size());
    longest_ = std::max(longest_, s.size());
  }
  nodes_.reserve(bytes);
  nodes_.emplace_back();
  for (const std::string& s : spellings) {
    uint32_t node = 0;
    for (const char c : s) {
      const unsigned char byte = static_cast<unsigned char>(c);
      uint32_t next = child(node, byte);
      if (next == kNone) {
        next = static_cast<uint32_t>(nodes_.size());
        Node added;
        added.byte = byte;
        added.depth = nodes_[node].depth + 1;
        added.sibling = nodes_[node].first_child;
        nodes_.push_back(added);
        nodes_[node].first_child = next;
      }
      node = next;
    }
    nodes_[node].longest = nodes_[node].depth;
  }
  // step() ends its search in this table, so it must be filled before the pass below.
  for (uint32_t c = nodes_[0].first_child; c; c = nodes_[c].sibling) root_[nodes_[c].byte] = c;
  // Breadth first, so that each node's fallback is known before its
  // children's.
  std::vector<uint32_t> queue;
  queue.reserve(nodes_.size());
  // These keep fallback 0: a step from the root would make each its own fallback.
  for (uint32_t c = nodes_[0].first_child; c; c = nodes_[c].sibling) queue.push_back(c);
  for (size_t q = 0; q < queue.size(); ++q) {
    Node& n = nodes_[queue[q]];
    const Node& fallback = nodes_[n.fallback];
    // With "abcd" and "bc", node "abc" takes 2 from "bc".
    if (n.longest == 0) n.longest = fallback.longest;
    // With "ab" and "bc", the leaf "ab" takes 1 from "b".
    n.open = n.first_child ? n.depth : fallback.open;
    for (uint32_t c = n.first_child; c; c = nodes_[c].sibling) {
      nodes_[c].fallback = step(n.fallback, nodes_[c].byte);
      queue.push_back(c);
    }
  }
}

}  // namespace velka
