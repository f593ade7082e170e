#include "app/state_files.h"

#include "app/clipboard_history.h"

#include "appfiles/state_file.h"
#include "base/file_io.h"
#include "base/time.h"
#include "base/utf.h"
#include "json/json.h"
#include "json/salvage.h"

namespace velka {

namespace {

json::ParseOptions state_options(unsigned max_depth) {
  json::ParseOptions options;
  options.duplicates = json::Duplicates::LastWins;
  options.max_depth = max_depth;
  return options;
}

std::optional<json::Value> parse_piece(std::string_view text, unsigned max_depth) {
  if (!is_valid_utf8(text)) return std::nullopt;
  auto value = json::parse(text, state_options(max_depth));
  if (!value) return std::nullopt;
  return std::move(*value);
}

// A key given twice takes its later value, as general JSON readers do: one
// duplicate anywhere, even inside a value nobody reads, must not empty a file.
//
// A text that does not read whole (one string damaged at the byte level, a
// number out of range, one element nested too deep, a file cut short) is
// read piece by piece: each element of its outermost array, or member of its
// object, that reads on its own is kept, and `damaged` says that the rest
// was left behind. A piece sits one level down, so it reads under the depth
// bound it had in the whole text.
std::optional<json::Value> parse_state(std::optional<std::string_view> bytes, bool* damaged) {
  if (!bytes) return std::nullopt;
  constexpr unsigned kDepth = json::ParseOptions{}.max_depth;
  if (auto whole = parse_piece(*bytes, kDepth)) return whole;
  *damaged = true;
  auto split = json::split_outer_pieces(*bytes);
  if (!split) return std::nullopt;
  if (!split->object) {
    json::Array elements;
    for (const json::Piece& piece : split->pieces)
      if (auto element = parse_piece(piece.value, kDepth - 1)) elements.push_back(std::move(*element));
    return json::Value(std::move(elements));
  }
  json::Object members;
  for (const json::Piece& piece : split->pieces) {
    auto key = parse_piece(piece.key, 1);
    auto value = parse_piece(piece.value, kDepth - 1);
    if (key && key->is_string() && value) members.emplace_back(key->as_string(), std::move(*value));
  }
  return json::Value(std::move(members));
}

void note_loss(bool* lost) {
  if (lost) *lost = true;
}

// The file's value when it reads as the kind the file holds (an array or an
// object), with anything reading it left behind noted as lost; none when
// there is no file or nothing of that kind in it.
std::optional<json::Value> read_state_of_kind(std::optional<std::string_view> bytes, bool object, bool* lost) {
  bool damaged = false;
  auto value = parse_state(bytes, &damaged);
  if (!value || (object ? !value->is_object() : !value->is_array())) {
    if (bytes) note_loss(lost);
    return std::nullopt;
  }
  if (damaged) note_loss(lost);
  return value;
}

// Each element through `take`; an element it refuses is lost, the rest stay.
template <class T, class Take>
std::vector<T> take_elements(const json::Array& elements, bool* lost, Take take) {
  std::vector<T> out;
  for (const auto& element : elements) {
    if (std::optional<T> item = take(element))
      out.push_back(std::move(*item));
    else
      note_loss(lost);
  }
  return out;
}

template <class T, class Take>
std::vector<T> read_array_state(std::optional<std::string_view> bytes, bool* lost, Take take) {
  auto value = read_state_of_kind(bytes, false, lost);
  if (!value) return {};
  return take_elements<T>(value->as_array(), lost, take);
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

std::vector<std::string> read_warnings_off(std::optional<std::string_view> bytes, bool* lost) {
  return read_array_state<std::string>(bytes, lost, [](const json::Value& element) -> std::optional<std::string> {
    if (!element.is_string()) return std::nullopt;
    return element.as_string();
  });
}

std::vector<std::string> load_warnings_off(const std::filesystem::path& path) {
  return load_state_file(path, read_warnings_off);
}

std::map<std::string, std::string> read_urgent_dismissed(std::optional<std::string_view> bytes, bool* lost) {
  std::map<std::string, std::string> dismissed;
  auto value = read_state_of_kind(bytes, true, lost);
  if (!value) return dismissed;
  for (const auto& [id, when] : value->as_object()) {
    if (when.is_string())
      dismissed[id] = when.as_string();
    else
      note_loss(lost);
  }
  return dismissed;
}

std::map<std::string, std::string> load_urgent_dismissed(const std::filesystem::path& path) {
  return load_state_file(path, read_urgent_dismissed);
}

void drop_expired_dismissals(std::map<std::string, std::string>& dismissed, int64_t now_unix_seconds) {
  std::erase_if(dismissed, [&](const auto& entry) {
    auto when = parse_rfc3339(entry.second);
    return when && when->unix_seconds <= now_unix_seconds;
  });
}

std::vector<ClipItem> read_clipboard_items(std::optional<std::string_view> bytes, bool* lost) {
  constexpr unsigned kDepth = json::ParseOptions{}.max_depth;
  // What the writer writes of every entry: these keys, once each, in order.
  static constexpr std::string_view kWrittenKeys[] = {"kind", "text", "at", "pinned"};
  if (!bytes) return {};
  if (auto whole = parse_piece(*bytes, kDepth); whole && whole->is_array()) {
    // An entry that lacks a key the writer writes is a damaged one: a damaged
    // byte in "pinned" would unpin it.
    return take_elements<ClipItem>(whole->as_array(), lost, [](const json::Value& element) -> std::optional<ClipItem> {
      if (!json::holds_keys(element, kWrittenKeys)) return std::nullopt;
      return read_clip_item(element);
    });
  }
  // Entries hold whatever the user copied, so a split by structure would
  // go out of step with the strings at one stray quote: each entry is read
  // as one whole value wherever one begins, as the mood history's records
  // are, and only in the form the writer writes. An entry cut short by a
  // stray quote in its text lacks the keys after it.
  note_loss(lost);
  std::vector<ClipItem> items;
  json::salvage_records(*bytes, kWrittenKeys[0], kDepth - 1, [&](std::string_view element) {
    if (!is_valid_utf8(element)) return false;
    auto value = json::parse(element, {.max_depth = kDepth - 1});
    if (!value || !json::has_exactly_keys(*value, kWrittenKeys)) return false;
    std::optional<ClipItem> item = read_clip_item(*value);
    if (item) items.push_back(std::move(*item));
    return item.has_value();
  });
  return items;
}

std::vector<ClipItem> load_clipboard_items(const std::filesystem::path& path) {
  return load_state_file(path, read_clipboard_items);
}

}  // namespace velka
