/*
 * Paints Home as a date header over a stack of rows 34 high and returns the regions that react to
 * a click. paint_home_view gets the rows from build_home_rows, hands each to the painter for its
 * kind and adds one region per row with the resulting action. paint_home_row_text shares a row's
 * width between title, detail and trailing text. Nothing is kept between paints, and the row
 * indices are used unchecked, so the App must not change between building the rows and painting
 * them.
 */
#include "panels/home_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "claude/state/claude_state.h"
#include "daytext/daytext.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "app/app_reads.h"
#include "panels/claude_panel.h"
#include "panels/home_rows.h"
#include "panels/panel_text.h"
#include "panels/school_text.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

constexpr TextStyle kTitle = text_style(13, FontFamily::SegoeUi, 2);
constexpr TextStyle kDetail = text_style(13);
constexpr TextStyle kTrailing = text_style(12);
constexpr TextStyle kDate = text_style(15, FontFamily::SegoeUi, 2);

// The centre of the icon column. The 22-wide cover art in the media row starts at 22 and so is
// centred here too.
constexpr float kIconX = 33;

// The top of a row and its middle, 17 lower. Text boxes hang from y, while icons and dots are
// centred on cy.
struct Row {
  float y, cy;
};

PanelAction open_panel(PanelKind kind, uint8_t index = 0) {
  return PanelAction::bytes(K::OpenPanel, static_cast<uint8_t>(kind), index);
}
PanelAction show_mode(IslandMode mode) { return PanelAction::bytes(K::ShowMode, static_cast<uint8_t>(mode)); }

// The tint is 30 high in a row of 34, so two tinted rows in succession keep a gap of 4 between
// them.
void row_background(Canvas& c, Row row, float W, const Rgba& colour) {
  c.fill_rounded_rect({16, row.y + 2, W - 32, 30}, 10, 10, colour);
}

std::string two_digits(uint64_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02llu", static_cast<unsigned long long>(n));
  return buf;
}

void paint_header(Canvas& c, const App& app, float W, const PanelNow& now, std::vector<HitRegion>& out) {
  draw_text_box(c, format_time("%A %-d %B", now.local), {26, 22, W - 134, 24}, kDate, palette::kPrimary);
  const PlanLimit& five = app.claude.five_hour;
  // Without the 5-hour value the header is the date alone: no rings, no label and no region, even
  // if the weekly value is known.
  if (!five.known) return;
  const float p = five.percent_used;
  // An unknown weekly value counts as 0 here, so the inner ring is drawn with no progress.
  const float pw = app.claude.seven_day.known ? app.claude.seven_day.percent_used / 100 : 0;
  // The limits are tested on the unrounded value: 94.6 is labelled "95%" but stays amber.
  const Rgba limit = p >= 95 ? palette::kRed : p >= 80 ? palette::kAmber : palette::kClaudeOrange;
  const Point centre{W - 34, 34};
  draw_progress_ring(c, centre, 11, 3, p / 100, palette::kClaudeTrack, limit);
  draw_progress_ring(c, centre, 6.5f, 3, pw, palette::kFocusTrack, palette::kFocusBlue);
  const std::string label = std::to_string(static_cast<long long>(std::round(p))) + "%";
  const float tw = c.measure_text(label, kTrailing);
  draw_text_box(c, label, {W - 52 - tw, 22, tw + 1, 24}, kTrailing, limit, TextAlign::Trailing);
  // One region covers label and rings. With W 400 and tw 30 the label starts at 318 and the region
  // runs from 310 to 384, past the outer ring's edge at 377.
  out.push_back({{W - 60 - tw, 16, tw + 44, 36}, show_mode(IslandMode::ShelfClaude)});
}

PanelAction paint_open_ask(Canvas& c, const App& app, Row row, float W, uint64_t i, const PanelNow& now) {
  const Ask& ask = app.asks[i];
  row_background(c, row, W, palette::kRed.with_alpha(0.12f));
  draw_glyph(c, 0xE99A, {kIconX, row.cy}, 14, palette::kRed);
  paint_home_row_text(c, row.y, W, ask.line, "", ask_time_left(ask.expires_at, now.unix_millis), palette::kRed, 0);
  // The action carries the ask's id rather than its position, so it still names this ask if the
  // list shifts before the click.
  return PanelAction::with_text(K::ShowAsk, ask.id);
}

PanelAction paint_agent_chat(Canvas& c, const App& app, Row row, float W, uint64_t i) {
  const Ask& ask = app.active_asks[i];
  draw_glyph(c, 0xE99A, {kIconX, row.cy}, 13, palette::kSecondary);
  const std::string& who = ask.session.empty() ? ask.agent : ask.session;
  const std::string chat = ask.chat.title.empty() ? "a chat" : ask.chat.title;
  paint_home_row_text(c, row.y, W, who + " is talking to " + chat, "", "on Teams", palette::kSecondary, 0);
  return PanelAction::of(K::OpenAsksPanel);
}

PanelAction paint_warning(Canvas& c, const App& app, Row row, float W, uint64_t i) {
  // The alert is dereferenced unchecked because unsubmitted_warnings lists only entries that have
  // one.
  const digest::AssignmentAlert& alert = *app.digests[i].alert;
  row_background(c, row, W, palette::kAmber.with_alpha(0.1f));
  paint_subject_badge(c, subject_code(alert.subject), 20, row.cy);
  paint_home_row_text(c, row.y, W, clean_assignment_title(alert.title), "", "Not turned in", palette::kAmber, 0);
  return show_mode(IslandMode::ShelfToday);
}

// With no live session the row tells of the last notice, or just says "Claude". Otherwise it shows
// one live session, and the trailing text is the number working or, for a single session, how long
// its turn has run.
PanelAction paint_claude(Canvas& c, const App& app, Row row, float W, const PanelNow& now) {
  draw_burst(c, {kIconX, row.cy}, 8, palette::kClaudeOrange);
  const auto live = list_live_sessions(app.claude.sessions);
  if (live.empty()) {
    std::string title = "Claude", detail;
    if (app.last_notice) {
      title = app.last_notice->name;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(app.last_notice->elapsed).count();
      // A negative duration is raised to 0 first, since the cast to unsigned would turn it into a
      // huge number.
      detail = "finished in " + format_working_time(static_cast<uint64_t>(std::max<int64_t>(secs, 0)));
      if (const uint32_t failed = app.last_notice->failed_subagents)
        detail += " · " + count_text(failed, "subagent failed", "subagents failed");
    }
    paint_home_row_text(c, row.y, W, title, detail, "", palette::kSecondary, 0);
    return show_mode(IslandMode::ShelfClaude);
  }
  // The first live session stands unless the selected one is among the live. A selection that has
  // ended is thereby ignored.
  const ClaudeSession* chosen = live.front();
  if (app.selected_session) {
    for (const ClaudeSession* s : live)
      if (s->id == *app.selected_session) chosen = s;
  }
  std::string trailing;
  if (live.size() >= 2) {
    trailing = std::to_string(live.size()) + " working";
  } else if (chosen->turn_started) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.mono - *chosen->turn_started).count();
    trailing = format_working_time(static_cast<uint64_t>(std::max<int64_t>(secs, 0)));
  }
  // The last flag marks the detail as an activity, so a path in it is shortened from its front and
  // the file name stays in view.
  paint_home_row_text(c, row.y, W, chosen->name, session_activity_line(*chosen, app.claude.bridge_heard), trailing,
                      palette::kSecondary, 0, false, true);
  return live.size() == 1 ? open_panel(PanelKind::Claude) : open_panel(PanelKind::Session, 0);
}

void paint_media(Canvas& c, const App& app, Row row, float W, std::vector<HitRegion>& out) {
  // Artwork with a zero side counts as none, and the glyph in the accent colour takes its place.
  if (app.artwork && app.artwork->width > 0 && app.artwork->height > 0) {
    const ImageRef image{app.artwork->pixels, app.artwork->width, app.artwork->height};
    draw_image_rounded(c, image, {22, row.y + 6, 22, 22}, 6);
  } else {
    draw_glyph(c, 0xEC4F, {kIconX, row.cy}, 13, app.accent);
  }
  // Title and artist share the span from 52 to W - 64, which ends 12 before the play button's
  // region.
  const float room = W - 116;
  float m = c.measure_text(app.media.title, kTitle);
  // A failed measurement that gives NaN has to be caught first, because std::min would pass it on.
  // The title then takes all the room.
  m = std::isnan(m) ? room : std::min(m, room);
  draw_text_box(c, app.media.title, {52, row.y, m + 1, 34}, kTitle, palette::kPrimary);
  // With W 400 the room is 284: a title 200 wide leaves 84, so the artist starts at 259 and is 77
  // wide. With 40 or less left the artist is dropped.
  if (!app.media.artist.empty() && room - m > 40)
    draw_text_box(c, app.media.artist, {52 + m + 7, row.y, room - m - 7, 34}, kDetail, palette::kSecondary);
  draw_glyph(c, app.media.playing ? 0xF8AE : 0xF5B0, {W - 34, row.cy}, 16, palette::kPrimary);
  // This goes into the list before the region of the whole row, which overlaps it, so a search
  // that takes the first match finds the button.
  out.push_back({{W - 52, row.y, 36, 34}, PanelAction::of(K::PlayPause)});
}

void paint_focus(Canvas& c, const App& app, Row row, float W, const PanelNow& now) {
  const FocusTimer& focus = *app.focus;
  // The elapsed time is cast to milliseconds so that both arguments of std::max have one type. A
  // session past its end has 0 left.
  const auto left = std::max(focus.length - std::chrono::duration_cast<std::chrono::milliseconds>(now.mono - focus.start),
                             std::chrono::milliseconds(0));
  // The length is cut to whole seconds like the time left, so a fresh session gives a full ring.
  // The minimum of 1 keeps the division below from dividing by zero.
  const double length_s = std::max(1.0, std::floor(std::chrono::duration<double>(focus.length).count()));
  const uint64_t left_s = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count());
  draw_progress_ring(c, {kIconX, row.cy}, 8, 2.5f, static_cast<float>(static_cast<double>(left_s) / length_s),
                     palette::kFocusTrack, palette::kFocusBlue);
  // Its time changes a digit or two a second: drawn a character at a time,
  // a second that comes back to digits drawn before is put together from
  // their kept pixels.
  paint_home_row_text(c, row.y, W, focus.label, "", focus_time_left_text(left_s), palette::kFocusBlue, 0, true);
}

// The first row shown from the digest says when it was last refreshed
// once a cycle could not refresh it.
std::string digest_trailing(const App& app, bool marked, std::string usual, const PanelNow& now, Rgba& colour) {
  // The colour is changed only together with the text, so the caller must set its usual colour
  // before the call and read it afterwards.
  if (!marked || !app.digest_unread) return usual;
  colour = palette::kAmber;
  return digest_unread_label(*app.digest_unread, now.local);
}

void paint_report(Canvas& c, const App& app, Row row, float W, const PanelNow& now) {
  const Report& report = *app.report;
  // Yellow stays for a report without a view and for a tone not named below.
  Rgba tone = palette::kYellow;
  if (report.view) {
    const std::string& t = report.view->tone;
    if (t == "urgent")
      tone = palette::kRed;
    else if (t == "warn" || t == "busy")
      tone = palette::kAmber;
  }
  draw_glyph(c, 0xE70B, {kIconX, row.cy}, 13, tone);
  Rgba colour = palette::kSecondary;
  const std::string trailing = digest_trailing(app, true, "Report", now, colour);
  paint_home_row_text(c, row.y, W, report.headline, "", trailing, colour, 0);
}

// Clock times compare as texts, byte by byte, a prefix before the longer
// text; a block without an end is still ahead.
bool ends_after(const PlanBlock& block, std::string_view now_hm) {
  // The comparison is strict: at "10:00" a block ending "10:00" is over and one ending "10:05" is
  // ahead. Text order matches clock order only while the hours have two digits.
  return !block.end || std::string_view(*block.end) > now_hm;
}

// Tries its sources in a fixed order: an unfinished plan block, the reason the plan could not be
// read, an open task of today, then a plain sentence. Each one that draws returns, so only one
// text lands in the row.
void paint_plan(Canvas& c, const App& app, Row row, float W, const PanelNow& now) {
  c.draw_ellipse({kIconX, row.cy}, 8, 8, palette::kPink, 1.6f);
  if (app.plan) {
    const std::string now_hm = format_time("%H:%M", now.local);
    // Looks for the first unfinished block that has not ended, and keeps the first unfinished one
    // in reserve. With open blocks ending "09:30" and "11:45", the second shows at 11:00 and the
    // first again at 12:00.
    const PlanBlock* shown = nullptr;
    const PlanBlock* first_open = nullptr;
    for (const PlanBlock& b : *app.plan) {
      if (b.done) continue;
      if (!first_open) first_open = &b;
      if (ends_after(b, now_hm)) {
        shown = &b;
        break;
      }
    }
    if (!shown) shown = first_open;
    if (shown) {
      std::string trailing = shown->start ? *shown->start : std::to_string(shown->minutes) + " min";
      // Kept from an earlier read: why it is not current, briefly (the
      // Today tab says it in full).
      if (app.plan_failure) trailing += " · not current: " + plan_failure_brief(*app.plan_failure);
      paint_home_row_text(c, row.y, W, shown->title, shown->subject_name, trailing,
                          shown->due_soon || app.plan_failure ? palette::kAmber : palette::kSecondary, 0);
      return;
    }
  }
  // Reached without a plan or with every block done. A failure is told before today's tasks get a
  // turn.
  if (app.plan_failure) {
    draw_sentence(c, plan_failure_text(*app.plan_failure), {52, row.y, W - 74, 34}, kDetail, palette::kAmber);
    return;
  }
  if (app.today) {
    const auto open = std::count_if(app.today->tasks.begin(), app.today->tasks.end(),
                                    [](const TodayTask& t) { return !t.done; });
    // A count above 0 also guarantees that the search below finds a task, so its result can be
    // dereferenced.
    if (open > 0) {
      const auto first = std::find_if(app.today->tasks.begin(), app.today->tasks.end(),
                                      [](const TodayTask& t) { return !t.done; });
      const std::string trailing = open >= 2 ? std::to_string(open) + " to do" : std::string();
      paint_home_row_text(c, row.y, W, first->text, "", trailing, palette::kSecondary, 0);
      return;
    }
  }
  draw_text_box(c, "Nothing planned today", {52, row.y, W - 74, 34}, kDetail, palette::kSecondary);
}

PanelAction paint_digest(Canvas& c, const App& app, Row row, float W, const PanelNow& now, bool marked) {
  const auto [index, entry] = find_home_report_entry(app, now);
  // build_home_rows adds this row only when there is an entry, but the pointer can be null by
  // contract and is read from here on.
  if (!entry) return PanelAction::at(K::OpenDigestEntry, index);
  const bool wechat =
      entry->alert && (entry->alert->kind == "wechat-logged-in" || entry->alert->kind == "wechat-logged-out");
  if (wechat)
    draw_glyph(c, 0xE8F2, {kIconX, row.cy}, 13, palette::kWeChatGreen);
  else
    draw_glyph(c, 0xE716, {kIconX, row.cy}, 13,
               entry->importance == "background" ? palette::kSecondary : palette::kTeamsIndigo);
  // An unreadable time leaves the age empty, and the row then has no trailing text unless the
  // refresh label replaces it.
  std::string age;
  if (auto at = parse_rfc3339(entry->at))
    age = format_age_short(static_cast<uint64_t>(std::max<int64_t>(at->unix_seconds, 0)), now.unix_seconds);
  const bool unseen = app.unseen_digest && *app.unseen_digest == entry->id;
  Rgba colour = palette::kSecondary;
  age = digest_trailing(app, marked, std::move(age), now, colour);
  // The inset of 12 makes room for the unseen dot: the trailing text ends at W - 34 and the dot
  // begins at W - 28.5.
  paint_home_row_text(c, row.y, W, entry->summary, "", age, colour, unseen ? 12.0f : 0.0f);
  if (unseen) c.fill_ellipse({W - 25, row.cy}, 3.5f, 3.5f, palette::kTeamsIndigo);
  return PanelAction::at(K::OpenDigestEntry, index);
}

}  // namespace

// Places the trailing text first at its full width, then the title, then the detail in what
// remains. When space is short the detail goes first and the title is cut next.
void paint_home_row_text(Canvas& c, float y, float W, std::string_view title, std::string_view detail,
                         std::string_view trailing, const Rgba& trailing_colour, float inset, bool trailing_ticks,
                         bool activity_detail) {
  float right = W - 22 - inset;
  if (!trailing.empty()) {
    const float tw = c.measure_text(trailing, kTrailing);
    right -= tw;
    const RectF box{right, y, tw + 1, 34};
    if (trailing_ticks) draw_text_by_character(c, trailing, box, kTrailing, trailing_colour, TextAlign::Trailing);
    else draw_text_box(c, trailing, box, kTrailing, trailing_colour, TextAlign::Trailing);
  }
  // The title starts at 52 and stops at least 12 before the trailing text. With W 400, no inset
  // and a trailing text 50 wide, avail is 264. A title 120 wide then puts the detail at 179 with a
  // width of 137, ending at 316, and the trailing text starts at 328.
  const float avail = right - 12 - 52;
  float m = c.measure_text(title, kTitle);
  m = std::isnan(m) ? avail : std::min(m, avail);
  draw_text_box(c, title, {52, y, m + 1, 34}, kTitle, palette::kPrimary);
  if (detail.empty() || avail - m <= 40) return;
  const RectF box{52 + m + 7, y, avail - m - 7, 34};
  if (activity_detail)
    draw_activity(c, detail, box, kDetail, palette::kSecondary);
  else
    draw_text_box(c, detail, box, kDetail, palette::kSecondary);
}

// An unreadable expiry gives an empty text, which paint_home_row_text treats as no trailing text
// at all.
std::string ask_time_left(std::string_view expires_at, int64_t now_unix_millis) {
  const std::optional<Rfc3339> at = parse_rfc3339(expires_at);
  if (!at) return {};
  const int64_t at_ms = at->unix_seconds * 1000 + at->nanos / 1'000'000;
  const int64_t s = (at_ms - now_unix_millis) / 1000;
  // The division drops the fraction, so 999 ms left already reads "lapsing", as does a time gone
  // by. This also keeps negative values from the unsigned cast below.
  if (s < 1) return "lapsing";
  // Minutes are not split into hours: 125 s reads "2:05 left" and 3700 s reads "61:40 left".
  return std::to_string(s / 60) + ":" + two_digits(static_cast<uint64_t>(s % 60)) + " left";
}

std::string focus_time_left_text(uint64_t r) {
  // The minutes are padded only when an hour precedes them: 3725 gives "1:02:05", while 125 gives
  // "2:05".
  if (r >= 3600) return std::to_string(r / 3600) + ":" + two_digits((r / 60) % 60) + ":" + two_digits(r % 60);
  return std::to_string(r / 60) + ":" + two_digits(r % 60);
}

std::vector<HitRegion> paint_home_view(Canvas& c, const App& app, float W, const PanelNow& now) {
  std::vector<HitRegion> out;
  paint_header(c, app, W, now, out);
  const std::vector<HomeRow> rows = build_home_rows(app, now);
  // Only one row may carry the label about the last refresh. The report row takes it when present,
  // otherwise the digest row does.
  const bool report_row = std::ranges::any_of(rows, [](const HomeRow& r) { return r.kind == HomeRow::Report; });
  for (size_t i = 0; i < rows.size(); ++i) {
    // The rows start at 54, below the header. The third one, i being 2, has its top at 122 and its
    // centre at 139.
    const float y = 54 + 34 * static_cast<float>(i);
    const Row row{y, y + 17};
    // Each kind in HomeRow replaces this value. The kind is a plain integer, so the compiler will
    // not point out a missing case: a new kind without one would leave an empty row that
    // dismisses.
    PanelAction action = PanelAction::of(K::Dismiss);
    switch (rows[i].kind) {
      case HomeRow::OpenAsk: action = paint_open_ask(c, app, row, W, rows[i].index, now); break;
      case HomeRow::AgentChat: action = paint_agent_chat(c, app, row, W, rows[i].index); break;
      case HomeRow::Warning: action = paint_warning(c, app, row, W, rows[i].index); break;
      case HomeRow::Claude: action = paint_claude(c, app, row, W, now); break;
      case HomeRow::Media:
        paint_media(c, app, row, W, out);
        action = open_panel(PanelKind::Media);
        break;
      case HomeRow::Focus:
        paint_focus(c, app, row, W, now);
        action = open_panel(PanelKind::Focus);
        break;
      case HomeRow::Report:
        paint_report(c, app, row, W, now);
        action = PanelAction::of(K::OpenReport);
        break;
      case HomeRow::Materials:
        draw_glyph(c, 0xE721, {kIconX, row.cy}, 12, palette::kTeamsIndigo);
        paint_home_row_text(c, row.y, W, "Review: " + materials_search_subject(app), "",
                            "reading… " + std::to_string(materials_search_seconds(app, now.mono)) + " s",
                            palette::kTeamsIndigo, 0);
        action = PanelAction::of(K::OpenMaterials);
        break;
      case HomeRow::Plan:
        paint_plan(c, app, row, W, now);
        action = show_mode(IslandMode::ShelfToday);
        break;
      case HomeRow::Digest: action = paint_digest(c, app, row, W, now, !report_row); break;
    }
    out.push_back({{16, y, W - 32, 34}, std::move(action)});
  }
  return out;
}

}  // namespace velka
