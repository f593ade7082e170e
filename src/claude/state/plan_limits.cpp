#include "claude/state/plan_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "appfiles/state_file.h"
#include "base/file_io.h"
#include "base/time.h"
#include "json/salvage.h"

namespace velka {

namespace {

// 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z, the years a date-time text can hold.
constexpr int64_t kFirstSecond = -62167219200;
constexpr int64_t kLastSecond = 253402300799;

bool is_decimal_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<int64_t> parse_limit_reset_time(std::string_view text) {
  if (auto t = parse_rfc3339(text)) return t->unix_seconds;
  if (!is_decimal_number(text)) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  double x = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), x);
  if (end != digits.data() + digits.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return std::nullopt;  // far beyond any calendar, or a tiny fraction
  if (x > 1e12) x /= 1000;
  x = std::trunc(x);
  if (!(x >= static_cast<double>(kFirstSecond) && x <= static_cast<double>(kLastSecond))) return std::nullopt;
  return static_cast<int64_t>(x);
}

void write_rate_limit_percent(json::Writer& w, float percent) {
  if (std::isfinite(percent))
    w.number_f32(percent, json::kFloatLayout);
  else
    w.null();
}

std::string write_rate_limits_json(const std::vector<RateLimit>& limits) {
  json::Writer w;
  w.begin_array();
  for (const auto& l : limits) {
    w.begin_object();
    w.key("kind");
    w.string(l.kind);
    w.key("percent_used");
    write_rate_limit_percent(w, l.percent_used);
    w.key("resets_at");
    if (l.resets_at)
      w.string(*l.resets_at);
    else
      w.null();
    w.end_object();
  }
  w.end_array();
  return w.take();
}

void apply_rate_limits(ClaudeState& state, const std::vector<RateLimit>& limits) {
  if (limits.empty()) return;
  // Through a temporary file and a rename: a crash mid-write must not leave
  // a torn file that would lose the limits at the next start.
  if (state.limits_file) (void)write_file_atomic(*state.limits_file, write_rate_limits_json(limits));
  for (const auto& l : limits) {
    std::optional<int64_t> reset = l.resets_at ? parse_limit_reset_time(*l.resets_at) : std::nullopt;
    if (l.kind == "seven_day") {
      state.seven_day = {true, l.percent_used, reset};
    } else if (l.kind == "five_hour") {
      int64_t now = state.unix_now();
      auto& q = state.pace_samples;
      bool same = !q.empty() && l.percent_used == q.back().percent;
      if (!same) {
        if (!q.empty() && l.percent_used < q.back().percent) q.clear();
        q.push_back({now, l.percent_used});
        while (q.size() > 1 && now - q.front().at > kPaceWindowSeconds) q.pop_front();
      }
      state.five_hour = {true, l.percent_used, reset};
    }
  }
}

std::vector<RateLimit> read_saved_rate_limits(std::optional<std::string_view> text, bool* lost) {
  static constexpr std::string_view kWrittenKeys[] = {"kind", "percent_used", "resets_at"};
  if (!text) return {};
  if (auto whole = parse_rate_limit_list(*text)) {
    auto value = json::parse(*text, {.duplicates = json::Duplicates::LastWins});
    // A limit given as an object must hold every key the writer writes; one
    // in array form, which the writer never writes, is let be.
    if (value && value->is_array() && std::ranges::all_of(value->as_array(), [](const json::Value& l) {
          return !l.is_object() || json::holds_keys(l, kWrittenKeys);
        }))
      return std::move(*whole);
  }
  // Damaged: each limit is read whole wherever one begins, only in the form
  // the writer writes.
  *lost = true;
  std::vector<RateLimit> kept;
  json::salvage_records(*text, kWrittenKeys[0], json::ParseOptions{}.max_depth - 1, [&](std::string_view element) {
    auto value = json::parse(element, {.max_depth = json::ParseOptions{}.max_depth - 1});
    if (!value || !json::has_exactly_keys(*value, kWrittenKeys)) return false;
    auto limit = parse_rate_limit_list("[" + std::string(element) + "]");
    if (!limit || limit->size() != 1) return false;
    kept.push_back(std::move(limit->front()));
    return true;
  });
  return kept;
}

void load_saved_rate_limits(ClaudeState& state) {
  if (!state.limits_file) return;
  std::vector<RateLimit> saved = load_state_file(*state.limits_file, read_saved_rate_limits);
  int64_t now = state.unix_now();
  std::vector<RateLimit> kept;
  for (auto& l : saved) {
    if (!l.resets_at) continue;
    auto reset = parse_limit_reset_time(*l.resets_at);
    if (reset && *reset > now) kept.push_back(std::move(l));
  }
  apply_rate_limits(state, kept);
}

}  // namespace velka
