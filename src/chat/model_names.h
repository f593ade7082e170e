#pragma once
// Model ids as the user sees them: which ids the picker offers, their
// display names, and the picker's sorted list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

struct ModelName {
  std::string name;   // the words of the id, rewritten for reading
  bool free = false;  // the id ended in the word "free" (not part of name)

  friend bool operator==(const ModelName&, const ModelName&) = default;
};

// Ids of the families the picker does not offer are skipped: those that
// begin with "gpt-", "grok-", "muse-" or "gemini-", or end with
// "-contributor".
bool is_pickable_model_id(std::string_view id);

// One step over `ids` from `pos`: the next pickable id (pos moves past it),
// or nothing at the end.
std::optional<std::string> next_pickable_model_id(const std::vector<std::string>& ids, size_t& pos);

// "deepseek-v4.1-flash" -> "DeepSeek V4.1 Flash"; "claude-haiku-5-5" ->
// "Claude Haiku 5.5"; "minimax-m2-free" -> "MiniMax M2", free.
ModelName format_model_display_name(std::string_view id);

// By lower-cased display name, byte by byte.
bool compare_model_display_names(std::string_view a, std::string_view b);

// The pickable fetched ids and the configured one (when missing and not
// empty), sorted by display name, each once.
std::vector<std::string> merge_model_ids(const std::vector<std::string>& fetched, std::string_view configured);

}  // namespace velka
