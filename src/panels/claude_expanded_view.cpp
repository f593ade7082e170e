// The Claude view: a selected subagent's detail, a session's whole page, or
// the overview of the chosen live session with its running subagents and
// the plan meters.
#include <algorithm>
#include <cmath>
#include <string>

#include "island/island_types.h"
#include "gfx/icons.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "panels/claude_panel.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kGrey{0.596078f, 0.596078f, 0.615686f, 1.0f};
constexpr Rgba kLight{0.960784f, 0.960784f, 0.968627f, 1.0f};
constexpr Rgba kGreen{0.188235f, 0.819608f, 0.345098f, 1.0f};
constexpr Rgba kTodoTrack{0.227451f, 0.12549f, 0.094118f, 1.0f};
const Rgba kAccent = tool_kind_colour(ToolKind::Think);

constexpr TextStyle kState = text_style(13, FontFamily::SegoeUi, 1);
constexpr TextStyle kName = text_style(15, FontFamily::SegoeUi, 2);
constexpr TextStyle kLine = text_style(12);

ClaudeSelection selection_of(const App& app) {
  return ClaudeSelection{app.selected_session, app.selected_subagent, app.session_view};
}

// Every leading "claude-" goes: "claude-claude-opus-5" reads "opus-5".
std::string_view model_short_name(std::string_view model) {
  while (model.starts_with("claude-")) model.remove_prefix(7);
  return model;
}

std::vector<HitRegion> paint_subagent_detail(Canvas& c, const App& app, const SubAgent& a, float W) {
  const MonoInstant now = app.claude.mono_now();
  const bool runs = !a.ended_at;
  draw_glyph(c, U'\uE76B', {28, 33}, 12, kGrey);
  const std::string state = runs ? elapsed_text(a.started_at, now) : std::string(subagent_end_text(a));
  const float w = c.measure_text(state, kState);
  draw_text_box(c, state, {W - 22 - w, 22, w + 1, 22}, kState,
                runs ? kGrey : a.failed ? subagent_end_colour(a) : kGreen, TextAlign::Trailing);
  draw_text_box(c, a.description.empty() ? a.kind : a.description, {46, 22, std::max(W - 44 - 30 - w, 0.0f), 22},
                kName, kLight);

  std::vector<std::string> parts{a.kind};
  if (a.model) parts.emplace_back(model_short_name(*a.model));
  if (a.background) parts.emplace_back("background");

  float x = 46;
  if (runs) {
    std::string tool;
    Rgba colour = kAccent;
    if (!a.recent.empty()) {
      tool = a.recent.back().label;
      colour = tool_kind_colour(a.recent.back().kind);
    } else if (app.claude.bridge_heard) {
      const auto secs = std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - a.started_at).count(), 0);
      tool = std::string(thinking_word(static_cast<uint64_t>(secs / 8))) + "…";
    }
    if (!tool.empty()) {
      tool = fit_activity(c, tool, W - 22 - 46, kLine);
      const float tw = c.measure_text(tool, kLine);
      draw_text_box(c, tool, {46, 46, std::min(tw + 1, W - 22 - 46), 18}, kLine, colour);
      parts.insert(parts.begin(), std::string());
      x = 46 + tw + 1;
    }
  }
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i ? " · " : "") + parts[i];
  draw_text_box(c, joined, {x, 46, std::max(W - 22 - x, 0.0f), 18}, kLine, kGrey);

  float y = 76;
  if (!a.recent.empty()) y = paint_recent_activity(c, a.recent, runs, 76, W - 44, now) + 12;

  std::string calls = a.tool_count == 0   ? std::string("No tool calls yet")
                      : a.tool_count == 1 ? std::string("1 tool call")
                                          : std::to_string(a.tool_count) + " tool calls";
  if (a.ended_at) calls += " · took " + elapsed_text(a.started_at, *a.ended_at);
  draw_text_box(c, calls, {22, y, W - 44, 16}, kLine, kGrey);
  return {{{0, 0, W, 66}, PanelAction::of(K::ClearSubagent)}};
}

std::vector<HitRegion> paint_overview(Canvas& c, const App& app, float W, float H) {
  const ClaudeSession* s = choose_live_session(app.claude, app.selected_session);
  const MonoInstant now = app.claude.mono_now();
  draw_burst(c, {30, 33}, 9, kAccent);

  float w = 0;
  if (s && s->turn_started) {
    const std::string elapsed = elapsed_text(*s->turn_started, now);
    w = c.measure_text(elapsed, kState);
    draw_text_box(c, elapsed, {W - 22 - w, 22, w + 1, 22}, kState, kGrey, TextAlign::Trailing);
  }
  std::optional<RectF> todo_target;
  if (s && s->todos.total != 0) {
    const std::string todos = std::to_string(s->todos.done) + "/" + std::to_string(s->todos.total);
    const float tw = c.measure_text(todos, kState);
    draw_text_box(c, todos, {W - 22 - w - 12 - tw, 22, tw + 1, 22}, kState, kAccent);
    draw_progress_ring(c, {W - 22 - w - 12 - tw - 11, 33}, 6, 2.5f,
                       static_cast<float>(s->todos.done) / static_cast<float>(s->todos.total), kTodoTrack, kAccent);
    // The ring and its count, with a little room around: the to-dos are on
    // the session's page.
    todo_target = RectF{W - 22 - w - 12 - tw - 11 - 10, 18, tw + 11 + 10 + 6, 30};
    w += tw + 12 + 22;
  }
  draw_text_box(c, s ? s->name : std::string("Claude"), {46, 22, std::max(W - 44 - 30 - w, 0.0f), 22}, kName, kLight);

  std::string activity = s ? session_activity_line(*s, app.claude.bridge_heard) : std::string("Working…");
  if (s) {
    const auto n = std::count_if(s->agents.begin(), s->agents.end(), [](const SubAgent& a) { return !a.ended_at; });
    if (n > 0) activity = std::to_string(n) + " subagent" + (n == 1 ? "" : "s") + " running · " + activity;
  }
  const ToolKind kind = s && s->activity ? s->tool_kind : ToolKind::Think;
  // A path the activity names gives up its leading folders first, so the
  // line keeps its size and the file's name; the count of subagents and a
  // fixed activity are the program's own and always fit, smaller if need
  // be; anything longer even so is cut at its end.
  // With a session its page is a click away on this line: a chevron at its
  // end says so.
  const RectF line{64, 46, W - 44 - 42 - (s ? 14.0f : 0.0f), 18};
  if (app.claude.bridge_trouble) {  // nothing the sessions do is heard: why, on two lines if need be
    draw_sentence(c, bridge_trouble_sentence(*app.claude.bridge_trouble), {46, 46, W - 68, 18}, 74, kLine,
                  palette::kAmber);
  } else {
    draw_icon(c, kind, {52, 55}, 6.5f, tool_kind_colour(kind));
    if (s) draw_glyph(c, U'\uE76C', {W - 27, 55}, 10, kGrey);
    activity = fit_activity(c, activity, line.w, kLine);
    if (const SentenceFit fit = fit_sentence(c, activity, line, line.y + line.h, kLine); fit.fits)
      draw_fitted_sentence(c, activity, line, line.y + line.h, fit, kGrey);
    else
      draw_text_box(c, activity, line, kLine, kGrey);
  }

  // The rows and their targets come from the same list, so a click on a row
  // selects the subagent drawn in it.
  const std::vector<SubagentRow> rows = build_subagent_rows(app);
  const float r0 = rows.empty() ? 64 : 76;
  const size_t drawn = std::min<size_t>(rows.size(), 3);
  std::vector<HitRegion> regions;
  for (size_t i = 0; i < drawn; ++i) {
    const SubagentRow& row = rows[i];
    const float yi = r0 + 22 * static_cast<float>(i);
    c.fill_ellipse({26, yi + 11}, 3.5f, 3.5f, Brush::solid(row.colour));
    draw_text_box(c, row.name, {38, yi, 118, 22}, kState, kLight);
    const float we = c.measure_text(row.elapsed, kLine);
    draw_text_box(c, row.elapsed, {W - 22 - we, yi, we + 1, 22}, kLine, kGrey, TextAlign::Trailing);
    draw_text_box(c, row.description, {162, yi, std::max(W - 194 - we, 0.0f), 22}, kLine, kGrey);
    regions.push_back({{0, yi, W, 22}, PanelAction::with_text(K::SelectSubagent, row.id)});
  }
  regions.push_back({{0, 44, W, 22}, PanelAction::of(K::OpenSessionView)});
  if (todo_target) regions.push_back({*todo_target, PanelAction::of(K::OpenSessionView)});
  // A session heard only through the bridge has no terminal known to bring
  // forward: its header opens its page instead.
  regions.push_back({{0, 0, W, 66}, PanelAction::of(s && !s->pid ? K::OpenSessionView : K::FocusSessionTerminal)});

  const std::vector<UsageMeter> meters = build_usage_meters(app);
  if (!meters.empty()) {
    const float y = r0 + 22 * static_cast<float>(drawn) + 12;
    float x = 22;
    for (const UsageMeter& m : meters) {
      const float lw = c.measure_text(m.label, kLine);
      draw_text_box(c, m.label, {x, y, lw + 1, 16}, kLine, kGrey);
      const std::string value = std::to_string(static_cast<int>(std::lround(m.percent))) + "%";
      const float vw = c.measure_text(value, kLine);
      draw_text_box(c, value, {x + lw + 4, y, vw + 1, 16}, kLine, m.colour);
      x += lw + 4 + vw + 14;
    }
    regions.push_back({{0, y - 4, W, H - y + 4},
                       PanelAction::bytes(K::ShowMode, static_cast<uint8_t>(IslandMode::ShelfClaude))});
  }
  return regions;
}

}  // namespace

float claude_overview_height(const App& app) {
  const size_t rows = std::min<size_t>(build_subagent_rows(app).size(), 3);
  const float h = (rows == 0 ? 64.0f : 22.0f * static_cast<float>(rows) + 76) + (build_usage_meters(app).empty() ? 22.0f : 50.0f);
  return std::max(h, 84.0f);
}

std::vector<HitRegion> paint_claude_expanded(Canvas& c, const App& app, float W, float H) {
  const ClaudeSelection sel = selection_of(app);
  if (const SubAgent* a = find_selected_subagent(app.claude, sel)) return paint_subagent_detail(c, app, *a, W);
  if (const ClaudeSession* s = find_selected_live_session(app.claude, sel)) {
    ClaudePanelInputs in;
    in.bridge_seen = app.claude.bridge_heard;
    in.bridge_trouble = app.claude.bridge_trouble;
    if (app.claude.five_hour.known) in.five_hour = app.claude.five_hour.percent_used;
    if (app.claude.seven_day.known) in.weekly = app.claude.seven_day.percent_used;
    in.width = W;
    in.height = H;
    in.now = app.claude.mono_now();
    return paint_claude_expanded(c, *s, in);
  }
  return paint_overview(c, app, W, H);
}

}  // namespace velka
