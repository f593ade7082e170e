/*
 * Turns raw model ids into the picker's sorted list. Ids are filtered by family, split at dashes
 * and rebuilt as display names, and those names, lower-cased, serve as sort keys. The ids
 * themselves are what the merged list returns, so a name is never the identity of a model: two ids
 * may share one.
 */
#include "chat/model_names.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Matched as prefixes of an id's first word. No entry is a prefix of another, so their order does
// not matter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kVendors{{
    {"deepseek", "DeepSeek"},
    {"minimax", "MiniMax"},
    {"longcat", "LongCat"},
    {"claude", "Claude"},
    {"qwen", "Qwen"},
    {"kimi", "Kimi"},
    {"mimo", "MiMo"},
    {"glm", "GLM"},
}};

bool all_digits(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Needs a non-empty word, which the splitting below ensures by dropping empty ones.
std::string capitalised(std::string_view word) {
  size_t pos = 0;
  std::string out;
  ucd::append_upper(out, next_code_point(word, pos));
  out.append(word.substr(pos));
  return out;
}

}  // namespace

bool is_pickable_model_id(std::string_view id) {
  for (std::string_view family : {"gpt-", "grok-", "muse-", "gemini-"})
    if (id.starts_with(family)) return false;
  return !id.ends_with("-contributor");
}

std::optional<std::string> next_pickable_model_id(const std::vector<std::string>& ids, size_t& pos) {
  while (pos < ids.size()) {
    // pos moves before the test, so a skipped id is not looked at again on the next call.
    const std::string& id = ids[pos++];
    if (is_pickable_model_id(id)) return id;
  }
  return std::nullopt;
}

ModelName format_model_display_name(std::string_view id) {
  std::vector<std::string_view> words;
  for (size_t start = 0; start <= id.size();) {
    size_t dash = id.find('-', start);
    if (dash == std::string_view::npos) dash = id.size();
    if (dash > start) words.push_back(id.substr(start, dash - start));
    start = dash + 1;
  }
  ModelName out;
  // An id that is just "free" keeps it as its name, since removing it would leave no words.
  if (words.size() >= 2 && words.back() == "free") {
    out.free = true;
    words.pop_back();
  }
  std::vector<std::string> parts;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    // Compares with the previous word of the id, not the joined part, so runs chain: "x-1-2-3"
    // becomes "X 1.2.3". parts cannot be empty here, because the word before has already added to
    // it.
    if (i > 0 && all_digits(word) && all_digits(words[i - 1])) {
      parts.back() += ".";
      parts.back() += word;
      continue;
    }
    if (i == 0) {
      auto vendor = std::find_if(kVendors.begin(), kVendors.end(), [&](const auto& v) { return word.starts_with(v.first); });
      if (vendor != kVendors.end()) {
        // The rest of the word is kept as written: "qwen3-coder" gives "Qwen3 Coder".
        parts.push_back(std::string(vendor->second) + std::string(word.substr(vendor->first.size())));
        continue;
      }
    }
    parts.push_back(capitalised(word));
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.name += ' ';
    out.name += parts[i];
  }
  return out;
}

bool compare_model_display_names(std::string_view a, std::string_view b) {
  return ucd::to_lower(format_model_display_name(a).name) < ucd::to_lower(format_model_display_name(b).name);
}

std::vector<std::string> merge_model_ids(const std::vector<std::string>& fetched, std::string_view configured) {
  std::vector<std::string> ids;
  size_t pos = 0;
  while (auto id = next_pickable_model_id(fetched, pos)) ids.push_back(std::move(*id));
  // The configured id is not filtered by family, so a model already in use stays in the list.
  if (!configured.empty() && std::find(ids.begin(), ids.end(), configured) == ids.end())
    ids.emplace_back(configured);
  // Sorting by name works on the names, each made once.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(ids.size());
  // std::move is only a cast; the id is emptied inside emplace_back, after its name has been made.
  for (auto& id : ids) keyed.emplace_back(ucd::to_lower(format_model_display_name(id).name), std::move(id));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each id once, at its first place in that order: an id given twice need
  // not sort next to itself when other ids share its name.
  ids.clear();
  // The views point into keyed, so the ids must be copied out below; moving them would change the
  // strings the set compares.
  std::set<std::string_view> seen;
  for (auto& [key, id] : keyed)
    if (seen.insert(id).second) ids.push_back(id);
  return ids;
}

}  // namespace velka
