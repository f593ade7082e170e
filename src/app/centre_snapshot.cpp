/*
 * Turns the App's current state into plain values and those values into a short text key.
 * build_centre_snapshot reads the host's clocks once, asks next_block_minutes for the plan and
 * copies or condenses the other facts. centre_snapshot_key then rounds the record, so two
 * snapshots that differ only below that resolution give the same text. Nothing here changes the
 * App or keeps state between calls.
 */
#include "app/centre_snapshot.h"

#include <algorithm>
#include <cmath>

#include "app/focus_timer.h"

namespace velka {

namespace {

// A negative duration becomes 0; cast to unsigned it would turn into a huge count.
uint64_t whole_seconds(std::chrono::steady_clock::duration d) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return s < 0 ? 0 : static_cast<uint64_t>(s);
}

// The length is checked first, so v stays below 100 and cannot overflow. Signs and blanks are
// refused; a single digit such as "7" is accepted.
std::optional<uint32_t> two_digits(std::string_view text, uint32_t max) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

}  // namespace

std::optional<uint32_t> parse_block_start(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto h = two_digits(text.substr(0, colon), 23);
  auto m = two_digits(text.substr(colon + 1), 59);
  if (!h || !m) return std::nullopt;
  // "9:05" gives 9 * 3600 + 5 * 60 = 32700.
  return *h * 3600 + *m * 60;
}

std::optional<uint64_t> next_block_minutes(const std::vector<PlanBlock>& plan, uint32_t seconds_of_day,
                                           uint32_t nanos) {
  const int64_t now_ns = int64_t{seconds_of_day} * 1'000'000'000 + nanos;
  std::optional<uint64_t> best;
  for (const auto& block : plan) {
    if (block.done || !block.start) continue;
    auto start = parse_block_start(*block.start);
    if (!start) continue;
    // Signed, so a start already past comes out negative and is skipped; a block starting exactly
    // now counts as 0 minutes ahead.
    int64_t ahead_ns = int64_t{*start} * 1'000'000'000 - now_ns;
    if (ahead_ns < 0) continue;
    uint64_t secs = static_cast<uint64_t>(ahead_ns / 1'000'000'000);
    // Rounded up from whole seconds: 90 s ahead gives 2 minutes, 60 s gives 1.
    uint64_t minutes = secs / 60 + (secs % 60 != 0 ? 1 : 0);
    if (!best || minutes < *best) best = minutes;
  }
  return best;
}

CentreSnapshot build_centre_snapshot(const App& app) {
  CentreSnapshot s;
  CivilTime local = app.host->local_now();
  Instant now = app.host->now();
  if (app.plan) {
    // A leap second (60) is held at 59, so the time of day stays below 86400.
    uint32_t sod = static_cast<uint32_t>(local.hour * 3600 + local.minute * 60 + std::min(local.second, 59));
    s.next_block_minutes = next_block_minutes(*app.plan, sod, local.nanos);
  }
  if (app.claude.five_hour.known) s.limit_percent = app.claude.five_hour.percent_used;
  bool chat_open = app.mode == IslandMode::Chat;
  s.answering = !chat_open && app.chat_streaming;
  s.unread_answer = !chat_open && app.chat_reply_waiting;
  if (app.focus) s.focus_left = whole_seconds(focus_time_left(*app.focus, now));
  s.live_sessions = list_live_sessions(app.claude.sessions).size();
  if (const ClaudeSession* chosen = choose_live_session(app.claude, app.selected_session))
    if (chosen->turn_started) s.claude_working = whole_seconds(now - *chosen->turn_started);
  s.done = app.shown_notice.has_value() || app.focus_just_ended;
  s.music_playing = app.media.has_session && app.media.playing;
  s.day = static_cast<uint32_t>(local.day);
  s.teams = app.unseen_digest.has_value();
  s.cover = app.artwork.has_value();
  return s;
}

std::string centre_snapshot_key(const CentreSnapshot& s) {
  auto minutes = [](const std::optional<uint64_t>& secs) {
    return secs ? std::to_string(*secs / 60) : std::string("-");
  };
  auto number = [](const std::optional<uint64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  std::string key;
  key += "f" + minutes(s.focus_left);
  key += " c" + minutes(s.claude_working);
  key += " n" + number(s.next_block_minutes);
  key += " l";
  // NaN and infinity are caught before the cast, which is undefined for them. 41.9 is written as
  // "41".
  key += s.limit_percent && std::isfinite(*s.limit_percent)
             ? std::to_string(static_cast<int64_t>(std::floor(*s.limit_percent)))
             : std::string("-");
  key += " s" + std::to_string(s.live_sessions);
  key += " d" + std::to_string(s.day);
  // Six flags of one digit each, so they stay separable from the day written just before them.
  for (bool b : {s.answering, s.unread_answer, s.teams, s.done, s.music_playing, s.cover}) key += b ? '1' : '0';
  return key;
}

}  // namespace velka
