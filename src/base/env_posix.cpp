/*
 * Reaches the environment through the C library, passing bytes on unconverted.
 */
#include <cstdlib>

#include "base/env.h"

namespace velka {

std::optional<std::string> env_var(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  // Copied, because a later setenv may invalidate getenv's pointer.
  return std::string(v);
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

}  // namespace velka
