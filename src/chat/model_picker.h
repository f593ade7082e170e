#pragma once
// The "/model" picker's logic: the command in the quick-chat input, the
// filtered list and the highlighted row kept in view. The island keeps the
// two numbers; these functions keep them consistent.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

// The filter of a "/model" command: the input, leading white space
// removed, must begin with "/model" (any ASCII case) followed by its end or
// white space; the rest, trimmed and lower-cased. "/models" or "x /model"
// give nothing.
std::optional<std::string> parse_model_command(std::string_view input);

// The ids of `merged` (see merge_model_ids) whose lower-cased display name,
// or else lower-cased id, holds every word of the filter.
std::vector<std::string> filter_model_ids(const std::vector<std::string>& merged, std::string_view filter);

// The row of `model` in the list, or 0.
size_t find_model_row(const std::vector<std::string>& list, std::string_view model);

struct PickerScroll {
  size_t selected = 0;  // the highlighted row
  size_t first = 0;     // the first row shown
  friend bool operator==(const PickerScroll&, const PickerScroll&) = default;
};

// Keeps the selection inside the list and in the window of `visible` rows
// (0 counts as 1), and the window inside the list.
void clamp_model_picker_scroll(PickerScroll& scroll, size_t rows, size_t visible);

// Moves the selection by `step`, clamped to the list; nothing for an empty
// list.
void move_model_picker_selection(PickerScroll& scroll, long step, size_t rows, size_t visible);

// The picker's status text: "Loading…" before the first list, "Offline"
// after a failed fetch, else "{shown} of {total}" while filtering or
// "{total} models".
std::string model_picker_status(bool list_fetched, bool list_error, bool filtering, size_t shown, size_t total);

}  // namespace velka
