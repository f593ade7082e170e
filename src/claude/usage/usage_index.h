#pragma once
// The token-usage index: how far each Claude Code project log has been read
// and what its lines added up to per local day. It lives in
// usage-index.json in the local app folder and is owned by the scan thread
// alone. Losing the file costs only time: every log is then read again.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velka::usage {

struct Tokens {
  uint64_t input = 0;
  uint64_t output = 0;
  uint64_t cache_write = 0;     // five-minute cache writes
  uint64_t cache_write_1h = 0;  // one-hour cache writes
  uint64_t cache_read = 0;

  uint64_t total() const;
  bool operator==(const Tokens&) const = default;
};

// The read position in one log and the message counted from it last, so
// that a repeated line of that message adds only its growth.
struct FileState {
  uint64_t offset = 0;
  std::string last_key;  // "<message id>|<request id>", empty before the first
  Tokens last_tokens;
  std::string last_model;
  std::string last_day;  // "%Y-%m-%d"
  uint32_t last_hour = 0;
  bool operator==(const FileState&) const = default;
};

struct Day {
  Tokens tokens;
  double cost = 0;                 // US dollars
  std::vector<double> hours_cost;  // per local hour; kept at 24 entries when added to
  uint64_t messages = 0;
  bool operator==(const Day&) const = default;
};

struct Index {
  uint32_t version = 1;
  std::unordered_map<std::string, FileState> files;  // keyed by the log's full path as text
  std::map<std::string, Day> days;                   // keyed "%Y-%m-%d", so key order is day order
  bool operator==(const Index&) const = default;
};

inline constexpr uint32_t kUsageIndexVersion = 1;

// The compact written form: keys in declaration order, shortest floats.
std::string usage_index_text(const Index& index);

// Reads a written index; nothing when the text is not a valid index of the
// current version (the caller then starts from the empty index).
std::optional<Index> parse_usage_index(std::string_view text);

// The same against a given folder (the scan uses the local app folder), read
// as every state file is (appfiles/state_file.h): a byte-order mark read
// past, a file that is not a valid index set aside and logged.
Index load_usage_index_from(const std::filesystem::path& folder);
void write_usage_index_to(const std::filesystem::path& folder, const Index& index);

// usage-index.json in the local app folder. Loading never fails (a missing
// or bad file gives the empty index) and a failed write is silent: the file
// keeps its previous content and the next write tries again.
Index load_usage_index();
void write_usage_index(const Index& index);

}  // namespace velka::usage
