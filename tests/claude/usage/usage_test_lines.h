#pragma once
// Claude Code log lines for the usage tests.

#include <string>
#include <string_view>

#include "base/time.h"

namespace velka::usage::test_lines {

// An assistant line as Claude Code writes it (compact, keys in its order).
inline std::string assistant(std::string_view id, std::string_view request, std::string_view timestamp,
                             std::string_view model, std::string_view usage) {
  std::string s = R"({"parentUuid":"p","isSidechain":false,"type":"assistant","message":{"id":")";
  s += id;
  s += R"(","type":"message","role":"assistant","model":")";
  s += model;
  s += R"(","content":[{"type":"text","text":"hi"}],"usage":)";
  s += usage;
  s += R"(},"requestId":")";
  s += request;
  s += R"(","timestamp":")";
  s += timestamp;
  s += "\"}\n";
  return s;
}

inline std::string usage_json(uint64_t input, uint64_t output, uint64_t cache_creation = 0, uint64_t cache_read = 0,
                              uint64_t one_hour = 0) {
  return R"({"input_tokens":)" + std::to_string(input) + R"(,"cache_creation_input_tokens":)" +
         std::to_string(cache_creation) + R"(,"cache_read_input_tokens":)" + std::to_string(cache_read) +
         R"(,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":)" + std::to_string(one_hour) +
         R"(},"output_tokens":)" + std::to_string(output) + "}";
}

// The local day and hour the machine gives an instant, as the counting
// should place it.
inline std::string local_day(int64_t unix_seconds) { return format_time("%Y-%m-%d", local_time(unix_seconds)); }
inline unsigned local_hour(int64_t unix_seconds) { return static_cast<unsigned>(local_time(unix_seconds).hour); }
inline int64_t instant(std::string_view rfc3339) { return parse_rfc3339(rfc3339)->unix_seconds; }

}  // namespace velka::usage::test_lines
