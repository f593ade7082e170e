#pragma once
// The process environment, read as UTF-8 (on Windows through the wide API so
// that non-ASCII profile paths survive).

#include <optional>
#include <string>

namespace velka {

// The variable's value, or nothing when it is not set. An empty value is
// returned as the empty text; callers that treat empty as unset say so.
std::optional<std::string> env_var(const std::string& name);

// The value when set and not empty.
std::optional<std::string> env_var_nonempty(const std::string& name);

// Sets the variable (nullopt removes it). Used by tests and the launcher.
void set_env_var(const std::string& name, const std::optional<std::string>& value);

}  // namespace velka
