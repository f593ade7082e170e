/*
 * Draws the page of one Claude session and supplies texts, colours and rows that other Claude
 * views share. The painter takes its vertical positions from claude_panel_layout, which measures
 * the same session first, so a height changed in one has to change in the other. Prompts are
 * cleaned and long paths shortened before they reach the canvas. No state is kept between calls:
 * the result follows from the session, the inputs and the time passed in, and clicks come back to
 * the caller as hit regions.
 */
#include "panels/claude_panel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "base/utf.h"
#include "claude/state/apply_event.h"
#include "gfx/icons.h"
#include "gfx/text.h"
#include "panels/focus_view.h"
#include "panels/panel_text.h"
#include "panels/widgets.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr TextStyle kTitle = text_style(15, FontFamily::SegoeUi, 2);
constexpr TextStyle kBody = text_style(13);
constexpr TextStyle kStrong = text_style(13, FontFamily::SegoeUi, 1);
constexpr TextStyle kSmall = text_style(12);
constexpr TextStyle kSection = text_style(11, FontFamily::SegoeUi, 2);

// The words are picked by index modulo the array's size. The 24 must match the number of words:
// with fewer initialisers the remaining entries would be empty views, and the activity line would
// read just "…".
constexpr std::array<std::string_view, 24> kThinkingWords = {
    "Pondering",     "Mulling it over", "Musing",          "Cogitating",      "Ruminating",
    "Deliberating",  "Contemplating",   "Reasoning",       "Noodling",        "Percolating",
    "Brewing ideas", "Chewing on it",   "Puzzling it out", "Considering",     "Reflecting",
    "Weighing it up", "Figuring it out", "Scheming",       "Wondering",       "Working it out",
    "Untangling",    "Sorting it out",  "Daydreaming productively", "Connecting the dots",
};

int64_t whole_seconds(MonoInstant since, MonoInstant now) {
  // Clamped at zero, so a start later than now reads as no time passed. elapsed_text casts the
  // result to unsigned and relies on this.
  return std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - since).count(), 0);
}

// The text between the first "<name>" and the first "</name>" after it,
// trimmed; none when either is missing.
std::optional<std::string_view> tag_inner(std::string_view text, std::string_view name) {
  // Only the bare tag matches: one with attributes is not found. The view returned points into
  // `text`, so it lasts no longer than the caller's string.
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const size_t a = text.find(open);
  if (a == std::string_view::npos) return std::nullopt;
  const size_t from = a + open.size();
  const size_t b = text.find(close, from);
  if (b == std::string_view::npos) return std::nullopt;
  return ucd::trim_ascii_space(text.substr(from, b - from));
}

std::string remove_system_reminders(std::string text) {
  constexpr std::string_view kOpen = "<system-reminder>", kClose = "</system-reminder>";
  // Each pass replaces one whole block with a space, so the words on either side stay apart and
  // the text loses a pair of tags, which ends the loop. A closing tag ahead of the first opening
  // one stops it too, with the rest left in place.
  for (;;) {
    const size_t a = text.find(kOpen);
    const size_t b = text.find(kClose);
    if (a == std::string::npos || b == std::string::npos || b < a) return text;
    text.replace(a, b + kClose.size() - a, " ");
  }
}

bool is_ascii_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

std::string strip_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    // A '<' opens a tag only before an ASCII letter or '/', so "a < b" and "<3" pass through as
    // text.
    if (ch == '<' && i + 1 < text.size() && (is_ascii_letter(text[i + 1]) || text[i + 1] == '/')) {
      const size_t end = text.find('>', i + 1);
      if (end == std::string_view::npos) {  // never closes: the rest stays as it is
        out.append(text.substr(i));
        return out;
      }
      const std::string_view inner = text.substr(i + 1, end - i - 1);
      const bool spaced = std::any_of(inner.begin(), inner.end(), ucd::is_ascii_space);
      // One word in the brackets, or anything with an '=' in it, counts as markup: "<br>" and "<a
      // href=x>" each become a space, which keeps the neighbouring words from joining.
      if (!spaced || inner.find('=') != std::string_view::npos) {
        out += ' ';
      } else {
        out.append(text.substr(i, end + 1 - i));  // "<a phrase like this>" is prose
      }
      i = end + 1;
      continue;
    }
    out += ch;
    ++i;
  }
  return out;
}

void draw_section_label(Canvas& c, std::string_view label, float y, float d) {
  draw_text_box(c, label, {22, y, d - 44, 16}, kSection, palette::kSecondary);
}

// The recorded right-aligned text ending at `right`: returns its width.
float draw_trailing(Canvas& c, std::string_view text, float right, float y, float h, TextStyle style,
                    const Rgba& colour) {
  const float w = c.measure_text(text, style);
  // The box is one unit wider than the measured text, but the width returned leaves that out.
  // Callers subtract it to find the room left for the text on the left.
  draw_text_box(c, text, {right - w, y, w + 1, h}, style, colour, TextAlign::Trailing);
  return w;
}

size_t completed_count(const std::vector<Todo>& todos) {
  return static_cast<size_t>(std::count_if(todos.begin(), todos.end(), [](const Todo& t) { return t.status == "completed"; }));
}

// Each row is 24 high, the step used by both claude_panel_layout and the painting loop. A status
// other than "completed" and "in_progress" gets the empty ring of a to-do not yet begun.
void paint_todo_row(Canvas& c, const Todo& t, float top, float d) {
  const Point marker{29, top + 12};
  const RectF box{44, top, d - 66, 24};
  if (t.status == "completed") {
    draw_glyph(c, U'\uE73E', marker, 10, palette::kGreen);
    draw_text_box(c, t.content, box, kBody, palette::kDim);
  } else if (t.status == "in_progress") {
    c.draw_ellipse(marker, 6, 6, Brush::solid(palette::kClaudeOrange), 1.5f);
    c.fill_ellipse(marker, 3, 3, Brush::solid(palette::kClaudeOrange));
    draw_text_box(c, t.active_form && !t.active_form->empty() ? *t.active_form : t.content, box, kStrong,
                  palette::kPrimary);
  } else {
    c.draw_ellipse(marker, 6, 6, Brush::solid(palette::kDim), 1.5f);
    draw_text_box(c, t.content, box, kBody, palette::kSecondary);
  }
}

// Returns the x after the meter.
float paint_meter(Canvas& c, float x, float y, std::string_view label, float percent, const Rgba& colour) {
  const float lw = c.measure_text(label, kSmall);
  draw_text_box(c, label, {x, y, lw + 1, 30}, kSmall, palette::kSecondary);
  const std::string value = std::to_string(static_cast<int>(std::lround(percent))) + "%";
  const float vw = c.measure_text(value, kSmall);
  draw_text_box(c, value, {x + lw + 4, y, vw + 1, 30}, kSmall, colour);
  // The 12 is the gap before the next meter. Callers pass the result on as the next x, so a meter
  // that is left out leaves no hole.
  return x + lw + 4 + vw + 12;
}

const ClaudeSession* chosen_live_session(const App& app) { return choose_live_session(app.claude, app.selected_session); }

}  // namespace

Rgba tool_kind_colour(ToolKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a kind added without a colour. The return after the switch serves values outside the listed
  // ones.
  switch (kind) {
    case ToolKind::Think: return palette::kClaudeOrange;
    case ToolKind::Read:
    case ToolKind::Plan: return palette::kFocusBlue;
    case ToolKind::Edit: return palette::kAmber;
    case ToolKind::Write:
    case ToolKind::Tool: return rgb8(255, 55, 95);
    case ToolKind::Command:
    case ToolKind::Todo: return palette::kGreen;
    case ToolKind::Build:
    case ToolKind::Ask:
    case ToolKind::Skill: return rgb8(255, 214, 10);
    case ToolKind::Test: return rgb8(99, 230, 226);
    case ToolKind::Git:
    case ToolKind::Agent: return rgb8(191, 90, 242);
    case ToolKind::Search: return rgb8(10, 132, 255);
    case ToolKind::Web:
    case ToolKind::Schedule: return rgb8(64, 200, 224);
    case ToolKind::Browser:
    case ToolKind::Compact: return rgb8(94, 92, 230);
    case ToolKind::Message: return rgb8(123, 131, 235);
  }
  return palette::kClaudeOrange;
}

// x and y are the tile's centre. The radius and icon scale with the size: 42 gives 12.6 and 13.44,
// the figures the "Waiting for you" tile writes out by hand, and 20 gives the 6 and 6.4 of the
// recent rows.
void tool_kind_style(Canvas& c, float x, float y, float size, ToolKind kind) {
  const Rgba colour = tool_kind_colour(kind);
  const float r = 0.3f * size;
  c.fill_rounded_rect({x - size / 2, y - size / 2, size, size}, r, r, Brush::solid(colour.with_alpha(0.2f)));
  draw_icon(c, kind, {x, y}, 0.32f * size, colour);
}

// Any index is accepted, as it wraps round: 25 gives "Mulling it over", the same as 1. The view
// refers to a literal and stays valid.
std::string_view thinking_word(uint64_t index) { return kThinkingWords[index % kThinkingWords.size()]; }

std::string elapsed_text(MonoInstant since, MonoInstant now) {
  return focus_time_text(static_cast<uint64_t>(whole_seconds(since, now)));
}

std::string session_activity_line(const ClaudeSession& session, bool bridge_seen) {
  // A known activity wins even when the bridge has not been heard. Without one, the word changes
  // only when the session's word_index does, so repainting alone does not make it flicker.
  if (session.activity) return *session.activity;
  if (bridge_seen) return std::string(thinking_word(session.word_index)) + "…";
  return "Working…";
}

// Shortens a path in up to two stages: leading folders go first, then the middle of the last name.
// An activity in which activity_path_start finds no path comes back whole, however wide, so the
// drawing has to deal with the overflow.
std::string fit_activity(Typesetter& text, std::string_view activity, float width, TextStyle style) {
  const auto fits = [&](std::string_view t) {
    const float w = text.measure_text(t, style);
    return !(w > width);  // a width that cannot be measured counts as fitting
  };
  const size_t path = activity_path_start(activity);
  if (path == std::string_view::npos || fits(activity)) return std::string(activity);
  // Cut before each folder in turn, the longest tail first; the separator
  // the cut falls on stays, so the tail reads as a path in its own style.
  std::string shown;
  // Starts one past the path's beginning, since a cut at its first character would drop nothing.
  // With the path starting at "C", "Reading C:\src\app\main.cpp" is tried as "Reading
  // …\src\app\main.cpp", then "Reading …\app\main.cpp", then "Reading …\main.cpp". Of two
  // separators in a row the cut falls on the second, and one at the very end is skipped, as no
  // name would follow it.
  for (size_t i = path + 1; i < activity.size(); ++i) {
    const char ch = activity[i];
    if ((ch != '\\' && ch != '/') || i + 1 == activity.size() || activity[i + 1] == '\\' || activity[i + 1] == '/')
      continue;
    shown.assign(activity.substr(0, path));
    shown += "…";
    shown += activity.substr(i);
    if (fits(shown)) return shown;
  }
  // After the loop `shown` holds the last and shortest attempt. It is empty only when there was no
  // separator to cut at, and then the whole activity goes on to the next stage.
  if (shown.empty()) shown.assign(activity);
  // Not even the name alone fits: it gives up its middle to a second "…",
  // keeping its start and its end with the extension, as the end is what
  // tells one file from its neighbours ("…\\token…plates.rs").
  size_t last = shown.size();
  if (last > 0 && (shown[last - 1] == '\\' || shown[last - 1] == '/')) --last;  // a folder's own separator
  // The search starts before a trailing separator, so for a folder it finds the one ahead of the
  // folder's name. With no separator at all the name begins at 0 and takes in the words before the
  // path.
  const size_t sep = last > 0 ? shown.find_last_of("\\/", last - 1) : std::string::npos;
  const size_t name_at = sep == std::string::npos ? 0 : sep + 1;
  // These are byte offsets into `shown`, one for each code point, so a cut at any of them never
  // splits a UTF-8 sequence.
  std::vector<size_t> starts;  // of the name's characters, and its end
  for (size_t i = name_at; i < shown.size(); (void)next_code_point(shown, i)) starts.push_back(i);
  starts.push_back(shown.size());
  const size_t count = starts.size() - 1;
  const size_t dot = shown.rfind('.');
  size_t extension = 0;  // characters from the extension's dot on
  // The dot must come after the name's first character, so ".gitignore" counts as having no
  // extension. For "token_templates.rs" the loop stops at 3, the dot included.
  if (dot != std::string::npos && dot > name_at)
    while (extension < count && starts[count - extension] > dot) ++extension;
  // `keep` characters of the name: the end takes half, and at least the
  // extension; the start the rest.
  const auto cut = [&](size_t keep) {
    // For "token_templates.rs" and keep 11, the end gets max(3, 6) = 6 and the start 5, giving
    // "token…tes.rs". With keep 2 the extension's claim is capped at 2 and the start gets nothing.
    // Whatever precedes the name is kept too, as the offsets count from the start of `shown`.
    const size_t end = std::min(keep, std::max(extension, (keep + 1) / 2));
    std::string out = shown.substr(0, starts[keep - end]);
    out += "…";
    out += shown.substr(starts[count - end]);
    return out;
  };
  if (count < 3) return shown;
  // At least one character is dropped, hence count - 1. The lower bound of 1 is never measured, so
  // in a very narrow box the result can still be wider than asked.
  size_t lo = 1, hi = count - 1;  // the most that fits, found by halves
  while (lo < hi) {
    // Rounded up on purpose: with lo 4 and hi 5, rounding down would give 4 again, and `lo = mid`
    // would loop forever.
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(cut(mid)))
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

float draw_activity(Canvas& c, std::string_view activity, const RectF& box, TextStyle style, const Rgba& colour) {
  return draw_text_box(c, fit_activity(c, activity, box.w, style), box, style, colour);
}

std::optional<std::string> clean_prompt_text(std::string_view prompt) {
  std::string text;
  bool own = false;
  // The order of these tests decides which form wins when a prompt holds several of the tags. A
  // notification prefers its summary, then its status, then a fixed sentence.
  if (prompt.find("<task-notification>") != std::string_view::npos) {
    if (auto summary = tag_inner(prompt, "summary"))
      text = "Background task: " + std::string(*summary);
    else if (auto status = tag_inner(prompt, "status"))
      text = "A background task " + std::string(*status);
    else
      text = "A background task finished";
  } else if (auto name = tag_inner(prompt, "command-name")) {
    std::string command(*name);
    // The slash is added only when missing, so "model" with the arguments "opus" reads "/model
    // opus". Without arguments the joining space is trimmed off again.
    if (command.empty() || command.front() != '/') command.insert(command.begin(), '/');
    const std::string_view args = tag_inner(prompt, "command-args").value_or("");
    text = std::string(ucd::trim_ascii_space(command + " " + std::string(args)));
  } else if (auto out = tag_inner(prompt, "local-command-stdout")) {
    text = "Command output: " + std::string(*out);
  } else {
    // Reminders have to go before the markup is stripped: strip_markup would remove only their
    // tags and leave their contents in the prompt.
    text = std::string(ucd::trim_ascii_space(strip_markup(remove_system_reminders(std::string(prompt)))));
    own = true;
  }
  // White space is collapsed before the cut, so runs of it don't use up the 150 characters. The
  // quotes come after it, so a cut prompt still has its closing one; only text that matched none
  // of the tags above is quoted.
  text = cut_code_points(collapse_white_space(text), 150);
  if (own) text = "“" + text + "”";
  return text;
}

std::optional<TextLayoutPtr> clean_prompt_for_display(Typesetter& text, const ClaudeSession& session, float width) {
  if (!session.prompt) return std::nullopt;
  const std::optional<std::string> shown = clean_prompt_text(*session.prompt);
  if (!shown) return std::nullopt;
  // The 68 is the text's inset of 34 on both sides: 22 to the box and 12 inside it. The layout
  // pass and the painter both call this with the same width, so the measured height is that of the
  // text drawn.
  auto layout = text.make_text_layout(*shown, kBody, TextAlign::Leading, width - 68, 100000, true);
  if (!layout) return std::nullopt;
  return std::move(*layout);
}

std::optional<std::string> session_prompt_quoted(const Ask& ask) {
  if (!ask.text) return std::nullopt;
  const std::string words = collapse_white_space(*ask.text);
  // Text that collapses to nothing counts as no text, so the caller never gets an empty pair of
  // quotes.
  if (words.empty()) return std::nullopt;
  return "“" + words + "”";
}

TodoWindow todo_window(const std::vector<Todo>& todos) {
  const size_t all = todos.size();
  if (all <= 6) return {0, all, 0, 0};
  size_t j = 0;
  while (j < all && todos[j].status == "completed") ++j;
  // The window opens one row before the first unfinished to-do, but never so late that fewer than
  // six rows remain. Of 10 with the first 3 completed, it starts at min(4, 2) = 2 and hides 2
  // above and 2 below; with the first 5 completed it starts at 4 and hides none below.
  const size_t above = std::min(all - 6, j > 0 ? j - 1 : 0);
  return {above, 6, above, all - above - 6};
}

std::string todo_hidden_line(const TodoWindow& w) {
  std::string line;
  if (w.hidden_above > 0) line = std::to_string(w.hidden_above) + " done above";
  if (w.hidden_below > 0) line += (line.empty() ? "" : " · ") + std::to_string(w.hidden_below) + " more";
  return line;
}

std::string recent_age_text(int64_t s) {
  // Ages round down: 5 gives "5s", 3599 gives "59m" and 3600 gives "1h". Hours are the largest
  // unit, so a day reads "24h".
  if (s <= 4) return "now";
  if (s <= 59) return std::to_string(s) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m";
  return std::to_string(s / 3600) + "h";
}

// The ring's newest entry is its last, so it is walked backwards, and only the first row drawn can
// be highlighted. `width` leaves out the left margin of 22. Returns the y below the last row, or
// `y` itself for an empty ring.
float paint_recent_activity(Canvas& c, const ActivityRing& ring, bool highlight, float y, float width,
                            MonoInstant now) {
  bool newest = true;
  for (auto it = ring.rbegin(); it != ring.rend(); ++it, y += 26) {
    const Rgba colour = tool_kind_colour(it->kind);
    c.fill_rounded_rect({22, y + 3, 20, 20}, 6, 6, Brush::solid(colour.with_alpha(0.2f)));
    draw_icon(c, it->kind, {32, y + 13}, 6.4f, colour);
    const float k =
        draw_trailing(c, recent_age_text(whole_seconds(it->at, now)), 22 + width, y, 26, kSmall, palette::kSecondary);
    const bool lit = newest && highlight;
    // The label starts at 52 and ends 10 short of the age text, whose width k varies from row to
    // row.
    draw_activity(c, it->label, {52, y, std::max(width - 40 - k, 0.0f), 26}, lit ? kStrong : kBody,
                  lit ? palette::kPrimary : palette::kSecondary);
    newest = false;
  }
  return y;
}

// Adds up the height of each section present; an empty one takes no room and shares its top with
// the next. Without a prompt, 8 to-dos take 6 × 24 + 44 + 18 = 206 from 64 to 270, 2 recent
// entries take 90 to 360, and the footer's 70 makes the height 430.
ClaudePanelLayout claude_panel_layout(Typesetter& text, const ClaudeSession& session, float width) {
  ClaudePanelLayout l;
  float y = 64;
  if (auto prompt = clean_prompt_for_display(text, session, width)) {
    l.has_prompt = true;
    if (auto m = (*prompt)->metrics()) l.prompt_height = m->height;
    // The prompt's box starts at 78 and is the text's height plus 24, so it ends at prompt_height
    // + 102.
    y = l.prompt_height + 102;
  }
  l.todos_top = y;
  if (!session.todos.todos.empty()) {
    const TodoWindow w = todo_window(session.todos.todos);
    y += static_cast<float>(w.shown) * 24 + 44 + (w.hidden_above + w.hidden_below > 0 ? 18.0f : 0.0f);
  }
  l.recent_top = y;
  if (!session.recent.empty()) y += static_cast<float>(session.recent.size()) * 26 + 38;
  l.agents_top = y;
  if (!session.agents.empty())
    y += static_cast<float>(std::min<size_t>(session.agents.size(), 3)) * 26 + 38 + (session.agents.size() > 3 ? 18.0f : 0.0f);
  l.footer_top = y;
  // The 70 is 18 above the button, its height of 30 and 22 below. The painter subtracts the same
  // 70 when it pins the footer to a short panel.
  l.height = y + 70;
  return l;
}

float claude_panel_height(Typesetter& text, const ClaudeSession& session, float width) {
  return claude_panel_layout(text, session, width).height;
}

std::vector<HitRegion> paint_claude_expanded(Canvas& c, const ClaudeSession& s, const ClaudePanelInputs& in) {
  using K = PanelAction::Kind;
  const float d = in.width;
  std::vector<HitRegion> regions;  // in the order made; returned reversed

  // Header
  Rgba activity_colour = palette::kGreen;
  std::string activity;
  if (s.working) {
    const ToolKind kind = s.activity ? s.tool_kind : ToolKind::Think;
    tool_kind_style(c, 43, 43, 42, kind);
    activity_colour = tool_kind_colour(kind);
    if (s.activity) {
      activity = *s.activity;
    } else {
      activity = session_activity_line(s, in.bridge_seen);
      if (const size_t dot = activity.find(" · "); dot != std::string::npos) activity.resize(dot);
    }
  } else {
    c.fill_rounded_rect({22, 22, 42, 42}, 12.6f, 12.6f, Brush::solid(palette::kGreen.with_alpha(0.2f)));
    const Point tick[] = {{-0.6f, 0}, {-0.15f, 0.45f}, {0.65f, -0.45f}};
    // This tile matches what tool_kind_style draws at size 42, but with a tick, which belongs to
    // no ToolKind. The line width is a fifth of the icon's 13.44.
    IconContext ctx = icon_context(c, {43, 43}, 13.44f, palette::kGreen);
    ctx.width = 2.688f;
    draw_icon_polyline(ctx, tick);
    activity = "Waiting for you";
  }
  const std::string right =
      s.working && s.turn_started ? elapsed_text(*s.turn_started, in.now) : std::string("idle");
  const float w = draw_trailing(c, right, d - 22, 22, 22, kStrong, palette::kSecondary);
  // The name gets what the time on the right leaves, less a gap of 8, so the two don't meet.
  draw_text_box(c, s.name, {76, 22, std::max(d - 22 - w - 8 - 76, 0.0f), 22}, kTitle, palette::kPrimary);
  if (in.bridge_trouble)  // on two lines if need be, above the prompt's box
    draw_sentence(c, bridge_trouble_sentence(*in.bridge_trouble), {76, 43, d - 98, 20}, 76, kStrong, palette::kAmber);
  else
    draw_activity(c, activity, {76, 43, d - 98, 20}, kStrong, activity_colour);
  regions.push_back({{0, 0, d, 64}, PanelAction::of(in.in_watch_window ? K::ShrinkWatch : K::CloseSessionView)});

  const ClaudePanelLayout l = claude_panel_layout(c, s, d);
  // On a short screen the footer keeps its place at the panel's bottom and
  // the sections between stop above it.
  const bool cut = in.height && *in.height < l.height;
  // A layout 430 high in a panel of 300 puts the footer at 230 and clips the sections to the 166
  // below the header. The lower limit of 64 keeps the clip's height from going negative in a very
  // short panel.
  const float footer_top = cut ? std::max(*in.height - 70, 64.0f) : l.footer_top;
  if (cut) c.push_clip({0, 64, d, footer_top - 64});
  if (l.has_prompt) {
    // The layout struct carries only the prompt's height, so the text is laid out again here for
    // drawing.
    if (auto prompt = clean_prompt_for_display(c, s, d)) {
      c.fill_rounded_rect({22, 78, d - 44, l.prompt_height + 24}, 14, 14,
                          Brush::solid(palette::kClaudeOrange.with_alpha(0.13f)));
      c.draw_text_layout({34, 90}, **prompt, palette::kPrimary);
    }
  }

  // To-dos
  if (const auto& todos = s.todos.todos; !todos.empty()) {
    const float y0 = l.todos_top;
    const size_t done = completed_count(todos);
    draw_section_label(c, "TO-DO", y0 + 18, d);
    draw_trailing(c, std::to_string(done) + " of " + std::to_string(todos.size()), d - 22, y0 + 18, 16, kSmall,
                  palette::kSecondary);
    c.fill_rounded_rect({22, y0 + 38, d - 44, 4}, 2, 2, Brush::solid(palette::kWhite.with_alpha(0.1f)));
    if (done > 0) {
      // The minimum of 4 equals the bar's height, so its rounded ends keep their shape: 1 of 200
      // across 400 would otherwise be just 2 wide.
      const float bar = std::max(static_cast<float>(done) / static_cast<float>(todos.size()) * (d - 44), 4.0f);
      c.fill_rounded_rect({22, y0 + 38, bar, 4}, 2, 2, Brush::solid(palette::kGreen));
    }
    const TodoWindow win = todo_window(todos);
    float y = y0 + 44;
    for (size_t i = win.first; i < win.first + win.shown; ++i, y += 24) paint_todo_row(c, todos[i], y, d);
    if (const std::string hidden = todo_hidden_line(win); !hidden.empty())
      draw_text_box(c, hidden, {44, y, d - 66, 18}, kSmall, palette::kDim);
  }

  // Recent activity
  if (!s.recent.empty()) {
    draw_section_label(c, "RECENT", l.recent_top + 18, d);
    paint_recent_activity(c, s.recent, s.working && s.activity.has_value(), l.recent_top + 38, d - 44, in.now);
  }

  // Subagents
  if (!s.agents.empty()) {
    const float y0 = l.agents_top;
    draw_section_label(c, "SUBAGENTS", y0 + 18, d);
    // Counts all the session's subagents, so the number can exceed the three rows drawn below.
    const auto running = std::count_if(s.agents.begin(), s.agents.end(), [](const SubAgent& a) { return !a.ended_at; });
    if (running > 0)
      draw_trailing(c, std::to_string(running) + " running", d - 22, y0 + 18, 16, kSmall, palette::kSecondary);
    float top = y0 + 38;
    for (size_t i = 0; i < std::min<size_t>(s.agents.size(), 3); ++i, top += 26) {
      const SubAgent& a = s.agents[i];
      const bool runs = !a.ended_at;
      // A running subagent shows its latest tool. A finished one, or one that has used none yet,
      // gets the general subagent icon.
      tool_kind_style(c, 32, top + 13, 20, runs && !a.recent.empty() ? a.recent.back().kind : ToolKind::Agent);
      const float ew =
          runs       ? draw_trailing(c, elapsed_text(a.started_at, in.now), d - 22, top, 26, kSmall, palette::kSecondary)
                     : draw_trailing(c, subagent_end_text(a), d - 22, top, 26, kSmall, subagent_end_colour(a));
      const float nw = c.measure_text(a.kind, kStrong);
      draw_text_box(c, a.kind, {52, top, nw + 8, 26}, kStrong, palette::kPrimary);
      draw_text_box(c, a.description, {52 + nw + 8, top, std::max(d - 44 - 40 - (nw + 8) - ew, 0.0f), 26}, kSmall,
                    palette::kSecondary);
      // A row gets a target only when it lies wholly above the footer; otherwise a click on the
      // footer could select a row that the clip hides. In the watch window the rows are not
      // clickable.
      if (!in.in_watch_window && top + 26 <= footer_top)
        regions.push_back({{0, top, d, 26}, PanelAction::with_text(K::SelectSubagent, a.id)});
    }
    if (s.agents.size() > 3)  // as under the to-dos: the rows are not all there are
      draw_text_box(c, std::to_string(s.agents.size() - 3) + " more", {52, top, d - 74, 18}, kSmall, palette::kDim);
  }

  // Must stay paired with the push under the same condition, and before the footer, which lies
  // outside the clip. A return added between the two would leave the clip on the canvas.
  if (cut) c.pop_clip();

  // Footer: the meters and the button
  const float fy = footer_top + 18;
  float x = 22;
  if (in.five_hour) x = paint_meter(c, x, fy, "5-hour", *in.five_hour, five_hour_colour(*in.five_hour));
  if (in.weekly) x = paint_meter(c, x, fy, "Weekly", *in.weekly, palette::kFocusBlue);
  if (s.context_percent)
    paint_meter(c, x, fy, "Context", *s.context_percent,
                *s.context_percent >= 80 ? palette::kAmber : palette::kFocusBlue);
  const std::string_view label = in.in_watch_window ? "Close" : "Pop out";
  const float lw = c.measure_text(label, kStrong);
  // The 46 is 30 from the button's left edge to the label and 16 after it. The width follows the
  // label, so "Close" and "Pop out" both end 22 from the panel's right edge.
  const RectF button{d - 22 - (lw + 46), fy, lw + 46, 30};
  c.fill_rounded_rect(button, 15, 15, Brush::solid(palette::kWhite.with_alpha(0.14f)));
  draw_glyph(c, in.in_watch_window ? U'\uE711' : U'\uE8A7', {button.x + 18, button.y + 15}, 11, palette::kPrimary);
  draw_text_box(c, label, {button.x + 30, button.y, lw + 8, 30}, kStrong, palette::kPrimary);
  regions.push_back({button, in.in_watch_window ? PanelAction::of(K::CloseWatch)
                                                : PanelAction::with_text(K::PopOutSession, s.id)});

  // Puts the button first, then the subagent rows, and the wide header last, the
  // specific-before-general order that paint_overview also uses.
  std::reverse(regions.begin(), regions.end());
  return regions;
}

Rgba five_hour_colour(float percent) {
  // Both limits are inclusive and the higher is tested first: 80 turns amber, 94.9 is still amber,
  // and 95 is red.
  if (percent >= 95) return palette::kRed;
  if (percent >= 80) return palette::kAmber;
  return palette::kClaudeOrange;
}

// An unknown limit is left out rather than shown as 0%. claude_overview_height and paint_overview
// both call this, and an empty result drops the meter line from each, so the height matches what
// is drawn.
std::vector<UsageMeter> build_usage_meters(const App& app) {
  std::vector<UsageMeter> meters;
  if (app.claude.five_hour.known)
    meters.push_back({"5-hour", app.claude.five_hour.percent_used, five_hour_colour(app.claude.five_hour.percent_used)});
  if (app.claude.seven_day.known) meters.push_back({"Weekly", app.claude.seven_day.percent_used, palette::kFocusBlue});
  if (const ClaudeSession* s = chosen_live_session(app); s && s->context_percent)
    meters.push_back({"Context", *s->context_percent, palette::kPrimary});
  return meters;
}

std::string_view subagent_end_text(const SubAgent& a) { return a.failed ? "failed" : "done"; }
Rgba subagent_end_colour(const SubAgent& a) { return a.failed ? palette::kRed : palette::kGreen; }

// Returns all the subagents in the session's own order, or none without a live session. Callers
// cap the list at three rows, and the overview's height and painting rely on getting the same
// list. A running one shows its time so far, an ended one its outcome.
std::vector<SubagentRow> build_subagent_rows(const App& app) {
  std::vector<SubagentRow> rows;
  const ClaudeSession* s = chosen_live_session(app);
  if (!s) return rows;
  const MonoInstant now = app.claude.mono_now();
  for (const SubAgent& a : s->agents)
    rows.push_back({a.id, a.kind, a.description,
                    a.ended_at ? std::string(subagent_end_text(a)) : elapsed_text(a.started_at, now),
                    a.ended_at ? subagent_end_colour(a) : palette::kClaudeOrange});
  return rows;
}

}  // namespace velka
