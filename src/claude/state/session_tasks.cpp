#include "claude/state/session_tasks.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "claude/state/apply_event.h"
#include "json/json.h"

namespace velka {

namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the first argument is folded, so the second must already be in upper case.
bool equals_upper(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != upper[i]) return false;
  return true;
}

bool is_reserved_device_name(std::string_view name) {
  // Windows maps these names to devices whatever extension follows them.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view dev : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (equals_upper(stem, dev)) return true;
  // Exactly one digit may follow: "com1.json" has the stem "com1" and matches, "COM10" does not.
  if (stem.size() == 4 && (equals_upper(stem.substr(0, 3), "COM") || equals_upper(stem.substr(0, 3), "LPT"))) {
    char d = stem[3];
    if (d >= '0' && d <= '9') return true;
  }
  // COM and LPT also take the superscript digits one to three.
  if (stem.size() == 5 && (equals_upper(stem.substr(0, 3), "COM") || equals_upper(stem.substr(0, 3), "LPT"))) {
    // Each of these digits takes two bytes in UTF-8, hence the stem size of 5.
    std::string_view sup = stem.substr(3);
    if (sup == "\xC2\xB9" || sup == "\xC2\xB2" || sup == "\xC2\xB3") return true;
  }
  return false;
}

}  // namespace

bool is_safe_session_folder_name(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (char c : id)
    if (c == '\\' || c == '/' || c == ':' || c == '\0') return false;
  // Windows drops trailing dots and spaces, so "abc." would open the folder "abc".
  if (id.back() == '.' || id.back() == ' ') return false;
  return !is_reserved_device_name(id);
}

std::optional<std::string_view> file_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  // ".json" has no extension, while "a." has an empty one.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

// "12.json" gives 12. A stem that is no number, such as "notes", or one too large for 64 bits
// gives the largest value and so sorts last.
uint64_t task_file_number(std::string_view file_name) {
  std::string_view stem = file_name;
  size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && file_name != "..") stem = file_name.substr(0, dot);
  if (!stem.empty() && stem.front() == '+') stem.remove_prefix(1);
  if (stem.empty()) return UINT64_MAX;
  uint64_t n = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return UINT64_MAX;
    unsigned d = static_cast<unsigned>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return UINT64_MAX;
    n = n * 10 + d;
  }
  return n;
}

std::optional<TodoProgress> read_session_tasks(const std::filesystem::path& claude_dir, std::string_view session_id) {
  if (!is_safe_session_folder_name(session_id)) return std::nullopt;
  std::filesystem::path folder = claude_dir / "tasks" / path_from_utf8(session_id);

  struct Entry {
    std::string name;
    std::filesystem::path path;
    uint64_t number;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  // One level only: the listing never follows a link or junction into a
  // folder, so a loop under the tasks folder cannot make it run on.
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    auto exact = path_to_exact_utf8(it->path().filename());
    if (!exact) continue;
    std::string name = std::move(*exact);
    // The number must be taken before the name is moved into the entry.
    uint64_t number = task_file_number(name);
    entries.push_back({std::move(name), it->path(), number});
  }
  // Sorting by value puts "2.json" before "10.json", which text order would not. Equal numbers, as
  // in "7.json" and "07.json", keep their listing order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });

  std::vector<Todo> tasks;
  for (const auto& e : entries) {
    auto ext = file_extension(e.name);
    if (!ext || *ext != "json") continue;
    auto bytes = read_whole_file(e.path);
    if (!bytes) continue;
    auto value = json::parse(*bytes, {.max_depth = 127, .duplicates = json::Duplicates::LastWins});
    if (!value) continue;
    // A field that is absent or not a string keeps these defaults, so a task without a status
    // counts as pending.
    Todo todo{"", "pending", std::nullopt};
    if (value->is_object()) {
      if (const json::Value* v = value->find("status"); v && v->is_string()) todo.status = v->as_string();
      if (const json::Value* v = value->find("subject"); v && v->is_string()) todo.content = v->as_string();
      if (const json::Value* v = value->find("activeForm"); v && v->is_string()) todo.active_form = v->as_string();
    }
    // Deleted tasks are left out before the summary, so they do not enter its counts.
    if (todo.status == "deleted") continue;
    tasks.push_back(std::move(todo));
  }
  // A folder holding only deleted or unreadable tasks gives the same answer as one that cannot be
  // listed.
  if (tasks.empty()) return std::nullopt;
  return summarize_todos(tasks);
}

}  // namespace velka
