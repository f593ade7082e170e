#pragma once
// The OpenCode Go key of the chat endpoint: the mood calls use the quick
// chat's own lookup (chat/chat_keys.h), so both ask the same sources in the
// same order and refuse the same keys.

#include <optional>
#include <string>
#include <string_view>

#include "chat/chat_keys.h"

namespace velka {

// The "key" string of the "opencode-go" object of an auth.json text.
inline std::optional<std::string> opencode_key_from_auth(std::string_view text) {
  return opencode_key_from_auth_json(text);
}

}  // namespace velka
