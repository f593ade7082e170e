/*
 * Looks for the OpenCode Go key in the environment, then in the stored credentials, then in
 * OpenCode's own auth.json; the first source that has one wins and the later ones are not read.
 */
#include "mood/opencode_key.h"

#include "base/env.h"
#include "base/file_io.h"
#include "json/json.h"
#include "net/credential.h"

namespace velka {

std::filesystem::path opencode_auth_path() {
  if (auto xdg = env_var_nonempty("XDG_DATA_HOME")) return path_from_utf8(*xdg) / "opencode" / "auth.json";
  auto profile = env_var_nonempty("USERPROFILE").value_or(".");
  return path_from_utf8(profile) / ".local" / "share" / "opencode" / "auth.json";
}

std::optional<std::string> opencode_key_from_auth(std::string_view text) {
  // A name given twice is no error here: the later entry counts.
  auto doc = json::parse(text, {.duplicates = json::Duplicates::LastWins});
  if (!doc || !doc->is_object()) return std::nullopt;
  const json::Value* entry = doc->find("opencode-go");
  const json::Value* key = entry && entry->is_object() ? entry->find("key") : nullptr;
  // An empty key is reported as none, so callers need no check of their own.
  if (!key || !key->is_string() || key->as_string().empty()) return std::nullopt;
  return key->as_string();
}

std::optional<std::string> find_opencode_go_key() {
  if (auto key = env_var_nonempty("VELKA_OPENCODE_GO_KEY")) return key;
  if (auto key = read_generic_credential("Velka/opencode-go")) return key;
  auto text = read_whole_file(opencode_auth_path());
  if (!text) return std::nullopt;
  return opencode_key_from_auth(*text);
}

}  // namespace velka
