/*
 * Turns a stretch of log text into token counts and costs per local day and hour in the index.
 * Candidate lines are found by a plain byte search, and those that pass the cheap filters are read
 * as JSON and placed in local time. The log's FileState links one call to the next: it holds the
 * last counted message, so a repeated line adds just what its counters grew by. Day totals go
 * through add_priced, whether for a new message or for growth.
 */
#include "claude/usage/usage_lines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "base/time.h"
#include "base/utf.h"
#include "json/json.h"

namespace velka::usage {

namespace {

// The needle has to be lower case because it is looked for in a lowered model name. The price is
// in US dollars per million tokens.
struct PriceRow {
  std::string_view needle;
  ModelPrice price;
};

// First match wins, so the dearer older Opus rows must stay ahead of the
// general "opus" row, and "opus" ahead of "sonnet" for names holding both.
constexpr std::array<PriceRow, 8> kPriceTable{{
    {"opus-4-1", {15, 75}},
    {"opus-4-0", {15, 75}},
    {"opus-4-2025", {15, 75}},
    {"3-opus", {15, 75}},
    {"opus", {5, 25}},
    {"fable", {5, 25}},
    {"sonnet", {3, 15}},
    {"haiku", {1, 5}},
}};

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // The room left is compared first because a + b could already have wrapped: with a two below the
  // maximum and b = 3, 3 > 2 gives the maximum.
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

void add_tokens(Tokens& into, const Tokens& t) {
  into.input = saturating_add(into.input, t.input);
  into.output = saturating_add(into.output, t.output);
  into.cache_write = saturating_add(into.cache_write, t.cache_write);
  into.cache_write_1h = saturating_add(into.cache_write_1h, t.cache_write_1h);
  into.cache_read = saturating_add(into.cache_read, t.cache_read);
}

// Going from 100 to 120 gives 20; going from 100 to 80 gives 0, where a plain unsigned subtraction
// would wrap to a huge number.
uint64_t growth(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

// Growth of a message already counted is added with new_message false, so tokens and cost rise
// while the message count stays.
void add_priced(Index& index, const std::string& day_key, uint32_t hour, ModelPrice price, const Tokens& tokens,
                bool new_message) {
  Day& day = index.days[day_key];
  // A new day has no hours yet, and one loaded from the index file may have another length. Either
  // is reset to 24 zeros, so the indexing below stays in range.
  if (day.hours_cost.size() != 24) day.hours_cost.assign(24, 0.0);
  add_tokens(day.tokens, tokens);
  double cost = usage_cost(tokens, price);
  day.cost += cost;
  day.hours_cost[hour % 24] += cost;
  if (new_message) day.messages = saturating_add(day.messages, 1);
}

// ---- the fields of one log line ----

struct LineFields {
  bool assistant = false;
  bool message_is_object = false;
  std::optional<std::string> model;
  bool has_usage = false;
  uint64_t input = 0, output = 0, cache_creation = 0, cache_read = 0, cache_1h = 0;
  std::string message_id;
  std::string request_id;
  std::optional<std::string> timestamp;
};

using json::Kind;
using json::Reader;
using json::Result;

// A counter: a JSON integer of zero or more; anything else counts as 0.
Result<uint64_t> read_counter(Reader& r) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Number) {
    auto n = r.read_number();
    if (!n) return std::unexpected(n.error());
    return n->as_u64().value_or(0);
  }
  if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
  return uint64_t{0};
}

// Calls on_key for each key of an object; on_key must consume exactly that key's value, or the
// reader loses its place. A value of another kind is skipped whole and reported through is_object,
// not as an error. The first error ends the read and is passed up.
template <typename OnKey>
Result<void> read_object_or_skip(Reader& r, bool& is_object, OnKey&& on_key) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  is_object = *kind == Kind::Object;
  if (!is_object) return r.skip_value();
  if (auto b = r.begin_object(); !b) return b;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return {};
    if (auto v = on_key(**key); !v) return v;
  }
}

// On an error out keeps its old value and the error goes up to the caller.
template <typename T>
Result<void> take(Result<T> v, T& out) {
  if (!v) return std::unexpected(v.error());
  out = std::move(*v);
  return {};
}

Result<void> read_usage(Reader& r, LineFields& f) {
  // Set before the kind of the value is known, so even "usage": null counts as present, with all
  // counters at zero.
  f.has_usage = true;
  // A second usage key in one message replaces the first, including counters that it does not
  // repeat.
  f.input = f.output = f.cache_creation = f.cache_read = f.cache_1h = 0;
  bool is_object = false;
  return read_object_or_skip(r, is_object, [&](const std::string& key) -> Result<void> {
    if (key == "input_tokens") return take(read_counter(r), f.input);
    if (key == "output_tokens") return take(read_counter(r), f.output);
    if (key == "cache_creation_input_tokens") return take(read_counter(r), f.cache_creation);
    if (key == "cache_read_input_tokens") return take(read_counter(r), f.cache_read);
    if (key == "cache_creation") {
      // Cleared for the same reason: a later cache_creation without the one-hour key must not keep
      // the earlier figure.
      f.cache_1h = 0;
      bool inner_object = false;
      return read_object_or_skip(r, inner_object, [&](const std::string& inner) -> Result<void> {
        if (inner == "ephemeral_1h_input_tokens") return take(read_counter(r), f.cache_1h);
        return r.skip_value();
      });
    }
    return r.skip_value();
  });
}

Result<void> read_message(Reader& r, LineFields& f) {
  // A message given twice replaces the first one whole.
  f.model.reset();
  f.has_usage = false;
  f.input = f.output = f.cache_creation = f.cache_read = f.cache_1h = 0;
  f.message_id.clear();
  return read_object_or_skip(r, f.message_is_object, [&](const std::string& key) -> Result<void> {
    if (key == "model") return take(r.read_string_or_skip(), f.model);
    if (key == "id") {
      auto id = r.read_string_or_skip();
      if (!id) return std::unexpected(id.error());
      f.message_id = id->value_or(std::string());
      return {};
    }
    if (key == "usage") return read_usage(r, f);
    return r.skip_value();
  });
}

// Keys of no interest are still parsed, so the whole line is checked. Malformed JSON, a top-level
// value that is not an object, or anything left after it gives nothing. For a key given twice the
// later value holds.
std::optional<LineFields> read_line_fields(std::string_view line) {
  Reader r(line);
  LineFields f;
  bool is_object = false;
  auto ok = read_object_or_skip(r, is_object, [&](const std::string& key) -> Result<void> {
    if (key == "type") {
      auto t = r.read_string_or_skip();
      if (!t) return std::unexpected(t.error());
      // A type that is not a string leaves the optional empty, which compares unequal, so the line
      // is not taken for an assistant's.
      f.assistant = *t == "assistant";
      return {};
    }
    if (key == "message") return read_message(r, f);
    if (key == "requestId") {
      auto id = r.read_string_or_skip();
      if (!id) return std::unexpected(id.error());
      f.request_id = id->value_or(std::string());
      return {};
    }
    if (key == "timestamp") return take(r.read_string_or_skip(), f.timestamp);
    return r.skip_value();
  });
  if (!ok || !is_object || !r.expect_end()) return std::nullopt;
  return f;
}

// ---- local day and hour of an instant ----

// Converting every line's instant through the platform's zone rules is the
// slowest step of a scan; the offset is constant over any quarter hour that
// holds no change of offset, so it is remembered per quarter hour.
class LocalHourCache {
 public:
  // Keeps a reference, so the zone must outlive the cache.
  explicit LocalHourCache(const LocalZone& zone) : zone_(zone) {}

  // Gives the local day and hour of an instant. With an offset of 3600, second 1000 falls in
  // bucket 1 (900 to 1799), becomes local second 4600, and lands in hour 1 of 1970-01-01.
  void place(int64_t unix_seconds, std::string& day, uint32_t& hour) {
    int64_t bucket = floor_div(unix_seconds, kBucket);
    int offset;
    if (bucket == bucket_) {
      offset = offset_;
    } else {
      // The offset is looked up at the first and last second of the bucket. If they differ, a
      // change lies inside it, so nothing is remembered and this instant is converted by itself.
      int start = zone_.local_time(bucket * kBucket).utc_offset_seconds;
      int end = zone_.local_time(bucket * kBucket + kBucket - 1).utc_offset_seconds;
      if (start == end) {
        bucket_ = bucket;
        offset_ = start;
        offset = start;
      } else {
        offset = zone_.local_time(unix_seconds).utc_offset_seconds;
      }
    }
    int64_t local = unix_seconds + offset;
    int64_t days = floor_div(local, 86400);
    hour = static_cast<uint32_t>((local - days * 86400) / 3600);
    // Log lines tend to come in time order, so the day text is rebuilt just when the day number
    // changes.
    if (days != day_number_) {
      day_number_ = days;
      int64_t y;
      unsigned m, d;
      civil_from_days(days, y, m, d);
      day_text_ = format_day(y, m, d);
    }
    day = day_text_;
  }

 private:
  static constexpr int64_t kBucket = 900;
  // Integer division rounds towards zero, which would put instants before 1970 in the wrong
  // bucket: -1 / 900 is 0, and the correction makes it -1.
  static int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
  static std::string format_day(int64_t y, unsigned m, unsigned d) {
    std::string out;
    if (y < 0 || y > 9999) {
      out = std::to_string(y);
    } else {
      // Pads the year to four digits, as the day keys must sort by date: 987 becomes 10987, then
      // "0987".
      out = std::to_string(10000 + y).substr(1);
    }
    out.push_back('-');
    out.push_back(static_cast<char>('0' + m / 10));
    out.push_back(static_cast<char>('0' + m % 10));
    out.push_back('-');
    out.push_back(static_cast<char>('0' + d / 10));
    out.push_back(static_cast<char>('0' + d % 10));
    return out;
  }

  const LocalZone& zone_;
  // No real bucket can equal this value, since a 64-bit second count divided by 900 is far from
  // the minimum, so the first call always looks the offset up.
  int64_t bucket_ = std::numeric_limits<int64_t>::min();
  int offset_ = 0;
  int64_t day_number_ = std::numeric_limits<int64_t>::min();
  std::string day_text_;
};

std::string repair_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  // next_code_point moves pos forward, which is what ends the loop.
  for (size_t pos = 0; pos < text.size();) append_utf8(out, next_code_point(text, pos));
  return out;
}

// Changes ASCII letters alone, whatever the locale; other bytes pass through unchanged.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A cheap filter ahead of the JSON read, matching the compact form without a space after the
// colon. It may also hit a nested object, so the parsed type still decides.
constexpr std::string_view kAssistantNeedle = "\"type\":\"assistant\"";
constexpr std::string_view kUsageNeedle = "\"usage\"";

// The first "usage" key at or after `from`. The C library's memmem where
// there is one (it compares many bytes at a time); a skip search elsewhere.
size_t find_usage_key(std::string_view text, size_t from) {
  // Keeps the subtraction below from wrapping when from lies past the end.
  if (from >= text.size()) return std::string_view::npos;
#if defined(__GLIBC__)
  const void* hit = memmem(text.data() + from, text.size() - from, kUsageNeedle.data(), kUsageNeedle.size());
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
#else
  // Built once and reused; it keeps pointers into kUsageNeedle, which has static storage and so
  // lives long enough.
  static const std::boyer_moore_horspool_searcher searcher(kUsageNeedle.begin(), kUsageNeedle.end());
  auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), searcher);
  return hit == text.end() ? std::string_view::npos : static_cast<size_t>(hit - text.begin());
#endif
}

}  // namespace

// Looks for each needle anywhere in the name, so "Claude-Opus-4-1" meets "opus-4-1" before the
// general "opus". A name that matches no row gets a default ModelPrice.
ModelPrice usage_price_for_model(std::string_view model) {
  std::string lower = lower_ascii(model);
  for (const PriceRow& row : kPriceTable) {
    if (lower.find(row.needle) != std::string::npos) return row.price;
  }
  return {};
}

double usage_cost(const Tokens& t, ModelPrice p) {
  // Cache prices are multiples of the input price. At 3 for input and 15 for output, 1000 input,
  // 200 output and 10000 cache-read tokens make 3000 + 3000 + 3000 = 9000, which is 0.009 dollars.
  // Converting to double first avoids integer overflow.
  double sum = static_cast<double>(t.input) * p.input + static_cast<double>(t.cache_write) * p.input * 1.25 +
               static_cast<double>(t.cache_write_1h) * p.input * 2 + static_cast<double>(t.cache_read) * p.input * 0.1 +
               static_cast<double>(t.output) * p.output;
  return sum / 1000000.0;
}

void add_usage_to_day(Index& index, const std::string& day, uint32_t hour, std::string_view model, const Tokens& tokens,
                      bool new_message) {
  add_priced(index, day, hour, usage_price_for_model(model), tokens, new_message);
}

// Day keys sort by date, so the first entry is the oldest and goes first.
void trim_usage_days(Index& index) {
  while (index.days.size() > kMaxUsageDays) index.days.erase(index.days.begin());
}

// Returns whether any day total changed. The stored offset is carried over untouched, so moving
// the read position on is up to the caller. A last line without a newline is read like the others.
bool parse_usage_lines(Index& index, const std::string& log_key, std::string_view text, const LocalZone& zone) {
  FileState state;
  if (auto it = index.files.find(log_key); it != index.files.end()) {
    // The state is taken out of the index here and put back after the loop. Nothing in the loop
    // may return early, or the log would lose its position and its last message.
    state = std::move(it->second);
    index.files.erase(it);
  }
  bool changed = false;
  LocalHourCache clock(zone);
  std::string price_model;  // the model whose price was looked up last
  ModelPrice price = usage_price_for_model("");
  bool price_known = false;
  std::string repaired;
  std::string day;
  uint32_t hour = 0;

  // Only a line with usage counters can count, and most bytes of a log are
  // in lines without them (tool results, file contents): the text is
  // searched for the usage key as a whole, and only the lines holding it are
  // looked at, in order.
  size_t start = 0;
  while (start < text.size()) {
    size_t at = find_usage_key(text, start);
    if (at == std::string_view::npos) break;
    size_t line_start = text.rfind('\n', at);
    // The newline found may lie before start, at the end of the line handled last; the line then
    // begins at start itself.
    line_start = line_start == std::string_view::npos || line_start < start ? start : line_start + 1;
    size_t end = text.find('\n', at);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(line_start, (end == std::string_view::npos ? text.size() : end) - line_start);
    // Moves past the whole line before any test can skip it, so the loop always advances and a
    // line holding the key twice is read once.
    start = next;
    if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) line.remove_suffix(1);

    if (line.size() > kMaxUsageLineBytes) continue;
    if (line.find(kAssistantNeedle) == std::string_view::npos) continue;
    // The reader checks the UTF-8 of every string it passes, so a line that
    // reads is valid; one that does not is read again with its ill-formed
    // bytes replaced (which only ever lengthens it).
    auto fields = read_line_fields(line);
    // A line that is valid UTF-8 failed for another reason, which a repair would not cure.
    if (!fields && !is_valid_utf8(line)) {
      repaired = repair_utf8(line);
      if (repaired.size() > kMaxUsageLineBytes) continue;
      // The view now points into repaired, which is declared outside the loop so that it stays
      // alive for the second read.
      line = repaired;
      fields = read_line_fields(line);
    }
    if (!fields || !fields->assistant || !fields->message_is_object || !fields->model) continue;
    // A model name that starts with '<' is left out entirely, with neither tokens nor a message
    // counted.
    if (!fields->model->empty() && fields->model->front() == '<') continue;
    if (!fields->has_usage) continue;

    Tokens tokens;
    tokens.input = fields->input;
    tokens.output = fields->output;
    // The one-hour writes are part of the cache-creation count. With 500 created and 200 for one
    // hour, 200 and 300 are stored; a claim of 700 is capped at 500, so the subtraction below
    // cannot wrap.
    tokens.cache_write_1h = std::min(fields->cache_1h, fields->cache_creation);
    tokens.cache_write = fields->cache_creation - tokens.cache_write_1h;
    tokens.cache_read = fields->cache_read;

    std::string key = fields->message_id + "|" + fields->request_id;

    // A line without a readable time is dropped here, before the repeat test, so it leaves the
    // remembered message as it was.
    if (!fields->timestamp) continue;
    std::string_view stamp = *fields->timestamp;
    while (!stamp.empty() &&
           (stamp.back() == ' ' || stamp.back() == '\t' || stamp.back() == '\n' || stamp.back() == '\r'))
      stamp.remove_suffix(1);
    auto instant = parse_rfc3339(stamp);
    if (!instant) continue;

    // A repeat of the last message adds just its growth: output 50 and then 80 adds 30. A key that
    // starts with '|' has no message id, so such lines cannot be told apart and each counts as
    // new.
    if (key == state.last_key && key.front() != '|') {
      Tokens more{growth(tokens.input, state.last_tokens.input), growth(tokens.output, state.last_tokens.output),
                  growth(tokens.cache_write, state.last_tokens.cache_write),
                  growth(tokens.cache_write_1h, state.last_tokens.cache_write_1h),
                  growth(tokens.cache_read, state.last_tokens.cache_read)};
      if (more.total() > 0) {
        // Growth goes to the day, hour and model of the first line, so a message that runs past
        // midnight is not split over two days.
        add_usage_to_day(index, state.last_day, state.last_hour, state.last_model, more, false);
        changed = true;
      }
      state.last_tokens = tokens;
      continue;
    }

    clock.place(instant->unix_seconds, day, hour);
    // Runs of messages from one model reuse the price instead of searching the table again.
    if (!price_known || price_model != *fields->model) {
      price_model = *fields->model;
      price = usage_price_for_model(price_model);
      price_known = true;
    }
    add_priced(index, day, hour, price, tokens, true);
    changed = true;
    // The key and model can be moved from because this is their last use; price_model holds its
    // own copy.
    state.last_key = std::move(key);
    state.last_tokens = tokens;
    state.last_model = std::move(*fields->model);
    state.last_day = day;
    state.last_hour = hour;
  }

  index.files.insert_or_assign(log_key, std::move(state));
  return changed;
}

}  // namespace velka::usage
