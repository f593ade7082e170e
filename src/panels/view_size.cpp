/*
 * Works out how much room each island view needs and where a few small parts sit inside it.
 * island_view_size is the way in: own_view_size switches on the view's kind to a fixed size or to
 * a helper that counts rows or measures text, and the band of a notice, if there is one, is then
 * added to the height. The helpers read the App and change nothing, so a size follows from the
 * state at the moment of the call. The slot, animation and caption functions at the end stand
 * apart from that path.
 */
#include "panels/view_size.h"

#include <algorithm>
#include <cmath>

#include "claude/state/claude_state.h"
#include "app/clipboard_history.h"
#include "app/app_reads.h"
#include "panels/chat_panel.h"
#include "app/notices.h"
#include "panels/claude_panel.h"
#include "panels/home_rows.h"
#include "panels/panel_text.h"
#include "panels/school_items.h"
#include "panels/school_rows.h"
#include "panels/school_text.h"
#include "panels/views.h"
#include "panels/today_rows.h"

namespace velka {

namespace {

using Kind = IslandView::Kind;

// The height used when the thing a view is meant to show (a digest, an ask, an urgent item) can't
// be found, so the island still has a size.
constexpr float kNoticeFallback = 84;

ClaudeSelection claude_selection(const App& app) {
  return ClaudeSelection{app.selected_session, app.selected_subagent, app.session_view};
}

// The index is checked at each call, so an index past the end, or an empty list, gives null. The
// pointer goes into app.digests and holds only while that vector is unchanged.
const Digest* shown_digest(const App& app) {
  return app.shown_digest_index < app.digests.size() ? &app.digests[app.shown_digest_index] : nullptr;
}

ViewSize alert_size(Typesetter& text, const App& app) {
  const Digest* entry = shown_digest(app);
  if (!entry) return {380, kNoticeFallback, 44};
  if (entry->alert && entry->alert->kind == "not-turned-in") return {380, 134, 44};
  // The view draws its quiet and important layouts by the entry's importance;
  // the island is sized by the same test so the pill always fits its layout.
  if (entry->importance == "background") {
    // The 40 is added before the clamp, so the limits apply to the pill and not to its text: text
    // 200.4 wide gives 240, and anything under 140 gives 180.
    const float w = std::round(std::min(340.0f, std::max(180.0f, text.measure_text(entry->summary, text_style(12)) + 40)));
    return {w, 28, 14};
  }
  if (entry->importance == "important") {
    // Stands for text of no height when the layout or its metrics fail; the floor of 84 below then
    // decides.
    float t_plus = 60;
    if (auto layout = text.make_text_layout(entry->summary, text_style(13, FontFamily::SegoeUi, 1), TextAlign::Leading,
                                            290, 100000, true)) {
      if (auto m = (*layout)->metrics()) t_plus = m->height + 60;
    }
    // Text up to 24 high stays at 84; text 40 high gives 100.
    return {380, std::max(84.0f, t_plus), 44};
  }
  return {360, 56, 28};
}

float ask_height(Typesetter& text, const App& app, const PanelNow& now) {
  const Ask* ask = find_shown_ask(app);
  if (!ask) return kNoticeFallback;
  // Used only when no layout can be made. With a layout the base is 60 plus the height of the
  // text, which is laid out in a box 290 by 60.
  float base = 78;
  if (auto layout = text.make_text_layout(ask->line, text_style(13, FontFamily::SegoeUi, 1), TextAlign::Leading, 290, 60,
                                          true)) {
    base = 60;
    if (auto m = (*layout)->metrics()) base = m->height + 60;
  }
  if (session_prompt_quoted(*ask)) base += 20;
  if (wechat_logged_out_recently(app, ask->chat.id, now.unix_seconds)) base += 22;
  return base + 58;
}

ViewSize report_size(Typesetter& text, const App& app, float cap, const PanelNow& now) {
  if (!app.report) return {480, 44, 44};
  const Report& r = *app.report;
  const float w = report_is_structured(r) ? 480.0f : 520.0f;
  float e = 104;
  // Stats take 50 and a subhead 20 more, so a view with both gives 50 + 102 + 22 = 174. One with
  // neither gives 82 + 22 = 104, the same as a report without a view.
  if (r.view) e = (r.view->stats.empty() ? 0.0f : 50.0f) + (r.view->subhead ? 102.0f : 82.0f) + 22;
  e += report_unread_room(app);
  // The body is measured at the width chosen above, so w must be settled first. The cap applies to
  // header, unread line and body together.
  return {w, std::min(report_view_height(text, r, w, app.open_sections, now) + e + 22, cap), 44};
}

float claude_height(Typesetter& text, const App& app, float width, float cap) {
  const ClaudeSelection sel = claude_selection(app);
  // The subagent is looked up before the session, so it wins when both are found. Three recent
  // entries give 26 * 3 + 126 = 204.
  if (const SubAgent* agent = find_selected_subagent(app.claude, sel))
    return agent->recent.empty() ? 114.0f : 26.0f * static_cast<float>(agent->recent.size()) + 126;
  if (const ClaudeSession* s = find_selected_live_session(app.claude, sel))
    return std::min(claude_panel_height(text, *s, width), cap);
  return claude_overview_height(app);
}

float shelf_body_height(Typesetter& text, const App& app, ShelfTab tab, const PanelNow& now) {
  switch (tab) {
    case ShelfTab::Claude:
      // Sessions past the second add no height, so the tab ranges from 355 to 399.
      return 355 + 22 * static_cast<float>(std::min<size_t>(app.claude.sessions.size(), 2));
    case ShelfTab::Today:
      return build_today_rows(app, now).height + kTodayBarRoom;
    case ShelfTab::Clipboard: {
      const size_t m = filter_clipboard_history(app).size();
      // Rows are 40 apart, less 4 after the last one. One entry gives 36, the same as an empty
      // history, and six or more give 236.
      return m == 0 ? 36.0f : 40.0f * static_cast<float>(std::min<size_t>(m, 6)) - 4;
    }
    case ShelfTab::Settings:
      return centre_settings_tab_height(text, app);
  }
  return 36;
}

// The controls and their hint, the request's progress, or the card with its
// buttons over the song list.
float mood_view_height(const App& app, float cap) {
  const auto& state = app.mood.value;
  // The playlist is asked for first; the other states are told apart only when there is none. Its
  // height grows by 48 a song, and its limit is 208 below the cap, unlike the states below.
  if (const Playlist* p = app.mood.ready_playlist())
    return std::min(48.0f * static_cast<float>(p->songs.size()) + 283.09802f + 38, cap - 208);
  if (std::holds_alternative<MoodState::Thinking>(state)) return std::min(276.0f, cap);
  if (std::holds_alternative<MoodState::Idle>(state)) return std::min(282.0f, cap);
  return std::min(256.0f, cap);
}

}  // namespace

float panel_cap(const App& app) { return app.work_height - 20; }

ViewSize sliver_size(const Dock& dock, size_t dots) {
  // No dots count as one, so the bar is never shorter than 124; three dots give 180. On the left
  // and right edges this length becomes the height.
  const float L = static_cast<float>(std::max<size_t>(dots, 1)) * 28 + 96;
  switch (dock.kind) {
    case Dock::Kind::Left:
    case Dock::Kind::Right:
      return {8, L, 4};
    case Dock::Kind::Corner:
      return {46, 46, 23};
    case Dock::Kind::Float:
      return {L, 12, 6};
    case Dock::Kind::Top:
    case Dock::Kind::Bottom:
      break;
  }
  return {L, 8, 4};
}

std::optional<ViewNotice> view_notice(const App& app, const IslandView& view) {
  // Tested before the config problem, so a failed open on the Settings tab hides that notice. The
  // failure shows only in the view it is recorded for.
  if (app.open_failure && app.open_failure->view == view && view.kind != Kind::Sliver)
    return ViewNotice{app.open_failure->sentence, false, std::nullopt};
  if (!app.config_problem.empty() && view.kind == Kind::Shelf && view.tab == ShelfTab::Settings) {
    // The log's words, ended as a sentence is where the user reads it.
    ViewNotice notice{config_unreadable_sentence(app.config_problem) + ".", true, std::nullopt};
    // The range is found by searching the finished sentence, so the wording around the problem may
    // change freely. The added full stop lies outside the range and survives shortening. If the
    // problem's text isn't found, the notice has no part to shorten.
    if (const size_t at = notice.sentence.find(app.config_problem); at != std::string::npos)
      notice.shortenable = {at, at + app.config_problem.size()};
    return notice;
  }
  return std::nullopt;
}

NoticeLayout layout_view_notice(Typesetter& text, const ViewNotice& notice, float W) {
  // Above, the band ends where the view's own top margin (its title at 22)
  // leaves kGap between the lines and the title.
  constexpr float kViewTop = 22, kGap = 12;
  NoticeLayout out;
  out.line = {22, notice.above ? 14.0f : 2.0f, W - 44, 18};
  // Lines may reach 62 in a band above and 46 in one below, which leaves 48 and 44 for text after
  // the first line's top at 14 or 2.
  const float lowest = notice.above ? kViewNoticeRoom : kViewNoticeRoom - 16;
  const TextStyle style = text_style(12);
  out.shown = breakable_at_separators(notice.sentence);
  out.fit = fit_sentence(text, out.shown, out.line, lowest, style);
  if (notice.shortenable && !out.fit.fits) {
    const auto [from, to] = *notice.shortenable;
    // The byte range belongs to notice.sentence, so the pieces are cut from that and not from
    // out.shown, which has already been through breakable_at_separators.
    const std::string head = notice.sentence.substr(0, from), tail = notice.sentence.substr(to);
    std::string part = notice.sentence.substr(from, to - from);
    auto with = [&](std::string_view p) { return breakable_at_separators(head + std::string(p) + "\u2026" + tail); };
    while (!part.empty()) {
      const size_t space = part.find_last_of(' ');
      part.resize(space == std::string::npos ? 0 : space);
      while (!part.empty() && (part.back() == ' ' || part.back() == ',')) part.pop_back();
      if (fit_sentence(text, with(part), out.line, lowest, style).fits) break;
    }
    out.shown = with(part);
    out.fit = fit_sentence(text, out.shown, out.line, lowest, style);
  }
  if (!notice.above) {
    out.bottom = lowest;
    out.room = kViewNoticeRoom;
  } else {
    // One line's height is the least; only a wrapped fit is measured, and a failed layout keeps
    // the single line.
    float height = out.line.h;
    if (out.fit.wrap)
      if (auto layout = text.make_text_layout(out.shown, out.fit.style, TextAlign::Leading, out.line.w,
                                              lowest - out.line.y, true))
        if (const auto m = (*layout)->metrics()) height = std::max(height, m->height);
    out.bottom = out.line.y + height;
    // The view starts at room and its title 22 further down. A single line ends at 14 + 18 = 32,
    // so room is 32 + 12 - 22 = 22 and the title lands at 44, a gap of 12 under the line.
    out.room = out.bottom + kGap - kViewTop;
  }
  return out;
}

namespace {

ViewSize own_view_size(Typesetter& text, const App& app, const IslandView& view, const PanelNow& now) {
  const float cap = panel_cap(app);
  switch (view.kind) {
    case Kind::Sliver:
      return sliver_size(sliver_dock(app), status_dot_colours(app).size());
    case Kind::Home:
      // Counts the rows build_home_rows gives for this moment: four rows make 34 * 4 + 70 = 206.
      return {380, 34 * static_cast<float>(build_home_rows(app, now).size()) + 70, 44};
    case Kind::Alert:
      return alert_size(text, app);
    case Kind::Ask:
      return {380, ask_height(text, app, now), 44};
    case Kind::Urgent: {
      const Alert* alert = find_shown_urgent_item(app);
      return {440, std::min(alert ? layout_urgent_item(text, *alert).height : kNoticeFallback, cap), 44};
    }
    case Kind::Digest: {
      const auto layout = layout_digest_view(text, app, now);
      return {440, std::min(layout ? layout->height : kNoticeFallback, cap), 44};
    }
    case Kind::ChatReady:
    case Kind::ReportReady:
    case Kind::MaterialsReady:
      return {360, 56, 28};
    case Kind::Report:
      return report_size(text, app, cap, now);
    case Kind::Materials:
      // Idle is tested first, so a review section is only built for a job in another state. A job
      // without a section gets the last size.
      if (std::holds_alternative<MaterialsJob::Idle>(app.materials.state)) return {480, std::min(200.0f, cap), 44};
      if (auto section = materials_review_section(text, app, 480, now))
        return {480, std::min(digest_section_height(*section) + 140, cap), 44};
      return {480, std::min(184.0f, cap), 44};
    case Kind::Mood:
      return {540, mood_view_height(app, cap), 44};
    case Kind::ClaudeExpanded: {
      const bool live = !app.selected_subagent && find_selected_live_session(app.claude, claude_selection(app));
      // The width is chosen before the height because a session's panel is measured at it.
      const float width = live ? 400.0f : 380.0f;
      return {width, claude_height(text, app, width, cap), 44};
    }
    case Kind::MediaExpanded:
      return {380, app.lyrics ? 196.0f : 146.0f, 44};
    case Kind::FocusExpanded:
      return {360, 136, 44};
    case Kind::Shelf:
      // 80 is added to the body of whichever tab is open: two clipboard entries give 76 + 80 =
      // 156.
      return {540, shelf_body_height(text, app, view.tab, now) + 80, 44};
    case Kind::SettingsItem:
      if (view.target.kind == SettingsTarget::Kind::Tuning) return {620, std::min(598.0f, cap), 44};
      return {420, 326, 44};
    case Kind::Chat:
      return {kChatPanelWidth, chat_panel_height(text, app), 32};
  }
  return {380, kNoticeFallback, 44};
}

}  // namespace

ViewSize island_view_size(Typesetter& text, const App& app, const IslandView& view, const PanelNow& now) {
  ViewSize size = own_view_size(text, app, view, now);
  // Laid out at the view's own width, so a notice makes the view taller and never wider.
  if (const auto notice = view_notice(app, view)) size.height += layout_view_notice(text, *notice, size.width).room;
  return size;
}

SlotRect layout_slot_rect(size_t n, size_t i, float W, float H) {
  // A tall bar is solved as a wide one and the result has its axes swapped back. The test is
  // strict, so the swapped call can't swap again.
  if (W < H) {
    const SlotRect r = layout_slot_rect(n, i, H, W);
    return {r.y, r.x, r.h, r.w};
  }
  const float k = static_cast<float>(std::max<size_t>(n, 1));
  // The ends take 2 each and the gaps 4 each. Three slots in 180 by 8 are (180 - 4 - 8) / 3 = 56
  // wide, at 2, 62 and 122, and the last ends at 178.
  const float s = (W - 4 - 4 * (k - 1)) / k;
  return {2 + static_cast<float>(i) * (s + 4), 2, s, H - 4};
}

std::optional<SlotRect> sliver_last_dot_rect(const App& app, const RectF& sliver) {
  if (!app.media.has_session || !app.media.playing || sliver_dock(app).kind == Dock::Kind::Corner) return std::nullopt;
  const size_t n = status_dot_colours(app).size();
  // n - 1 would wrap round for an n of 0, so slot 0 is asked for then.
  SlotRect r = layout_slot_rect(n, n == 0 ? 0 : n - 1, sliver.w, sliver.h);
  r.x += sliver.x;
  r.y += sliver.y;
  return r;
}

bool view_is_animating(const App& app, const IslandView& view) {
  switch (view.kind) {
    case Kind::Ask:
    case Kind::ClaudeExpanded:
    case Kind::FocusExpanded:
      return true;
    case Kind::Home:
      return app.focus || !app.asks.empty() || materials_searching(app);
    case Kind::Materials:
      return materials_searching(app);
    case Kind::Mood:
      return std::holds_alternative<MoodState::Thinking>(app.mood.value);
    case Kind::MediaExpanded:
      return app.media.has_session && app.media.playing && app.media.timeline.has_value();
    case Kind::Shelf:
      return view.tab == ShelfTab::Today && materials_searching(app);
    // A kind not named above is not repainted on ticks, so a new view that moves needs its own
    // case.
    default:
      return false;
  }
}

// Positions and font sizes in the table are for a card 408 wide and are scaled by the real width
// alone; the card's height plays no part. At 204 wide, design 1 starts 14 in from the left with
// 6.25 text.
std::optional<CaptionSlot> card_caption_slot(uint8_t card_style, const RectF& card) {
  struct Design {
    float dx, dy, w, h, size;
    FontFamily family;
    bool italic;
    Rgba colour;
  };
  std::optional<Design> d;
  switch (card_style) {
    case 0: d = Design{273, 141, 109, 18, 10.5f, FontFamily::Georgia, true, {0.169f, 0.149f, 0.125f, 1}}; break;
    case 1: d = Design{28, 34, 228, 14, 12.5f, FontFamily::InkFree, false, {0.133f, 0.224f, 0.541f, 0.88f}}; break;
    case 2: {
      // The ticket's caption ends at a whole pixel of the card's own x.
      const float w = std::round(281.52f + card.x) - card.x - 47;
      // With card.x at 10 the width is 292 - 10 - 47 = 235, so on a card 408 wide the right edge
      // falls at 10 + 34 + 235 = 279.
      d = Design{34, 51, w, 15, 11.5f, FontFamily::Georgia, true, {1, 1, 1, 0.86f}};
      break;
    }
    case 3: d = Design{22, 104, 260, 15, 11, FontFamily::Georgia, true, {0.290f, 0.267f, 0.239f, 1}}; break;
    case 6: d = Design{18, 46, 372, 15, 11.5f, FontFamily::Georgia, true, {0.953f, 0.914f, 0.847f, 0.95f}}; break;
    case 7: d = Design{25, 131, 182, 14, 11.5f, FontFamily::Bahnschrift, false, {0.937f, 0.894f, 0.796f, 0.92f}}; break;
    case 10:
      d = Design{280, 98, 108, 11, 10, FontFamily::CascadiaMono, false, {0.486f, 0.969f, 0.871f, 0.82f}};
      break;
    default: return std::nullopt;
  }
  const float s = card.w / 408;
  return CaptionSlot{{card.x + s * d->dx, card.y + s * d->dy, s * d->w, s * d->h},
                     d->colour,
                     text_style(s * d->size, d->family, 0, d->italic)};
}

}  // namespace velka
