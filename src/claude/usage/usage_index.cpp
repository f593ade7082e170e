#include "claude/usage/usage_index.h"

#include <array>
#include <limits>

#include "base/file_io.h"
#include "json/json.h"

namespace velka::usage {

uint64_t Tokens::total() const {
  // Saturating: a log that claims absurd counters must not wrap the sum.
  uint64_t sum = 0;
  for (uint64_t v : {input, output, cache_write, cache_write_1h, cache_read}) {
    sum = v > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max() : sum + v;
  }
  return sum;
}

namespace {

constexpr const char* kIndexFile = "usage-index.json";

// ---- writing ----

void write_tokens(json::Writer& w, const Tokens& t) {
  w.begin_object();
  w.key("input");
  w.unsigned_integer(t.input);
  w.key("output");
  w.unsigned_integer(t.output);
  w.key("cache_write");
  w.unsigned_integer(t.cache_write);
  w.key("cache_write_1h");
  w.unsigned_integer(t.cache_write_1h);
  w.key("cache_read");
  w.unsigned_integer(t.cache_read);
  w.end_object();
}

void write_file_state(json::Writer& w, const FileState& f) {
  w.begin_object();
  w.key("offset");
  w.unsigned_integer(f.offset);
  w.key("last_key");
  w.string(f.last_key);
  w.key("last_tokens");
  write_tokens(w, f.last_tokens);
  w.key("last_model");
  w.string(f.last_model);
  w.key("last_day");
  w.string(f.last_day);
  w.key("last_hour");
  w.unsigned_integer(f.last_hour);
  w.end_object();
}

void write_day(json::Writer& w, const Day& d) {
  w.begin_object();
  w.key("tokens");
  write_tokens(w, d.tokens);
  w.key("cost");
  w.number(d.cost, json::kDoubleLayout);
  w.key("hours_cost");
  w.begin_array();
  for (double c : d.hours_cost) w.number(c, json::kDoubleLayout);
  w.end_array();
  w.key("messages");
  w.unsigned_integer(d.messages);
  w.end_object();
}

// ---- reading ----
//
// Every record may be an object (keys in any order, unknown keys skipped,
// each known key exactly once and all of them present) or an array of its
// values in declaration order with exactly that many elements.

using json::Reader;
using json::Result;

template <size_t N, typename Field>
Result<void> read_record(Reader& r, const std::array<std::string_view, N>& keys, Field&& field) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == json::Kind::Array) {
    if (auto b = r.begin_array(); !b) return b;
    for (size_t i = 0; i < N; ++i) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return std::unexpected(r.error_here("too few elements in a record"));
      if (auto f = field(i); !f) return f;
    }
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) return std::unexpected(r.error_here("too many elements in a record"));
    return {};
  }
  if (*kind != json::Kind::Object) return std::unexpected(r.error_here("a record must be an object or an array"));
  if (auto b = r.begin_object(); !b) return b;
  std::array<bool, N> seen{};
  for (;;) {
    size_t key_offset = r.offset();
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    size_t i = 0;
    while (i < N && keys[i] != **key) ++i;
    if (i == N) {
      if (auto s = r.skip_value(); !s) return s;
      continue;
    }
    if (seen[i]) return std::unexpected(r.error_at(key_offset, "key \"" + **key + "\" given twice"));
    seen[i] = true;
    if (auto f = field(i); !f) return f;
  }
  for (size_t i = 0; i < N; ++i) {
    if (!seen[i]) return std::unexpected(r.error_here("missing key \"" + std::string(keys[i]) + "\""));
  }
  return {};
}

template <typename T>
Result<void> assign(Result<T> v, T& out) {
  if (!v) return std::unexpected(v.error());
  out = std::move(*v);
  return {};
}

Result<void> read_tokens(Reader& r, Tokens& t) {
  static constexpr std::array<std::string_view, 5> keys{"input", "output", "cache_write", "cache_write_1h",
                                                        "cache_read"};
  return read_record(r, keys, [&](size_t i) -> Result<void> {
    uint64_t* fields[] = {&t.input, &t.output, &t.cache_write, &t.cache_write_1h, &t.cache_read};
    return assign(r.read_u64(), *fields[i]);
  });
}

Result<void> read_file_state(Reader& r, FileState& f) {
  static constexpr std::array<std::string_view, 6> keys{"offset",     "last_key", "last_tokens",
                                                        "last_model", "last_day", "last_hour"};
  return read_record(r, keys, [&](size_t i) -> Result<void> {
    switch (i) {
      case 0: return assign(r.read_u64(), f.offset);
      case 1: return assign(r.read_string(), f.last_key);
      case 2: return read_tokens(r, f.last_tokens);
      case 3: return assign(r.read_string(), f.last_model);
      case 4: return assign(r.read_string(), f.last_day);
      default: return assign(r.read_u32(), f.last_hour);
    }
  });
}

Result<void> read_hours(Reader& r, std::vector<double>& hours) {
  if (auto b = r.begin_array(); !b) return b;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    auto v = r.read_f64();
    if (!v) return std::unexpected(v.error());
    hours.push_back(*v);
  }
}

Result<void> read_day(Reader& r, Day& d) {
  static constexpr std::array<std::string_view, 4> keys{"tokens", "cost", "hours_cost", "messages"};
  return read_record(r, keys, [&](size_t i) -> Result<void> {
    switch (i) {
      case 0: return read_tokens(r, d.tokens);
      case 1: return assign(r.read_f64(), d.cost);
      case 2: d.hours_cost.clear(); return read_hours(r, d.hours_cost);
      default: return assign(r.read_u64(), d.messages);
    }
  });
}

// `files` and `days` are maps: a key given twice is not an error, the later
// value wins.
template <typename Map, typename ReadValue>
Result<void> read_map(Reader& r, Map& map, ReadValue&& read_value) {
  if (auto b = r.begin_object(); !b) return b;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return {};
    typename Map::mapped_type value;
    if (auto v = read_value(r, value); !v) return v;
    map.insert_or_assign(std::move(**key), std::move(value));
  }
}

Result<void> read_index(Reader& r, Index& index) {
  static constexpr std::array<std::string_view, 3> keys{"version", "files", "days"};
  return read_record(r, keys, [&](size_t i) -> Result<void> {
    switch (i) {
      case 0: return assign(r.read_u32(), index.version);
      case 1: index.files.clear(); return read_map(r, index.files, read_file_state);
      default: index.days.clear(); return read_map(r, index.days, read_day);
    }
  });
}

}  // namespace

std::string usage_index_text(const Index& index) {
  json::Writer w;
  w.begin_object();
  w.key("version");
  w.unsigned_integer(index.version);
  w.key("files");
  w.begin_object();
  for (const auto& [path, state] : index.files) {
    w.key(path);
    write_file_state(w, state);
  }
  w.end_object();
  w.key("days");
  w.begin_object();
  for (const auto& [date, day] : index.days) {
    w.key(date);
    write_day(w, day);
  }
  w.end_object();
  w.end_object();
  return w.take();
}

std::optional<Index> parse_usage_index(std::string_view text) {
  Reader r(text);
  Index index;
  if (!read_index(r, index) || !r.expect_end()) return std::nullopt;
  if (index.version != kUsageIndexVersion) return std::nullopt;
  return index;
}

Index load_usage_index_from(const std::filesystem::path& folder) {
  auto text = read_whole_file(folder / kIndexFile);
  if (!text) return Index{};
  auto index = parse_usage_index(*text);
  return index ? std::move(*index) : Index{};
}

void write_usage_index_to(const std::filesystem::path& folder, const Index& index) {
  // Silent on failure: the old file stays and the next write tries again.
  (void)write_file_atomic(folder / kIndexFile, usage_index_text(index));
}

}  // namespace velka::usage
