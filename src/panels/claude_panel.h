#pragma once
// One Claude Code session drawn large: the header with the current tool, the
// prompt, the to-dos, the recent activity, the subagents and the meters with
// the "Pop out" (island) or "Close" (watch window) button. The island's
// Claude view and the watch windows' cards both draw through this, and the
// Claude view's overview takes its meter and subagent lists from here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "claude/state/claude_state.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"

namespace velka {

// The colour of a tool kind: its tile, its header text and its recent rows.
Rgba tool_kind_colour(ToolKind kind);

// The tool tile: a square of side `size` centred on (x, y), the kind's
// colour at alpha 0.2, with the kind's icon over it.
void tool_kind_style(Canvas& c, float x, float y, float size, ToolKind kind);

// The word shown while Claude thinks between tools, index taken mod 24.
std::string_view thinking_word(uint64_t index);

// "m:ss" below an hour, "h:mm:ss" from an hour on.
std::string elapsed_text(MonoInstant since, MonoInstant now);

// The session's activity text, else a thinking word once the bridge has
// been heard, else "Working…".
std::string session_activity_line(const ClaudeSession& session, bool bridge_seen);

// The activity as it fits `width` at `style`: a path it names loses its
// leading folders to "…" first ("Editing …\parser\tokenizer.rs"), so the
// file's name stays in view; any other text comes back as it is, for the
// box to cut at its end.
std::string fit_activity(Typesetter& text, std::string_view activity, float width, TextStyle style);
// Draws the activity so fitted in the box, at the style's own size.
float draw_activity(Canvas& c, std::string_view activity, const RectF& box, TextStyle style, const Rgba& colour);

// The prompt as the panel shows it: Claude Code's own markup turned into a
// short line, a user prompt stripped of reminders and tags, white space
// collapsed, at most 150 code points, a user prompt in curly quotes.
std::optional<std::string> clean_prompt_text(std::string_view prompt);
// That text laid out wrapping in the body style (width - 68) wide.
std::optional<TextLayoutPtr> clean_prompt_for_display(Typesetter& text, const ClaudeSession& session, float width);

// The ask's text with white space collapsed in curly quotes; none when
// nothing is left of it.
std::optional<std::string> session_prompt_quoted(const Ask& ask);

// Which to-dos show: at most six, from `first`; a long list keeps one
// finished entry above the first open one.
struct TodoWindow {
  size_t first = 0, shown = 0, hidden_above = 0, hidden_below = 0;
  friend bool operator==(const TodoWindow&, const TodoWindow&) = default;
};
TodoWindow todo_window(const std::vector<Todo>& todos);
// "{} done above · {} more", either part only when it counts something;
// empty when nothing is hidden.
std::string todo_hidden_line(const TodoWindow& w);

// "now", "{}s", "{}m" or "{}h" for an age in whole seconds.
std::string recent_age_text(int64_t seconds);

// The ring newest first, rows 26 high from y; returns the y below the last.
float paint_recent_activity(Canvas& c, const ActivityRing& ring, bool highlight, float y, float width,
                            MonoInstant now);

struct ClaudePanelInputs {
  bool bridge_seen = false;
  // While the bridge cannot listen, its sentence stands in the header's
  // activity line: what the session does is not heard.
  std::optional<BridgeTrouble> bridge_trouble;
  std::optional<float> five_hour;  // the 5-hour plan limit when known
  std::optional<float> weekly;     // the weekly one when known
  float width = 400;
  // The height the panel was given; shorter than the layout's, the footer
  // stays at the bottom and the sections above it are cut off.
  std::optional<float> height;
  bool in_watch_window = false;
  MonoInstant now{};
};

// Where each section of the panel starts; every section starts below the
// one before, and `height` is where the panel ends.
struct ClaudePanelLayout {
  float prompt_height = 0;  // of the laid-out prompt; 0 without one
  bool has_prompt = false;
  float todos_top = 0, recent_top = 0, agents_top = 0, footer_top = 0;
  float height = 0;
};
ClaudePanelLayout claude_panel_layout(Typesetter& text, const ClaudeSession& session, float width);

// The panel height that paint_claude_expanded fills at that width.
float claude_panel_height(Typesetter& text, const ClaudeSession& session, float width);

std::vector<HitRegion> paint_claude_expanded(Canvas& c, const ClaudeSession& session, const ClaudePanelInputs& in);

struct UsageMeter {
  std::string label;
  float percent = 0;
  Rgba colour;
};
// "5-hour", "Weekly" and the chosen live session's "Context", each when known.
std::vector<UsageMeter> build_usage_meters(const App& app);
// The 5-hour colour: red from 95, amber from 80, else Claude orange.
Rgba five_hour_colour(float percent);

// How an ended subagent's state reads: "done" in green, or "failed" in red
// when it said it did not succeed.
std::string_view subagent_end_text(const SubAgent& a);
Rgba subagent_end_colour(const SubAgent& a);

struct SubagentRow {
  std::string id;
  std::string name;
  std::string description;
  std::string elapsed;  // "m:ss" or "h:mm:ss" while running, "done" or "failed" after
  Rgba colour;
};
std::vector<SubagentRow> build_subagent_rows(const App& app);

// The Claude view's overview: its rows and meters, at least 84.
float claude_overview_height(const App& app);

}  // namespace velka
