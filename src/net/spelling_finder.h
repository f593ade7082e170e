#pragma once
// The search for every spelling of a set of secrets in a reading.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

// A space may stand as "+" (a form's encoding, which JSON never uses for
// anything else a secret needs): both are compared as a space.
inline unsigned char folded(char c) { return static_cast<unsigned char>(c == '+' ? ' ' : c); }

// Finds every spelling in a reading in one pass (an Aho–Corasick automaton):
// at each byte, the longest spelling that ends there.
class SpellingFinder {
 public:
  explicit SpellingFinder(const std::vector<std::string>& spellings);


  // Calls found(first, last) for each byte `last` where a spelling that
  // starts at `first` ends, the longest one there. Gives how many of the
  // first `sure` bytes may begin a spelling that ends past them.
  template <typename Found>
  size_t find(std::string_view bytes, size_t sure, const Found& found) const {
    uint32_t node = 0;
    size_t open = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i == sure) open = nodes_[node].open;
      node = step(node, folded(bytes[i]));
      if (const uint32_t length = nodes_[node].longest) found(i + 1 - length, i);
    }
    return sure >= bytes.size() ? nodes_[node].open : open;
  }

  // The lengths of the shortest and the longest spelling.
  size_t shortest() const { return shortest_; }
  size_t longest() const { return longest_; }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // The tree's nodes, each child in a list from its parent (0 ends one: the
  // root is no one's child).
  struct Node {
    uint32_t first_child = 0;
    uint32_t sibling = 0;
    uint32_t fallback = 0;  // the longest proper suffix that is in the tree
    uint32_t depth = 0;
    uint32_t longest = 0;  // the longest spelling that is a suffix of this node
    uint32_t open = 0;     // the longest suffix of this node that a spelling may go on from
    unsigned char byte = 0;
  };

  uint32_t child(uint32_t node, unsigned char byte) const {
    for (uint32_t c = nodes_[node].first_child; c; c = nodes_[c].sibling)
      if (nodes_[c].byte == byte) return c;
    return kNone;
  }
  uint32_t step(uint32_t node, unsigned char byte) const {
    for (; node != 0; node = nodes_[node].fallback)
      if (const uint32_t next = child(node, byte); next != kNone) return next;
    return root_[byte];
  }

  std::vector<Node> nodes_;
  uint32_t root_[256] = {};  // the root's children by byte, 0 where none
  size_t shortest_ = 0, longest_ = 0;
};

}  // namespace velka
