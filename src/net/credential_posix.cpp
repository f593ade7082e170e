#include "net/credential.h"

namespace velka {

// There is no credential store outside Windows; callers fall back to their
// environment variables.
std::optional<std::string> read_generic_credential(std::string_view) { return std::nullopt; }

}  // namespace velka
