#pragma once
// What the digest poller tells the island when a cycle could not refresh
// the report and the feed it keeps: why, and when the last cycle that did
// refresh them ended.

#include <cstdint>
#include <optional>
#include <string>

namespace velka::digest {

struct DigestUnread {
  std::string reason;                 // "the digest service answered 500"
  std::optional<int64_t> since_unix;  // the last good cycle of this run, if any
  friend bool operator==(const DigestUnread&, const DigestUnread&) = default;
};

}  // namespace velka::digest
