#include "claude/state/plan_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "appfiles/state_file.h"
#include "base/file_io.h"
#include "base/time.h"
#include "json/record_file.h"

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

// A percentage beyond the range of a 32-bit float would be written null, and
// the file would not read back: such a limit is refused.
json::Result<float> read_limit_percent(json::Reader& r) {
  auto v = r.read_f32();
  if (!v) return std::unexpected(v.error());
  if (!std::isfinite(*v)) return std::unexpected(r.error_here("percent beyond the range of a 32-bit float"));
  return *v;
}

}  // namespace

}  // namespace velka

// limits.json's record: "kind" and "percent_used" required, "resets_at" none
// when absent or null; also as an array of two or three in that order, as a
// usage event may give it.
template <>
struct velka::json::engine::Table<velka::RateLimit> {
  static constexpr std::string_view name = "RateLimit";
  static constexpr auto fields = std::tuple{
      required("kind", &RateLimit::kind),
      required("percent_used", &RateLimit::percent_used, codec<read_limit_percent, write_rate_limit_percent>),
      field("resets_at", &RateLimit::resets_at),
  };
};

namespace velka {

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
  json::engine::write_value(w, limits);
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
  return text ? json::records::read_record_file<RateLimit>(*text, {}, lost) : std::vector<RateLimit>{};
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
