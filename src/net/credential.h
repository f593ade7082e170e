#pragma once
// Keys and tokens that the user keeps in Windows Credential Manager as
// generic credentials. Nothing is cached: every call reads the store afresh,
// so a key the user changes takes effect on the next request. The secret is
// never logged or shown here.

#include <optional>
#include <string>
#include <string_view>

namespace velka {

// The trimmed secret of the generic credential with that target name, or
// nothing (no such credential, an unreadable store, a blank secret).
std::optional<std::string> read_generic_credential(std::string_view target_name);

// A credential blob as text: UTF-16LE when its length is even and every high
// byte is zero, otherwise UTF-8; invalid sequences become U+FFFD.
std::string decode_credential_blob(std::string_view blob);

}  // namespace velka
