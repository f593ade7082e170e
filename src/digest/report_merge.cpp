/*
 * Folds groups that share a class code and day into one, keeping the order in which the keys first
 * appear. merge_report_groups walks the input once, asks group_key for each group's key and looks
 * it up in a list that runs parallel to the result. A hit merges the rows into the stored slot; a
 * miss, or a group without a key, is appended to both lists.
 */
#include "digest/report_merge.h"

#include <algorithm>

#include "ucd/ucd.h"

namespace velka::digest {

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

uint8_t sort_priority(const ViewItem& item) { return item.priority.value_or(2); }

}  // namespace

std::optional<GroupKey> group_key(const Group& group) {
  if (!group.code || group.code->empty() || !group.date) return std::nullopt;
  const std::string& date = *group.date;
  // A longer date-time text counts by its day, unless the cut would split a
  // character.
  std::string day = date.size() > 10 && !is_continuation_byte(date[10]) ? date.substr(0, 10) : date;
  return GroupKey{ucd::to_lower(*group.code), std::move(day)};
}

std::vector<Group> merge_report_groups(std::vector<Group> groups) {
  std::vector<Group> result;
  std::vector<std::optional<GroupKey>> keys;
  result.reserve(groups.size());
  for (Group& g : groups) {
    auto key = group_key(g);
    // A missing key skips the search, since two empty optionals compare equal and unrelated
    // keyless groups would otherwise fold together.
    auto found = key ? std::find(keys.begin(), keys.end(), key) : keys.end();
    if (found == keys.end()) {
      keys.push_back(std::move(key));
      result.push_back(std::move(g));
      continue;
    }
    Group& h = result[static_cast<size_t>(found - keys.begin())];
    bool kept_first = h.items.size() >= g.items.size();
    Group heading = kept_first ? std::move(h) : std::move(g);
    Group other = kept_first ? std::move(g) : std::move(h);
    for (ViewItem& row : other.items) {
      // Rows appended by earlier passes are compared too, so a repeat within the other group is
      // also dropped.
      bool repeated = std::any_of(heading.items.begin(), heading.items.end(), [&](const ViewItem& kept) {
        return kept.title == row.title && kept.from == row.from;
      });
      if (!repeated) heading.items.push_back(std::move(row));
    }
    if (heading.items.size() >= 2)
      std::stable_sort(heading.items.begin(), heading.items.end(),
                       [](const ViewItem& a, const ViewItem& b) { return sort_priority(a) < sort_priority(b); });
    h = std::move(heading);
  }
  return result;
}

}  // namespace velka::digest
