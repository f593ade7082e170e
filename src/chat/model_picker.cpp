/*
 * Holds the model picker's logic apart from any drawing: reading the typed command, narrowing the
 * list, and keeping the selected row in view. The command yields a lower-cased filter, possibly
 * empty, which filter_model_ids applies to names and ids alike. Scroll state belongs to the caller
 * and is changed in place.
 */
#include "chat/model_picker.h"

#include <algorithm>

#include "base/utf.h"
#include "chat/model_names.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The words are views into text, which must outlive them; the filter below keeps its lowered copy
// in a local for that reason.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0, start = 0;
  while (pos < text.size()) {
    size_t at = pos;
    if (ucd::is_white_space(next_code_point(text, pos))) {
      if (at > start) words.push_back(text.substr(start, at - start));
      start = pos;
    }
  }
  if (text.size() > start) words.push_back(text.substr(start));
  return words;
}

}  // namespace

std::optional<std::string> parse_model_command(std::string_view input) {
  std::string_view trimmed = ucd::trim_white_space(input);
  std::string_view text = input.substr(trimmed.data() - input.data());  // leading white space only
  constexpr std::string_view kCommand = "/model";
  if (text.size() < kCommand.size()) return std::nullopt;
  for (size_t i = 0; i < kCommand.size(); ++i)
    if (ascii_lower(text[i]) != kCommand[i]) return std::nullopt;
  std::string_view rest = text.substr(kCommand.size());
  if (!rest.empty()) {
    size_t pos = 0;
    // White space must follow the command, so "/models" is no command, while "/MODEL GLM " gives
    // "glm" and a bare "/model" an empty filter.
    if (!ucd::is_white_space(next_code_point(rest, pos))) return std::nullopt;
  }
  return ucd::to_lower(ucd::trim_white_space(rest));
}

std::vector<std::string> filter_model_ids(const std::vector<std::string>& merged, std::string_view filter) {
  std::string lowered = ucd::to_lower(filter);
  std::vector<std::string_view> words = words_of(lowered);
  std::vector<std::string> kept;
  for (const std::string& id : merged) {
    std::string name = ucd::to_lower(format_model_display_name(id).name);
    std::string lower_id = ucd::to_lower(id);
    auto all_in = [&](const std::string& hay) {
      return std::all_of(words.begin(), words.end(), [&](std::string_view w) { return hay.find(w) != std::string::npos; });
    };
    // All words must occur in the name or all in the id, not some in each. With no words, every id
    // is kept.
    if (all_in(name) || all_in(lower_id)) kept.push_back(id);
  }
  return kept;
}

size_t find_model_row(const std::vector<std::string>& list, std::string_view model) {
  auto it = std::find(list.begin(), list.end(), model);
  // An absent model gives row 0, the same as a match there, and so does an empty list.
  return it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
}

void clamp_model_picker_scroll(PickerScroll& scroll, size_t rows, size_t visible) {
  // With a height of 0 the sum below would put first one past the selected row.
  if (visible == 0) visible = 1;
  scroll.selected = rows == 0 ? 0 : std::min(scroll.selected, rows - 1);
  size_t first = std::min(scroll.first, scroll.selected);
  // With 10 rows, 4 visible, row 6 selected and first at 0, first becomes 3 and shows rows 3 to 6.
  if (scroll.selected >= first + visible) first = scroll.selected - visible + 1;
  // Pulls the window back when the list has shrunk, so no blank rows trail it; the selected row
  // stays visible.
  scroll.first = std::min(first, rows < visible ? 0 : rows - visible);
}

void move_model_picker_selection(PickerScroll& scroll, long step, size_t rows, size_t visible) {
  if (rows == 0) return;
  // Signed arithmetic lets a step above row 0 go negative and be clamped instead of wrapping
  // round.
  long target = static_cast<long>(scroll.selected) + step;
  scroll.selected = static_cast<size_t>(std::clamp<long>(target, 0, static_cast<long>(rows) - 1));
  clamp_model_picker_scroll(scroll, rows, visible);
}

std::string model_picker_status(bool list_fetched, bool list_error, bool filtering, size_t shown, size_t total) {
  // An error wins even when a list was fetched.
  if (list_error) return "Offline";
  if (!list_fetched) return "Loading\u2026";
  if (filtering) return std::to_string(shown) + " of " + std::to_string(total);
  return std::to_string(total) + " models";
}

}  // namespace velka
