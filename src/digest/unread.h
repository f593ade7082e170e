#pragma once
// What the digest poller tells the island when a cycle could not refresh
// the report and the feed it keeps: why, and when they were last known
// read (the last good cycle, or before one the newest time they hold).

#include <cstdint>
#include <optional>
#include <string>

namespace velka::digest {

struct DigestUnread {
  std::string reason;                 // "the digest service answered 500"
  std::optional<int64_t> since_unix;  // when they were last known read, if ever
  friend bool operator==(const DigestUnread&, const DigestUnread&) = default;
};

}  // namespace velka::digest
