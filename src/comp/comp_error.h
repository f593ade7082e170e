#pragma once
// A composition call that failed: what was asked and why. The portable layer
// never throws; every builder returns the first of these it meets.

#include <expected>
#include <string>

#include "base/checked.h"

namespace velka {

struct CompError {
  std::string message;
};

using CompResult = Checked<void, CompError>;

inline std::unexpected<CompError> comp_fail(std::string message) { return std::unexpected(CompError{std::move(message)}); }

}  // namespace velka
