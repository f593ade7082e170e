#pragma once

#include <cstdint>
#include <string_view>

namespace velka {

// FNV-1a, 32 bits: the seed of every per-card variation.
constexpr uint32_t fnv1a32(std::string_view bytes) {
  uint32_t h = 0x811c9dc5u;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x01000193u;
  }
  return h;
}

}  // namespace velka
