/*
 * Folds an empty variable into an unset one, so callers test once.
 */
#include "base/env.h"

namespace velka {

std::optional<std::string> env_var_nonempty(const std::string& name) {
  auto v = env_var(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

}  // namespace velka
