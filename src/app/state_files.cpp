#include "app/state_files.h"

#include "app/clipboard_history.h"

#include "base/time.h"
#include "base/utf.h"
#include "json/json.h"

namespace velka {

namespace {

// A key given twice takes its later value, as general JSON readers do: one
// duplicate anywhere, even inside a value nobody reads, must not empty a file.
std::optional<json::Value> parse_state(std::optional<std::string_view> bytes) {
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  json::ParseOptions options;
  options.duplicates = json::Duplicates::LastWins;
  auto value = json::parse(*bytes, options);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::vector<std::string> read_warnings_off(std::optional<std::string_view> bytes) {
  auto value = parse_state(bytes);
  if (!value || !value->is_array()) return {};
  std::vector<std::string> keys;
  for (const auto& element : value->as_array()) {
    if (!element.is_string()) return {};
    keys.push_back(element.as_string());
  }
  return keys;
}

std::map<std::string, std::string> read_urgent_dismissed(std::optional<std::string_view> bytes) {
  auto value = parse_state(bytes);
  if (!value || !value->is_object()) return {};
  std::map<std::string, std::string> dismissed;
  for (const auto& [id, when] : value->as_object()) {
    if (!when.is_string()) return {};
    dismissed[id] = when.as_string();
  }
  return dismissed;
}

void drop_expired_dismissals(std::map<std::string, std::string>& dismissed, int64_t now_unix_seconds) {
  std::erase_if(dismissed, [&](const auto& entry) {
    auto when = parse_rfc3339(entry.second);
    return when && when->unix_seconds <= now_unix_seconds;
  });
}

std::vector<ClipItem> read_clipboard_items(std::optional<std::string_view> bytes) {
  auto value = parse_state(bytes);
  if (!value || !value->is_array()) return {};
  std::vector<ClipItem> items;
  for (const auto& element : value->as_array()) {
    if (!element.is_object()) return {};
    const json::Value* kind = element.find("kind");
    const json::Value* text = element.find("text");
    const json::Value* at = element.find("at");
    const json::Value* pinned = element.find("pinned");
    if (!kind || !kind->is_string() || !text || !text->is_string() || !at || !at->is_number()) return {};
    const std::string& k = kind->as_string();
    std::optional<ClipKind> clip_kind;
    for (ClipKind c : {ClipKind::Text, ClipKind::Link, ClipKind::Code, ClipKind::Image})
      if (k == clip_kind_name(c)) clip_kind = c;
    if (!clip_kind) return {};
    const auto& n = at->as_number();
    if (n.type == json::NumberValue::Type::Float || (n.type == json::NumberValue::Type::Int && n.i < 0)) return {};
    if (pinned && !pinned->is_bool()) return {};
    ClipItem item;
    item.kind = *clip_kind;
    item.text = text->as_string();
    item.at = n.type == json::NumberValue::Type::Uint ? n.u : static_cast<uint64_t>(n.i);
    item.pinned = pinned && pinned->as_bool();
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace velka
