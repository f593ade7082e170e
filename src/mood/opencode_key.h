#pragma once
// The OpenCode Go key of the chat endpoint. Quick chat looks it up the same
// way; this copy serves the mood calls until that one is shared.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

// VELKA_OPENCODE_GO_KEY when set and not empty; else the generic credential
// "Velka/opencode-go"; else the "key" of "opencode-go" in the opencode tool's
// auth.json. Read afresh on every call; never logged.
std::optional<std::string> find_opencode_go_key();

// %XDG_DATA_HOME%\opencode\auth.json, else %USERPROFILE%\.local\share\opencode\auth.json.
std::filesystem::path opencode_auth_path();
// The "key" string of the "opencode-go" object of an auth.json text.
std::optional<std::string> opencode_key_from_auth(std::string_view text);

}  // namespace velka
