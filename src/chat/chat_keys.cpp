/*
 * Finds the service keys by trying sources in a fixed order and returning the first key that can
 * go into a header. Each source yields an optional, which passes through one shared check, so a
 * missing key and an unfit one look the same and the search moves on. The JSON file is read only
 * when the environment and the credential store give nothing usable.
 */
#include "chat/chat_keys.h"

#include "base/env.h"
#include "base/file_io.h"
#include "base/utf.h"
#include "json/json.h"
#include "net/credential.h"

namespace velka {

namespace {

std::optional<std::string> usable(std::optional<std::string> key) {
  if (key && is_usable_key(*key)) return key;
  return std::nullopt;
}

std::optional<std::filesystem::path> absolute_folder(const std::string& variable) {
  auto value = env_var_nonempty(variable);
  if (!value) return std::nullopt;
  // The variable is taken as UTF-8; a relative value such as "data" is dropped here, and the
  // caller goes on to its next choice.
  std::filesystem::path folder = path_from_utf8(*value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

bool is_usable_key(std::string_view key) {
  // Checked before decoding, so that the loop below only meets well-formed characters. Spaces and
  // characters beyond ASCII pass it.
  if (!is_valid_utf8(key)) return false;
  for (size_t pos = 0; pos < key.size();) {
    char32_t c = next_code_point(key, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD) return false;
  }
  return true;
}

std::optional<std::filesystem::path> opencode_auth_path() {
  std::optional<std::filesystem::path> data = absolute_folder("XDG_DATA_HOME");
  if (!data) {
    auto profile = absolute_folder("USERPROFILE");
    if (!profile) return std::nullopt;
    // A USERPROFILE of C:\Users\me leads to C:\Users\me\.local\share\opencode\auth.json.
    data = *profile / ".local" / "share";
  }
  return *data / "opencode" / "auth.json";
}

std::optional<std::string> opencode_key_from_auth_json(std::string_view text) {
  // When a name appears twice, the later entry counts. Text that does not parse, or whose root is
  // no object, gives no key.
  auto root = json::parse(text, {.max_depth = 64, .duplicates = json::Duplicates::LastWins});
  if (!root || !root->is_object()) return std::nullopt;
  const json::Value* entry = root->find("opencode-go");
  const json::Value* key = entry && entry->is_object() ? entry->find("key") : nullptr;
  if (!key || !key->is_string()) return std::nullopt;
  return key->as_string();
}

std::optional<std::string> find_opencode_go_key() {
  if (auto key = usable(env_var_nonempty("VELKA_OPENCODE_GO_KEY"))) return key;
  if (auto key = usable(read_generic_credential("Velka/opencode-go"))) return key;
  auto path = opencode_auth_path();
  if (!path) return std::nullopt;
  auto text = read_whole_file(*path);
  if (!text) return std::nullopt;
  return usable(opencode_key_from_auth_json(*text));
}

std::optional<std::string> find_search_key() {
  if (auto key = usable(env_var_nonempty("VELKA_SERPER_KEY"))) return key;
  return usable(read_generic_credential("Velka/serper"));
}

}  // namespace velka
