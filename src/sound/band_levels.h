#pragma once
// The beat bars' twelve levels, each 0..1: the payload of UiEvent::Beat.
// All zero means that capture has stopped.

#include <array>

namespace velka {

struct BandLevels {
  std::array<float, 12> bands{};  // peak mode: newest first; band mode: lowest band first
};

}  // namespace velka
