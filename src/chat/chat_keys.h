#pragma once
// The keys of the quick chat's services. Nothing is cached: every request
// looks again, so a key set or removed while the program runs counts at
// once. Keys are never logged or shown.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

// The chat-completions key: VELKA_OPENCODE_GO_KEY as it stands, else the
// stored credential "Velka/opencode-go", else "opencode-go"."key" of
// OpenCode's auth.json. A key that could not go into a header (a control
// character, or text that was not valid Unicode) is passed over.
std::optional<std::string> find_opencode_go_key();

// The web-search key: VELKA_SERPER_KEY as it stands, else the stored
// credential "Velka/serper"; the same check.
std::optional<std::string> find_search_key();

// Where auth.json is looked for: XDG_DATA_HOME, else USERPROFILE joined
// with ".local/share", then "opencode/auth.json". A variable that is empty
// or not an absolute path counts as unset, so the file is never looked up
// relative to the working folder; nothing when neither gives a folder.
std::optional<std::filesystem::path> opencode_auth_path();

// The key of an auth.json text, or nothing.
std::optional<std::string> opencode_key_from_auth_json(std::string_view text);

// No control characters (C0, DEL, C1) and no U+FFFD (what invalid text
// becomes when it is read): the key can go into a header as it stands.
bool is_usable_key(std::string_view key);

}  // namespace velka
