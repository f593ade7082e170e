// The Claude usage tab: the plan limits as nested rings, the pace forecast,
// today's spend hour by hour, the heat map of the last three months and the
// first two sessions.
#include "panels/usage_tab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/time.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "panels/panel_now.h"
#include "panels/panel_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using Act = PanelAction::Kind;
using usage::UsageDate;
using usage::UsageDay;

constexpr Rgba kEmptyCell = palette::kWhite.with_alpha(0.07f);
constexpr Rgba kTodayOutline = palette::kWhite.with_alpha(0.55f);
// Indexed by heat_level's 0 to 3. Its -1, for a day without use, must not get here and takes
// kEmptyCell instead.
constexpr float kLevelAlpha[4] = {0.30f, 0.52f, 0.76f, 1.0f};

constexpr TextStyle kValue = text_style(15, FontFamily::SegoeUi, 2);
constexpr TextStyle kLabel = text_style(12);
constexpr TextStyle kTiny = text_style(10, FontFamily::SegoeUi, 1);

constexpr std::string_view kOnPace = "On pace to stay under the 5-hour limit";
// In seconds, as the samples' times are: the forecast looks at the last 45 minutes and needs
// samples at least 5 minutes apart.
constexpr int64_t kPaceLookBack = 2700;
constexpr int64_t kPaceMinSpan = 300;

// The bounds belong to the higher step: exactly 80 is amber and exactly 95 is red. An unknown
// limit is answered first, so its percentage is never looked at.
Rgba five_hour_arc(const PlanLimit& l) {
  if (!l.known) return palette::kClaudeOrange;
  if (l.percent_used >= 95) return palette::kRed;
  if (l.percent_used >= 80) return palette::kAmber;
  return palette::kClaudeOrange;
}

CivilTime civil_of(const UsageDate& d) {
  CivilTime t;
  t.year = d.year;
  t.month = static_cast<int>(d.month);
  t.day = static_cast<int>(d.day);
  const int64_t serial = d.serial();
  // Sunday is 0: serial 3, which is 4 January 1970, gives 14 % 7 = 0. The weekday has to be filled
  // in because the selected day's heading prints its name.
  t.weekday = static_cast<int>(((serial % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so each insertion leaves the positions still to come unchanged: 1234567
  // becomes 1234,567 and then 1,234,567. Stopping at i <= 3 prevents a leading comma and keeps i -
  // 3 from wrapping.
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

void separator(Canvas& c, float x0, float y, float W) {
  c.draw_line({x0, y}, {x0 + W, y}, Brush::solid(palette::kHairline), 1);
}

// The weekly flag changes only the reset time, which then carries its weekday, since it can lie
// days ahead.
void paint_usage_label_row(Canvas& c, float y0, float C, float x, std::string_view label, const PlanLimit& limit,
                           const Rgba& colour, bool weekly) {
  draw_text_box(c, label, {x, y0 + 4, C, 16}, kLabel, palette::kSecondary);
  // Rounded for the text only. The colour was chosen by the caller from the exact percentage.
  const std::string value =
      limit.known ? std::to_string(static_cast<int>(std::lround(limit.percent_used))) + "%" : std::string("–");
  draw_text_box(c, value, {x, y0 + 20, C, 30}, text_style(22, FontFamily::SegoeUi, 2), colour);
  if (limit.known && limit.resets_at)
    draw_text_box(c, "resets " + format_time(weekly ? "%a %H:%M" : "%H:%M", local_time(*limit.resets_at)),
                  {x, y0 + 50, C, 16}, kLabel, palette::kSecondary);
}

// A value in the value style, 16 below its label, as wide as the text + 1
// but no wider than the column + 1; returns the value's width.
float draw_value(Canvas& c, std::string_view value, float x, float y, float column) {
  // The returned width is the one really used, after the cut to the column, because
  // paint_usage_ring_row places the note straight after it.
  const float e = std::min(c.measure_text(value, kValue), column);
  draw_text_box(c, value, {x, y, e + 1, 22}, kValue, palette::kPrimary);
  return e;
}

void paint_usage_ring_row(Canvas& c, float x, float y, float w, std::string_view label, std::string_view value,
                          std::string_view note) {
  draw_text_box(c, label, {x, y, w, 16}, kLabel, palette::kSecondary);
  const float e = draw_value(c, value, x, y + 16, w);
  // A value that fills the column would leave the note a negative width, so that is held at 0.
  if (!note.empty())
    draw_text_box(c, note, {x + e + 6, y + 19, std::max(w - e - 6, 0.0f), 18}, kLabel, palette::kSecondary);
}

void paint_labelled_value(Canvas& c, float x, float y, float w, std::string_view label, std::string_view value) {
  paint_usage_ring_row(c, x, y, w, label, value, "");
}

}  // namespace

// NaN, infinity and negative amounts become 0. Below 100 the cents are shown; from there on the
// amount is rounded to whole dollars with commas, so 1234.5 gives "$1,235".
std::string format_usage_money(double dollars) {
  if (!std::isfinite(dollars) || dollars < 0) dollars = 0;
  char buf[64];
  if (dollars < 100) {
    std::snprintf(buf, sizeof buf, "$%.2f", dollars);
    return buf;
  }
  // The cap comes before the cast because converting a double too large for uint64_t is undefined.
  // 1e18 is well inside the range.
  const double whole = std::min(std::round(dollars), 1e18);
  return "$" + with_commas(static_cast<uint64_t>(whole));
}

// One decimal for thousands and millions, two for billions: 1,500 gives "1.5K tokens" and
// 2,340,000,000 gives "2.34B tokens".
std::string format_token_count(uint64_t n) {
  char buf[64];
  if (n <= 999) return std::to_string(n) + " tokens";
  if (n <= 999'999)
    std::snprintf(buf, sizeof buf, "%.1fK tokens", static_cast<double>(n) / 1e3);
  else if (n <= 999'999'999)
    std::snprintf(buf, sizeof buf, "%.1fM tokens", static_cast<double>(n) / 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.2fB tokens", static_cast<double>(n) / 1e9);
  return buf;
}

// The plus says the count may be longer than is known, as for a streak that reaches back to the
// first day: 5 gives "5+ days". Zero gives the dash, open or not.
std::string format_day_count(uint32_t days, bool open) {
  if (days == 0) return "–";
  const std::string plus = open ? "+" : "";
  return std::to_string(days) + plus + (days == 1 ? " day" : " days");
}

// Fits a straight line through the recent samples by least squares and follows its slope to 100
// percent. The samples have to be in time order, since the first and last are taken as the oldest
// and newest. Gives none when they are too few or too close together, or when usage is not rising.
std::optional<int64_t> pace_limit_moment(const std::deque<PaceSample>& samples, int64_t now) {
  std::vector<const PaceSample*> recent;
  for (const PaceSample& s : samples)
    if (s.at >= now - kPaceLookBack) recent.push_back(&s);
  // The size is tested first, so front and back are not called on an empty list.
  if (recent.size() < 2 || recent.back()->at - recent.front()->at < kPaceMinSpan) return std::nullopt;
  // Times relative to the first sample keep the sums exact in a double.
  const int64_t t0 = recent.front()->at;
  double mean_t = 0, mean_p = 0;
  for (const PaceSample* s : recent) {
    mean_t += static_cast<double>(s->at - t0);
    mean_p += static_cast<double>(s->percent);
  }
  mean_t /= static_cast<double>(recent.size());
  mean_p /= static_cast<double>(recent.size());
  // For 40 percent at 0 s and 50 percent at 600 s the means are 300 and 45, num is 3000 and den is
  // 180000. The slope is then 1/60 percent per second, and the 50 percent left takes 3000 s, or 50
  // minutes.
  double num = 0, den = 0;
  for (const PaceSample* s : recent) {
    const double dt = static_cast<double>(s->at - t0) - mean_t;
    num += dt * (static_cast<double>(s->percent) - mean_p);
    den += dt * dt;
  }
  if (den == 0) return std::nullopt;
  const double slope = num / den;
  // Written as a negation so that a NaN slope is turned away along with a flat or falling one.
  if (!(slope > 0)) return std::nullopt;
  // Counts from the newest sample's own percentage, not from the fitted line's value there. The
  // result is added to now, not to that sample's time.
  const double ahead = (100.0 - static_cast<double>(recent.back()->percent)) / slope;
  // A moment centuries away cannot be shown as a clock time.
  if (!std::isfinite(ahead) || std::fabs(ahead) > 1e11) return std::nullopt;
  return now + static_cast<int64_t>(ahead);
}

UsageStatus usage_status_line(const ClaudeState& state, int64_t now) {
  if (!state.five_hour.known && !state.seven_day.known) {
    // While the bridge does not listen nothing can report in; the header
    // says why and what to set.
    if (state.bridge_trouble) return {"Plan limits appear once Claude Code can report.", false};
    return {"Plan limits appear once the Halvoran bridge mod (velka-bridge) reports in.", false};
  }
  const std::optional<int64_t> moment = pace_limit_moment(state.pace_samples, now);
  // The forecast matters only if the limit comes before the window resets. When the reset time is
  // not known, any moment counts.
  if (moment && (!state.five_hour.resets_at || *moment < *state.five_hour.resets_at))
    return {"At this pace: limit by " + format_time("%H:%M", local_time(*moment)), true};
  // Also the answer when pace_limit_moment gives none, for example with too few samples.
  return {std::string(kOnPace), false};
}

// Days without use are left out, so the cuts divide only the days that had some. With eight such
// days the cuts are the sorted values at 2, 4 and 6.
HeatQuantiles heat_quantiles(const std::vector<UsageDay>& days) {
  std::vector<uint64_t> v;
  for (const UsageDay& d : days)
    if (d.tokens != 0) v.push_back(d.tokens);
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const size_t m = v.size();
  return {v[std::min(m - 1, m / 4)], v[std::min(m - 1, m / 2)], v[std::min(m - 1, 3 * m / 4)]};
}

// A value equal to a cut goes to the lower level. For days of 1 to 8 tokens the cuts are 3, 5 and
// 7, so 1 to 3 give level 0, 4 and 5 give 1, 6 and 7 give 2, and 8 gives 3. A single day of use
// equals all three cuts and gets level 0.
int heat_level(uint64_t tokens, const HeatQuantiles& q) {
  if (tokens == 0) return -1;
  if (tokens <= q.q1) return 0;
  if (tokens <= q.q2) return 1;
  if (tokens <= q.q3) return 2;
  return 3;
}

uint32_t usage_day_key(const UsageDate& d) {
  const int64_t year = std::clamp<int64_t>(d.year, 1, 400'000);
  return static_cast<uint32_t>(year * 10000 + d.month * 100 + d.day);
}

// The sections hang from fixed offsets: the limits at y0, today at J, the heat map at K and the
// sessions at S. Making one taller means moving those below it. The returned regions cover the
// heat map's days and the sessions shown.
std::vector<HitRegion> paint_usage_tab(Canvas& c, const App& app, const RectF& body) {
  const float x0 = body.x, y0 = body.y, W = body.w;
  const ClaudeState& st = app.claude;
  const usage::UsageSummary& sum = st.usage;
  const PanelNow now = panel_now(app);
  std::vector<HitRegion> regions;

  // Rings and limits
  const Rgba five_colour = five_hour_arc(st.five_hour);
  const Point centre{x0 + 56, y0 + 56};
  draw_progress_ring(c, centre, 50, 12, st.five_hour.known ? st.five_hour.percent_used / 100 : 0, palette::kClaudeTrack,
                     five_colour);
  draw_progress_ring(c, centre, 34, 12, st.seven_day.known ? st.seven_day.percent_used / 100 : 0, palette::kFocusTrack,
                     palette::kFocusBlue);
  const float C = (W - 136) / 2;
  paint_usage_label_row(c, y0, C, x0 + 136, "5-hour", st.five_hour, five_colour, false);
  paint_usage_label_row(c, y0, C, x0 + 136 + C, "Weekly", st.seven_day, palette::kFocusBlue, true);
  const UsageStatus status = usage_status_line(st, now.unix_seconds);
  // Two lines fit above the separator.
  draw_sentence(c, status.text, {x0 + 136, y0 + 76, W - 136, 18}, y0 + 110, kLabel,
                status.forecast ? palette::kAmber : palette::kSecondary);
  separator(c, x0, y0 + 116, W);

  // Today
  const float J = y0 + 124;
  char spend[64];
  std::snprintf(spend, sizeof spend, "Today ≈ $%.2f", std::isfinite(sum.today_cost) ? sum.today_cost : 0.0);
  const TextStyle today_style = text_style(13, FontFamily::SegoeUi, 1);
  draw_text_box(c, spend, {x0, J, c.measure_text(spend, today_style) + 1, 20}, today_style, palette::kPrimary);
  draw_text_box(c, format_token_count(sum.today_tokens) + " · " + std::to_string(sum.today_messages) + " msgs",
                {x0, J + 20, 260, 18}, kLabel, palette::kSecondary);
  // Starts at a cent and not at 0, so a day without spend does not divide by zero. The dearest
  // hour sets the scale: if it cost 0.60, an hour of 0.20 gets a bar of 10 out of 30.
  double m = 0.01;
  for (double h : sum.today_hours)
    if (std::isfinite(h)) m = std::max(m, h);
  const int hour_now = now.local.hour;
  for (int h = 0; h < 24 && h < static_cast<int>(sum.today_hours.size()); ++h) {
    const double cost = std::isfinite(sum.today_hours[h]) ? std::max(sum.today_hours[h], 0.0) : 0.0;
    // At least 2 high, so an hour without spend still shows a stub. The bars stand on J + 36 and
    // grow upwards.
    const float bar = std::max(static_cast<float>(cost / m * 30), 2.0f);
    // 24 slots of 8 make the 192, so the chart ends at the body's right edge.
    const float x = x0 + W - 192 + 8 * static_cast<float>(h);
    const Rgba colour = h == hour_now ? palette::kClaudeOrange : h < hour_now ? palette::kDim : palette::kDarkFill;
    c.fill_rounded_rect({x, J + 36 - bar, 6, bar}, 1.5f, 1.5f, Brush::solid(colour));
  }
  separator(c, x0, J + 52, W);

  // Heat map
  const float K = J + 62;
  draw_text_box(c, "Last 3 months", {x0, K, 160, 16}, kLabel, palette::kSecondary);
  const std::vector<UsageDay>& cells = sum.recent_days;
  // The row of a cell is i % 7, so these letters are right only while recent_days begins on a
  // Monday.
  for (int row : {0, 2, 4})
    draw_text_box(c,
                  row == 0   ? "M"
                  : row == 2 ? "W"
                             : "F",
                  {x0, K + 33 + 15 * static_cast<float>(row), 12, 14}, kTiny, palette::kDim);
  const HeatQuantiles q = heat_quantiles(cells);
  const UsageDay* selected = nullptr;
  size_t selected_index = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Fills column by column, one week each, at a step of 15. Cell 16 is in column 2, row 2, so it
    // lies at x0 + 46 and K + 64.
    const float cx = x0 + 16 + 15 * static_cast<float>(i / 7);
    const float cy = K + 34 + 15 * static_cast<float>(i % 7);
    const UsageDay& day = cells[i];
    // A month is named above the column that holds its first day. The very first cell also gets a
    // name if it falls in its month's first week, as that month's first day may lie before the
    // grid.
    if (day.date.day == 1 || (i == 0 && day.date.day <= 7))
      draw_text_box(c, format_time("%b", civil_of(day.date)), {cx, K + 17, 40, 14}, kTiny, palette::kSecondary);
    const int level = heat_level(day.tokens, q);
    c.fill_rounded_rect({cx, cy, 12, 12}, 3, 3,
                        Brush::solid(level < 0 ? kEmptyCell : palette::kClaudeOrange.with_alpha(kLevelAlpha[level])));
    const uint32_t key = usage_day_key(day.date);
    if (app.usage_day != 0 && key == app.usage_day && !selected) {
      selected = &day;
      selected_index = i;
    }
    // The region is as wide as the step between cells, so neighbouring days meet with no dead
    // strip and no overlap.
    regions.push_back({{cx - 1.5f, cy - 1.5f, 15, 15}, PanelAction::at(Act::SelectUsageDay, key)});
  }
  // Drawn after the loop, so cells painted later do not cover the outline. Without a selection the
  // last cell gets the fainter one.
  if (selected) {
    const float cx = x0 + 16 + 15 * static_cast<float>(selected_index / 7);
    const float cy = K + 34 + 15 * static_cast<float>(selected_index % 7);
    c.draw_rounded_rect({cx - 1.5f, cy - 1.5f, 15, 15}, 4, 4, Brush::solid(palette::kPrimary), 1.5f);
  } else if (!cells.empty()) {
    const size_t i = cells.size() - 1;
    const float cx = x0 + 16 + 15 * static_cast<float>(i / 7);
    const float cy = K + 34 + 15 * static_cast<float>(i % 7);
    c.draw_rounded_rect({cx - 1, cy - 1, 14, 14}, 4, 4, Brush::solid(kTodayOutline), 1);
  }
  // The seventh row ends at K + 136, which leaves 6 above the legend.
  const float L = K + 142;
  const float lw = c.measure_text("Less", kTiny);
  draw_text_box(c, "Less", {x0 + 16, L, lw + 1, 12}, kTiny, palette::kDim);
  // The first swatch is the empty cell and the other four are levels 0 to 3, hence k - 1.
  for (int k = 0; k < 5; ++k)
    c.fill_rounded_rect({x0 + 16 + lw + 6 + 11 * static_cast<float>(k), L + 1, 9, 9}, 2.5f, 2.5f,
                        Brush::solid(k == 0 ? kEmptyCell : palette::kClaudeOrange.with_alpha(kLevelAlpha[k - 1])));
  draw_text_box(c, "More", {x0 + 16 + lw + 67, L, 40, 12}, kTiny, palette::kDim);

  // Right column
  // A short history leaves the heat map narrower than its label: the
  // column starts past the label then.
  const float columns = std::max(1.0f, std::ceil(static_cast<float>(cells.size()) / 7));
  const float label_end = x0 + c.measure_text("Last 3 months", kLabel) + 16;
  // The grid ends near x0 + 16 + 15 * columns, and 42 in place of 16 adds a gap of 26. If the
  // label's measured width is not finite, a fixed 160 stands in for it.
  const float Y = std::max(x0 + 42 + 15 * columns, std::isfinite(label_end) ? label_end : x0 + 160);
  const float D = x0 + W - Y, Z = D / 2, R = Y + Z, T = K + 44;
  // A selected day takes the place of the streaks and totals. With no tokens it shows "No use" and
  // leaves out spend and messages.
  if (selected) {
    draw_text_box(c, format_time("%A %-d %B", civil_of(selected->date)), {Y, K, D, 16}, kLabel, palette::kSecondary);
    draw_value(c, selected->tokens == 0 ? std::string("No use") : format_token_count(selected->tokens), Y, K + 16, D);
    if (selected->tokens != 0) {
      paint_labelled_value(c, Y, T, Z, "Spend", "≈ " + format_usage_money(selected->cost));
      paint_labelled_value(c, R, T, Z, "Messages", std::to_string(selected->messages));
    }
    draw_text_box(c, "Click the day again to go back", {Y, K + 92, D, 16}, kLabel, palette::kDim);
  } else {
    paint_labelled_value(c, Y, K, Z, "Streak", format_day_count(sum.streak, sum.streak_reaches_first_day));
    paint_labelled_value(c, R, K, Z, "Longest", format_day_count(sum.longest_streak));
    // Counts days by their messages, while the heat map colours them by tokens.
    const auto active = std::count_if(cells.begin(), cells.end(), [](const UsageDay& d) { return d.messages > 0; });
    paint_usage_ring_row(c, Y, T, Z, "Active days", std::to_string(active), "of " + std::to_string(cells.size()));
    // A cost that is not finite is skipped, as adding it would spoil the whole total.
    double total = 0;
    for (const UsageDay& d : cells)
      if (std::isfinite(d.cost)) total += d.cost;
    paint_labelled_value(c, R, T, Z, "3 months", "≈ " + format_usage_money(total));
    if (sum.biggest_day)
      paint_usage_ring_row(c, Y, K + 88, D, "Biggest day · " + format_time("%-d %b", civil_of(sum.biggest_day->date)),
                           format_token_count(sum.biggest_day->tokens), "≈ " + format_usage_money(sum.biggest_day->cost));
  }

  // Sessions
  const float S = K + 169;
  // Read once, so both sessions are timed against the same instant.
  const MonoInstant mono = st.mono_now();
  for (size_t i = 0; i < std::min<size_t>(st.sessions.size(), 2); ++i) {
    const ClaudeSession& s = st.sessions[i];
    const float y = S + 22 * static_cast<float>(i);
    c.fill_ellipse({x0 + 4, y + 10}, 3.5f, 3.5f, Brush::solid(s.working ? palette::kClaudeOrange : palette::kDim));
    draw_text_box(c, s.name, {x0 + 16, y, 220, 20}, text_style(13), palette::kPrimary);
    std::string state = "idle";
    if (s.working && s.turn_started) {
      // Clamped before the cast, because a negative count would turn into a huge unsigned one.
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(mono - *s.turn_started).count();
      state = "working · " + format_working_time(static_cast<uint64_t>(std::max<int64_t>(secs, 0)));
    } else if (s.working) {
      state = "working";
    }
    draw_text_box(c, state, {x0 + 16 + 220, y, W - 16 - 220, 20}, kLabel, palette::kSecondary, TextAlign::Trailing);
    // Carries the session's id, so the press does not depend on the order of the list.
    regions.push_back({{x0, y, W, 20}, PanelAction::with_text(Act::RaiseSessionTerminal, s.id)});
  }
  return regions;
}

}  // namespace velka
