/*
 * Keeps the list of copied entries and moves entries between it, the system clipboard and the
 * history file. Captured bytes become a ClipItem through clip_item_from_text or
 * clip_item_from_dib, and take_captured_clip inserts, trims, saves and redraws. In the other
 * direction put_clip_item_on_clipboard writes an entry out and notes the clipboard's sequence
 * number as the program's own. The items stay in insertion order; pin and time order exist only in
 * the index lists built for display, so the indices passed around refer to the items and not to
 * rows.
 */
#include "app/clipboard_history.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "island/island_types.h"
#include "app/island_modes.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "base/file_io.h"
#include "base/utf.h"
#include "app/clip_record.h"
#include "json/json.h"
#include "app/app_reads.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// The caller makes sure that four bytes exist from `at` on. Each byte is widened to unsigned
// before its shift, because a top byte of 0x80 or more shifted as int would reach the sign bit.
uint32_t read_u32_le(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

bool has_white_space(std::string_view text) {
  for (size_t pos = 0; pos < text.size();)
    if (ucd::is_white_space(next_code_point(text, pos))) return true;
  return false;
}

// Lines counted at line feeds; a final line feed starts no further line.
bool has_two_lines(std::string_view text) {
  const size_t nl = text.find('\n');
  return nl != std::string_view::npos && nl + 1 < text.size();
}

// A clock before 1970 is held at 0 instead of wrapping to a huge unsigned time.
uint64_t now_seconds(const App& app) { return static_cast<uint64_t>(std::max<int64_t>(app.host->unix_seconds(), 0)); }

// `text` must not refer to an entry of `items`: erasing moves the strings while the comparison
// still reads it.
void erase_equal_texts(std::vector<ClipItem>& items, std::string_view text) {
  std::erase_if(items, [&](const ClipItem& item) { return item.kind != ClipKind::Image && item.text == text; });
}

}  // namespace

ClipKind classify_clip_text(std::string_view text) {
  const std::string_view t = ucd::trim_white_space(text);
  if ((t.starts_with("http://") || t.starts_with("https://")) && !has_white_space(t)) return ClipKind::Link;
  if (has_two_lines(t) && t.find('{') != std::string_view::npos) return ClipKind::Code;
  // Matched anywhere in the trimmed text and with case, so "SELECT " counts and "select " does
  // not. The blank after a keyword keeps "define" from matching "def ".
  static constexpr std::string_view kCodeSigns[] = {"};", "=>", "fn ", "def ", "const ", "import ", "</", "#include",
                                                    "SELECT "};
  for (std::string_view sign : kCodeSigns)
    if (t.find(sign) != std::string_view::npos) return ClipKind::Code;
  if (t.starts_with("export ") || t.ends_with(";")) return ClipKind::Code;
  return ClipKind::Text;
}

// The names of Text, Link and Code are also the "kind" values in the file, through write_clip_kind
// and read_clip_kind; renaming one makes entries already saved unreadable.
std::string_view clip_kind_name(ClipKind kind) {
  switch (kind) {
    case ClipKind::Text: return "Text";
    case ClipKind::Link: return "Link";
    case ClipKind::Code: return "Code";
    case ClipKind::Image: return "Image";
  }
  return "Text";
}

std::optional<ClipItem> clip_item_from_text(std::span<const uint8_t> bytes, uint64_t now_unix_seconds,
                                            bool* too_long) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Stepping by whole pairs leaves out an odd last byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  std::string text = utf16_to_utf8(units);
  // Written before the early return, so the caller gets a definite answer for every input: true at
  // exactly 1,000,000 bytes, false for white space alone.
  if (too_long) *too_long = text.size() >= kMaxClipTextBytes;
  if (text.size() >= kMaxClipTextBytes || ucd::trim_white_space(text).empty()) return std::nullopt;
  ClipItem item;
  // Classified before the move on the next line empties `text`.
  item.kind = classify_clip_text(text);
  item.text = std::move(text);
  item.at = now_unix_seconds;
  return item;
}

std::optional<ClipItem> clip_item_from_dib(std::span<const uint8_t> bytes, uint64_t now_unix_seconds) {
  // Three 4-byte fields are needed: the header's size, the width at 4 and the height at 8.
  if (bytes.size() < 12) return std::nullopt;
  const auto width = static_cast<int32_t>(read_u32_le(bytes, 4));
  // A DIB stored top row first has a negative height, so -600 is labelled 600. The 64-bit type
  // lets even the smallest 32-bit value be negated without overflow.
  const auto height = static_cast<int64_t>(static_cast<int32_t>(read_u32_le(bytes, 8)));
  ClipItem item;
  item.kind = ClipKind::Image;
  item.text = "Image " + std::to_string(width) + " × " + std::to_string(height < 0 ? -height : height);
  item.at = now_unix_seconds;
  item.image.assign(bytes.begin(), bytes.end());
  return item;
}

bool clip_history_allowed(std::span<const uint8_t> can_include) {
  return can_include.size() >= 4 && read_u32_le(can_include, 0) != 0;
}

void add_captured_clip(ClipboardHistory& history, ClipItem item) {
  std::vector<ClipItem>& items = history.items;
  // An image's label is no text of the user's: only a text replaces an
  // equal text.
  if (item.kind != ClipKind::Image) {
    // Read before the equal entry is erased, or its pin would be lost with it.
    item.pinned = std::ranges::any_of(
        items, [&](const ClipItem& old) { return old.kind != ClipKind::Image && old.pinned && old.text == item.text; });
    erase_equal_texts(items, item.text);
  }
  items.insert(items.begin(), std::move(item));

  const auto images = std::ranges::count_if(items, [](const ClipItem& i) { return i.kind == ClipKind::Image; });
  // Each call adds at most one image, so removing the one furthest back is enough to keep a list
  // that was within the cap inside it.
  if (static_cast<size_t>(images) > kMaxClipImages) {
    auto last = std::find_if(items.rbegin(), items.rend(), [](const ClipItem& i) { return i.kind == ClipKind::Image; });
    // A reverse iterator's base() points one past its element, so it is advanced once to make
    // base() name the element itself.
    items.erase(std::next(last).base());
  }

  // The new entry can be trimmed too: with a limit of 3 and three pinned entries, an unpinned
  // fourth is the only candidate and goes at once.
  while (items.size() > history.limit) {
    auto last = std::find_if(items.rbegin(), items.rend(), [](const ClipItem& i) { return !i.pinned; });
    if (last == items.rend()) break;  // pins are never trimmed
    items.erase(std::next(last).base());
  }
}

void take_captured_clip(App& app, ClipItem item) {
  add_captured_clip(app.clipboard, std::move(item));
  (void)save_clipboard_history(app.clipboard);
  if (app.mode == IslandMode::ShelfClipboard) refresh_island(app);
}

json::Result<ClipKind> read_clip_kind(json::Reader& reader) {
  // Taken before the read, so that an error points at the start of the name and not behind it.
  const size_t at = reader.offset();
  auto name = reader.read_string();
  if (!name) return std::unexpected(name.error());
  for (ClipKind kind : {ClipKind::Text, ClipKind::Link, ClipKind::Code})
    if (*name == clip_kind_name(kind)) return kind;
  return std::unexpected(reader.error_at(at, "no kind of entry the file holds: `" + *name + "`"));
}

void write_clip_kind(json::Writer& writer, ClipKind kind) { writer.string(clip_kind_name(kind)); }

std::string clipboard_history_json(const ClipboardHistory& history) {
  json::Writer w;
  w.begin_array();
  for (const ClipItem& item : history.items)
    if (item.kind != ClipKind::Image) json::engine::write_value(w, item);
  w.end_array();
  return w.take();
}

bool save_clipboard_history(const ClipboardHistory& history) {
  // Without a path the history lives in memory only, and this reports false.
  if (history.path.empty()) return false;
  return write_file_atomic(path_from_utf8(history.path), clipboard_history_json(history)).has_value();
}

bool put_clip_item_on_clipboard(App& app, uint64_t index) {
  if (index >= app.clipboard.items.size()) return false;
  ClipItem& item = app.clipboard.items[index];
  const IslandHost::ClipboardWrite write = app.host->put_on_clipboard(item);
  // Noted after a failed write too: whatever the clipboard now says came
  // from this program.
  if (write.sequence) app.clipboard.own_sequence = *write.sequence;
  // The entry keeps its place in `items`, but clipboard_list_order now ranks it as the newest of
  // its pin group. Nothing is saved here; that is left to the caller.
  if (write.written) item.at = now_seconds(app);
  return write.written;
}

// `text` must not be a reference into the history, since equal entries are erased before it is
// copied. The entry has to be at the front before the clipboard write, which addresses it as index
// 0.
void remember_and_copy_text(App& app, const std::string& text) {
  std::vector<ClipItem>& items = app.clipboard.items;
  erase_equal_texts(items, text);
  ClipItem item;
  item.kind = classify_clip_text(text);
  item.text = text;
  item.at = now_seconds(app);
  items.insert(items.begin(), std::move(item));
  (void)put_clip_item_on_clipboard(app, 0);
  (void)save_clipboard_history(app.clipboard);
}

void paste_clipboard_item(App& app, uint64_t index) {
  const bool written = put_clip_item_on_clipboard(app, index);
  close_to_sliver(app);
  // The island closes either way, but the paste is armed only after a successful write; otherwise
  // the keys would paste whatever the clipboard held before.
  if (written) app.host->arm_timer(kPasteTimer, kPasteDelayMs);
}

void send_paste_keystrokes(App& app) {
  // Stopped before the keys go out, so that one armed timer gives one paste.
  app.host->kill_timer(kPasteTimer);
  app.host->send_paste_keys();
}

void toggle_clip_pin(App& app, uint64_t index) {
  if (index < app.clipboard.items.size()) {
    app.clipboard.items[index].pinned = !app.clipboard.items[index].pinned;
    (void)save_clipboard_history(app.clipboard);
  }
  // Runs for an index that is gone as well, so a list drawn from older items is brought up to
  // date.
  refresh_island(app);
}

std::vector<uint64_t> clipboard_list_order(const ClipboardHistory& history) {
  const std::vector<ClipItem>& items = history.items;
  std::vector<uint64_t> order(items.size());
  std::iota(order.begin(), order.end(), uint64_t{0});
  // Both comparisons are strict, as sorting requires, and ties keep their order in `items`.
  // Unpinned entries of time 10 and 30 followed by a pinned one of time 5 give the order 2, 1, 0.
  std::stable_sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
    if (items[a].pinned != items[b].pinned) return items[a].pinned;
    return items[a].at > items[b].at;
  });
  return order;
}

std::vector<uint64_t> filter_clipboard_history(const App& app) {
  std::vector<uint64_t> order = clipboard_list_order(app.clipboard);
  const std::string query = ucd::to_lower(clipboard_search_text(app));
  if (query.empty()) return order;
  // An image is searched by its label, so "image" finds pictures. Erasing keeps the remaining
  // indices in list order.
  std::erase_if(order, [&](uint64_t i) { return ucd::to_lower(app.clipboard.items[i].text).find(query) == std::string::npos; });
  return order;
}

}  // namespace velka
