#include "app/state_files.h"

#include "app/clipboard_history.h"

#include "base/file_io.h"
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

void note_loss(bool* lost) {
  if (lost) *lost = true;
}

// Reads the file with the reader; what the reader left behind is kept aside.
template <class Read>
auto load_keeping_aside(const std::filesystem::path& path, Read read) {
  auto bytes = read_whole_file(path);
  bool lost = false;
  auto value = read(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt, &lost);
  if (lost && bytes && !bytes->empty()) (void)keep_aside(path, *bytes);
  return value;
}

std::optional<ClipItem> read_clip_item(const json::Value& element) {
  if (!element.is_object()) return std::nullopt;
  const json::Value* kind = element.find("kind");
  const json::Value* text = element.find("text");
  const json::Value* at = element.find("at");
  const json::Value* pinned = element.find("pinned");
  if (!kind || !kind->is_string() || !text || !text->is_string() || !at || !at->is_number()) return std::nullopt;
  const std::string& k = kind->as_string();
  std::optional<ClipKind> clip_kind;
  for (ClipKind c : {ClipKind::Text, ClipKind::Link, ClipKind::Code})
    if (k == clip_kind_name(c)) clip_kind = c;
  if (!clip_kind) return std::nullopt;
  const auto& n = at->as_number();
  if (n.type == json::NumberValue::Type::Float || (n.type == json::NumberValue::Type::Int && n.i < 0))
    return std::nullopt;
  if (pinned && !pinned->is_bool()) return std::nullopt;
  ClipItem item;
  item.kind = *clip_kind;
  item.text = text->as_string();
  item.at = n.type == json::NumberValue::Type::Uint ? n.u : static_cast<uint64_t>(n.i);
  item.pinned = pinned && pinned->as_bool();
  return item;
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

std::map<std::string, std::string> read_urgent_dismissed(std::optional<std::string_view> bytes, bool* lost) {
  auto value = parse_state(bytes);
  if (!value || !value->is_object()) {
    if (bytes) note_loss(lost);
    return {};
  }
  std::map<std::string, std::string> dismissed;
  for (const auto& [id, when] : value->as_object()) {
    if (when.is_string())
      dismissed[id] = when.as_string();
    else
      note_loss(lost);
  }
  return dismissed;
}

std::map<std::string, std::string> load_urgent_dismissed(const std::filesystem::path& path) {
  return load_keeping_aside(path, read_urgent_dismissed);
}

void drop_expired_dismissals(std::map<std::string, std::string>& dismissed, int64_t now_unix_seconds) {
  std::erase_if(dismissed, [&](const auto& entry) {
    auto when = parse_rfc3339(entry.second);
    return when && when->unix_seconds <= now_unix_seconds;
  });
}

std::vector<ClipItem> read_clipboard_items(std::optional<std::string_view> bytes, bool* lost) {
  auto value = parse_state(bytes);
  if (!value || !value->is_array()) {
    if (bytes) note_loss(lost);
    return {};
  }
  std::vector<ClipItem> items;
  for (const auto& element : value->as_array()) {
    if (auto item = read_clip_item(element))
      items.push_back(std::move(*item));
    else
      note_loss(lost);
  }
  return items;
}

std::vector<ClipItem> load_clipboard_items(const std::filesystem::path& path) {
  return load_keeping_aside(path, read_clipboard_items);
}

}  // namespace velka
