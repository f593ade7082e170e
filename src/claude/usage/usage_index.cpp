#include "claude/usage/usage_index.h"

#include <limits>

#include "appfiles/state_file.h"
#include "base/file_io.h"
#include "json/record_engine.h"

namespace velka::usage {

uint64_t Tokens::total() const {
  // Saturating: a log that claims absurd counters must not wrap the sum.
  uint64_t sum = 0;
  for (uint64_t v : {input, output, cache_write, cache_write_1h, cache_read}) {
    sum = v > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max() : sum + v;
  }
  return sum;
}

}  // namespace velka::usage

// The written form: keys in declaration order, shortest floats. Every field
// is required, so a record's array form has exactly its fields' length; the
// maps keep the later value of a key given twice.
namespace velka::json::engine {

// clang-format off
template <>
struct Table<usage::Tokens> {
  static constexpr std::string_view name = "Tokens";
  static constexpr auto fields = std::tuple{
      required("input", &usage::Tokens::input),
      required("output", &usage::Tokens::output),
      required("cache_write", &usage::Tokens::cache_write),
      required("cache_write_1h", &usage::Tokens::cache_write_1h),
      required("cache_read", &usage::Tokens::cache_read),
  };
};

template <>
struct Table<usage::FileState> {
  static constexpr std::string_view name = "FileState";
  static constexpr auto fields = std::tuple{
      required("offset", &usage::FileState::offset),
      required("last_key", &usage::FileState::last_key),
      required("last_tokens", &usage::FileState::last_tokens),
      required("last_model", &usage::FileState::last_model),
      required("last_day", &usage::FileState::last_day),
      required("last_hour", &usage::FileState::last_hour),
  };
};

template <>
struct Table<usage::Day> {
  static constexpr std::string_view name = "Day";
  static constexpr auto fields = std::tuple{
      required("tokens", &usage::Day::tokens),
      required("cost", &usage::Day::cost),
      required("hours_cost", &usage::Day::hours_cost),
      required("messages", &usage::Day::messages),
  };
};

template <>
struct Table<usage::Index> {
  static constexpr std::string_view name = "Index";
  static constexpr auto fields = std::tuple{
      required("version", &usage::Index::version),
      required("files", &usage::Index::files),
      required("days", &usage::Index::days),
  };
};
// clang-format on

}  // namespace velka::json::engine

namespace velka::usage {

namespace {
constexpr const char* kIndexFile = "usage-index.json";
}  // namespace

std::string usage_index_text(const Index& index) {
  json::Writer w;
  json::engine::write_value(w, index);
  return w.take();
}

std::optional<Index> parse_usage_index(std::string_view text) {
  json::Reader r(text);
  Index index;
  if (!json::engine::read_into(r, index) || !r.expect_end()) return std::nullopt;
  if (index.version != kUsageIndexVersion) return std::nullopt;
  return index;
}

Index load_usage_index_from(const std::filesystem::path& folder) {
  // The index is whole or none: a day's totals kept without the offsets they
  // were counted to (or those without the totals) would count a log twice,
  // or not at all. A damaged one is set aside and the logs read again.
  return load_state_file(folder / kIndexFile, [](std::optional<std::string_view> text, bool* lost) {
    if (!text) return Index{};
    auto index = parse_usage_index(*text);
    if (!index) *lost = true;
    return index ? std::move(*index) : Index{};
  });
}

void write_usage_index_to(const std::filesystem::path& folder, const Index& index) {
  // Silent on failure: the old file stays and the next write tries again.
  (void)write_file_atomic(folder / kIndexFile, usage_index_text(index));
}

}  // namespace velka::usage
