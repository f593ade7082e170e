#pragma once
// The service can send one class's block of a day as several groups; the
// report shows each class and day once, so those groups are folded before
// the report is kept.

#include <optional>
#include <string>
#include <vector>

#include "digest/records.h"

namespace velka::digest {

// The fold key: the lower-cased code and the day, present only for a group
// with a non-empty code and a date.
struct GroupKey {
  std::string code;
  std::string day;
  bool operator==(const GroupKey&) const = default;
};
std::optional<GroupKey> group_key(const Group& group);

// Groups with one key fold into the place of the first: the one with more
// rows (the earlier on a tie) keeps its heading, the rows are united without
// a repeated title and sender, and a folded group's rows are put in priority
// order (none counting as 2, ties keeping their order).
std::vector<Group> merge_report_groups(std::vector<Group> groups);

}  // namespace velka::digest
