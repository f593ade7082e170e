/*
 * Paints the Mood view in one of two forms. While a playlist is ready, its card, the buttons under
 * it and the scrolled song rows take the whole panel; otherwise the request controls are painted
 * first and a block below them shows a hint, progress or a failure, by the state. Painting only
 * reads the App: a press comes back as a PanelAction in a click target, built from the same
 * coordinates as the shape it covers. The song rows get their positions from mood_song_list, which
 * also settles the scroll and which rows are drawn at all.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/utf.h"
#include "cards/draw_card.h"
#include "chat/model_error.h"
#include "gfx/brush.h"
#include "gfx/text.h"
#include "mood/request.h"
#include "mood/road.h"
#include "panels/mood_card.h"
#include "panels/mood_controls.h"
#include "panels/mood_view.h"
#include "panels/panel_text.h"
#include "panels/view_size.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kDarkFill{0.172549f, 0.172549f, 0.180392f, 1};
constexpr Rgba kLightText{0.960784f, 0.960784f, 0.968627f, 1};
constexpr Rgba kGreyText{0.596078f, 0.596078f, 0.615686f, 1};
constexpr Rgba kDimText{0.388235f, 0.388235f, 0.4f, 1};
constexpr Rgba kPurple{0.749020f, 0.352941f, 0.949020f, 1};
constexpr Rgba kOrange{1.0f, 0.623529f, 0.039216f, 1};
constexpr Rgba kGreen{0.188235f, 0.819608f, 0.345098f, 1};
constexpr Rgba kHeartRed{1.0f, 0.215686f, 0.372549f, 1};

// Wrapped text from the top of a box w x h at origin, colour glyphs kept.
void draw_wrapped(Canvas& c, std::string_view text, Point origin, float w, float h, float size, const Rgba& colour) {
  // When no layout can be made, nothing is drawn and the rest of the view goes on.
  if (auto layout = c.make_text_layout(text, text_style(size), TextAlign::Leading, w, h, true))
    c.draw_text_layout(origin, **layout, colour);
}

// The failure whole on the lines of its box, smaller if it must. A
// service's or the system's own words quoted at its end (from `quote` on)
// that would run past the box even so give up their end to "…" instead, at
// the failure's own size; the program's sentence before them never does.
void paint_failure(Canvas& c, std::string_view message, std::optional<size_t> quote, const RectF& box,
                   TextStyle style) {
  std::string shown(message);
  SentenceFit fit = fit_sentence(c, shown, box, box.y + box.h, style);
  // Without a quote there is nothing that may be cut, so the message is drawn with whatever fit it
  // got.
  if (quote && !fit.fits) {
    const std::string_view own = message.substr(0, *quote), said = message.substr(*quote);
    // The cut counts code points of the quoted part alone, so the program's own sentence goes back
    // in front of it whole on every try.
    auto with = [&](size_t points) { return std::string(own) + cut_code_points(said, points); };
    // Counted in code points, not bytes, because cut_code_points measures its limit in them.
    size_t over = 0;  // the whole, which does not fit
    for (size_t pos = 0; pos < said.size(); ++over) next_code_point(said, pos);
    size_t fits = 1;  // "…" alone
    // A binary search for the longest quote that fits: `over` is a length that does not, `fits`
    // the best so far, and the loop ends when they are neighbours. With 10 code points the first
    // try is 1 + 9 / 2 = 5; if that fits, the next is 5 + 5 / 2 = 7. The starting 1 is taken
    // without a try.
    while (over - fits > 1) {
      const size_t mid = fits + (over - fits) / 2;
      (fit_sentence(c, with(mid), box, box.y + box.h, style, style.size()).fits ? fits : over) = mid;
    }
    shown = with(fits);
    // A fit belongs to the text it was measured for, so the shortened text is measured again
    // before it is drawn.
    fit = fit_sentence(c, shown, box, box.y + box.h, style);
  }
  draw_fitted_sentence(c, shown, box, box.y + box.h, fit, kOrange);
}

// Centred on the header line beside it, which starts at 190 and is 20 high.
void purple_dot(Canvas& c) { c.fill_ellipse({28, 200}, 4, 4, kPurple); }

// Draws below the controls and adds no click targets.
void paint_waiting_state(Canvas& c, const App& app, float W) {
  const auto& state = app.mood.value;
  if (std::holds_alternative<MoodState::Idle>(state)) {
    draw_wrapped(c,
                 "Try \u201ccan't sleep, want something soft\u201d, \u201cpre-workout, get me hyped\u201d, "
                 "\u201clate-night drive\u201d.",
                 {22, 190}, W - 44, 36, 12, kGreyText);
    draw_text_box(c, mood_context_line(app), {22, 232, W - 44, 18}, text_style(12), kDimText);
  } else if (auto* thinking = std::get_if<MoodState::Thinking>(&state)) {
    purple_dot(c);
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(app.host->now() - thinking->started).count();
    // Whole seconds, rounded down, so 2.9 s reads as 2; a start later than the host's clock would
    // count below zero and is shown as 0.
    const std::string s = std::to_string(std::max<int64_t>(secs, 0));
    std::string header, body;
    // A missing brief and an empty one differ: none means the request is still being read, while
    // an empty one means the songs are being chosen but there is no text to show, so a fixed
    // sentence stands in.
    if (!thinking->brief) {
      header = "Reading your request and likes\u2026 " + s + " s";
      body = mood_context_line(app);
    } else {
      header = "Choosing songs for \u201c" + mood_request_label(thinking->request) + "\u201d\u2026 " + s + " s";
      body = thinking->brief->empty() ? "The model reads the mood and picks real songs to fit it." : *thinking->brief;
    }
    draw_text_box(c, header, {40, 190, W - 62, 20}, text_style(13), kLightText);
    draw_wrapped(c, cut_code_points(body, kMoodBodyChars), {40, 212}, W - 62, 36, 12, kGreyText);
  } else if (auto* searching = std::get_if<MoodState::Searching>(&state)) {
    purple_dot(c);
    draw_text_box(c,
                  "Finding them on QQ Music\u2026 " + std::to_string(searching->found) + " of " +
                      std::to_string(searching->wanted),
                  {40, 190, W - 62, 20}, text_style(13), kLightText);
    const float span = W - 62;
    // The track goes first and the found part over it. Both are 4 high with a radius of 2, so the
    // bar's least width of 4 still shows as a round dot.
    c.fill_rounded_rect({40, 218, span, 4}, 2, 2, kDarkFill);
    c.fill_rounded_rect({40, 218, mood_search_bar_width(span, searching->found, searching->wanted), 4}, 2, 2,
                        kPurple);
  } else if (auto* failed = std::get_if<MoodState::Failed>(&state)) {
    paint_failure(c, failed->message, model_error_quote_start(failed->message), {22, 190, W - 44, 40}, text_style(13));
  }
}

// Finds the remembered list that the playlist on screen came from. The pointer leads into
// app.mood_memory.lists, so it must not be kept past a change to that vector. Null when there is
// no id or no list has it; the caller then draws the verdict and the hearts without click targets.
const Record* shown_record(const App& app) {
  const auto id = app.mood_playback.playlist_history_id;
  if (!id) return nullptr;
  for (const Record& r : app.mood_memory.lists)
    if (r.id == *id) return &r;
  return nullptr;
}

// Works from top to bottom: card, caption, buttons, verdict halves, song rows. Each position
// follows from the one before, so a new height near the top moves all that is below it. Targets
// are added in drawing order: play, new songs, copy, the two verdict halves, then heart and play
// for each row.
std::vector<HitRegion> paint_ready(Canvas& c, const App& app, const Playlist& playlist, float W, float H) {
  std::vector<HitRegion> hits;
  // The card keeps its 408 by 184 shape in the width left by margins of 16. A view 440 wide gives
  // 408 by 184 and a scale of 1; one 236 wide gives 204 by 92 and a scale of 0.5.
  const float cw = W - 32, ch = cw * 184 / 408;
  const CardData data = build_card_data(playlist, app.mood_playback, app.media);
  {
    SavedTransform saved(c);
    const float s = cw / 408;
    // The scale is combined with the transform already in force, not put in its place: under a
    // notice band paint_island_panel has moved the whole view down, and the card must keep that
    // shift. Scaling about (16, 16) leaves the card's top-left corner where it is.
    c.set_transform(Matrix::scale(s, s, {16, 16}) * saved.saved());
    draw_card(c, playlist.card, {16, 16, 408, 184}, data);
  }
  // The caption is placed on the card's final size and drawn outside the scaled block, so its slot
  // is in panel units. A vibe too wide for it is left out, not cut.
  if (auto slot = card_caption_slot(static_cast<uint8_t>(playlist.card), {16, 16, cw, ch})) {
    if (mood_caption_fits(c, *slot, playlist.vibe))
      draw_text_box(c, playlist.vibe, slot->rect, slot->style, slot->colour);
  }

  const Rgba first = data.palette[0];
  // The card starts at 16 and a gap of 12 follows it; at a width of 440 the buttons stand at 184 +
  // 28 = 212.
  const float y = ch + 16 + 12;
  const RectF play = paint_icon_pill_button(c, 22, y, 0xF5B0, "Play", first.with_alpha(0.95f), palette::kBlack);
  // A pill is as wide as its label needs, so each button starts 8 after the rectangle the one
  // before it returned.
  const RectF fresh =
      paint_icon_pill_button(c, play.x + play.w + 8, y, 0xE72C, "New songs", kDarkFill, kLightText);
  const float copy_x = fresh.x + fresh.w + 8;
  c.fill_rounded_rect({copy_x, y, 32, 32}, 16, 16, kDarkFill);
  draw_glyph(c, 0xE8C8, {copy_x + 16, y + 16}, 12, kLightText);
  hits.push_back({play, PanelAction::at(K::PlaySong, 0)});
  hits.push_back({fresh, PanelAction::of(K::NewSongs)});
  hits.push_back({{copy_x, y, 32, 32}, PanelAction::of(K::CopyPlaylist)});

  const Record* record = shown_record(app);
  const float x0 = W - 94;
  c.fill_rounded_rect({x0, y, 72, 32}, 16, 16, kDarkFill);
  c.draw_line({x0 + 36, y + 8}, {x0 + 36, y + 24}, palette::kWhite.with_alpha(0.12f), 1, &round_stroke());
  struct Half {
    char32_t glyph;
    Rgba colour;
    bool value;
  };
  const Half halves[2] = {{0xE8E0, kOrange, false}, {0xE8E1, kGreen, true}};
  for (int i = 0; i < 2; ++i) {
    const float xi = x0 + 36 * static_cast<float>(i);
    // Without a record neither half lights up, and both are drawn in grey with nothing to click.
    const bool on = record && record->verdict == halves[i].value;
    if (on) c.fill_rounded_rect({xi + 2, y + 2, 32, 28}, 14, 14, halves[i].colour.with_alpha(0.28f));
    draw_glyph(c, halves[i].glyph, {xi + 18, y + 16}, 13, on ? halves[i].colour : kGreyText);
    if (record) hits.push_back({{xi, y, 36, 32}, PanelAction::bytes(K::SetPlaylistVerdict, halves[i].value)});
  }

  // The buttons are 32 high and a gap of 10 follows.
  const float t = y + 42;
  const MoodSongList list = mood_song_list(playlist.songs.size(), t, H, app.mood_scroll);
  // Empty when none of these songs is the one in the media session; comparing an empty optional
  // with a row number is false, so no row is then marked as playing.
  const std::optional<size_t> m = media_playlist_song(playlist, app.media);
  const auto* failed = std::get_if<QqStatus::Failed>(&app.mood_playback.qq_status.value);
  // Rows scrolled partly out of the list are cut here instead of running over the buttons or the
  // bottom margin of 8. The clip starts 2 above the list, where the gap between rows has its
  // middle, and must be popped before returning.
  c.push_clip({0, t - 2, W, H - 8 - (t - 2)});
  for (size_t i = list.first; i < list.end; ++i) {
    const PlaylistSong& song = playlist.songs[i];
    const float yi = list.row_top(i);
    const bool playing = m == i;
    if (playing) {
      c.fill_rounded_rect({14, yi, W - 28, 44}, 14, 14, first.with_alpha(0.13f));
      c.fill_rounded_rect({28, yi + 21, 3, 7}, 1.5f, 1.5f, first);
      c.fill_rounded_rect({32.5f, yi + 16, 3, 12}, 1.5f, 1.5f, first);
      c.fill_rounded_rect({37, yi + 19, 3, 9}, 1.5f, 1.5f, first);
    } else {
      // The line belongs to the top of a row, in the middle of the gap of 4 above it. The first
      // row has none, and neither do the playing row and the one after it, so no line borders the
      // highlight.
      if (i != 0 && !(m && i == *m + 1))
        c.draw_line({52, yi - 2}, {W - 22, yi - 2}, palette::kWhite.with_alpha(0.06f), 1, &round_stroke());
      draw_text_box(c, std::to_string(i + 1), {22, yi, 22, 44}, text_style(13), kDimText, TextAlign::Trailing);
    }
    const TextStyle title_style = text_style(13, FontFamily::SegoeUi, 1);
    // The title takes at most 65% of the text width and the singer gets the rest: at a width of
    // 440 that is 195 of 300, which leaves the singer at least 105.
    const float wt = std::min(c.measure_text(song.name, title_style), 0.65f * (W - 140));
    draw_text_box(c, song.name, {54, yi + 4, wt + 1, 20}, title_style, playing ? first : kLightText);
    draw_text_box(c, "  " + song.singer, {54 + wt, yi + 4, std::max(W - 140 - wt, 0.0f), 20}, text_style(13),
                  kGreyText);
    // A song that did not play says why in its own row, where it was pressed.
    const RectF reason{54, yi + 23, W - 140, 17};
    if (failed && failed->song == i)
      paint_failure(c, failed->text, qq_failure_quote_start(failed->text), reason, text_style(12));
    else
      draw_text_box(c, song.reason, reason, text_style(12), kDimText);
    // The record's songs are matched by position; a row past their end counts as not liked.
    const bool liked = record && i < record->songs.size() && record->songs[i].liked;
    draw_glyph(c, liked ? 0xEB52 : 0xEB51, {W - 70, yi + 22}, 12, liked ? kHeartRed : kDimText);
    Rgba glyph_colour = kLightText;
    if (playing) {
      c.fill_rounded_rect({W - 50, yi + 8, 28, 28}, 14, 14, first.with_alpha(0.95f));
      glyph_colour = palette::kBlack;
    } else {
      c.draw_ellipse({W - 36, yi + 22}, 13, 13, palette::kWhite.with_alpha(0.14f), 1);
    }
    draw_glyph(c, 0xF5B0, {W - 35.5f, yi + 22}, 10, glyph_colour);
    // A row whose top has gone above the clip is still drawn in part but gets no targets, so its
    // hidden buttons cannot take clicks meant for the pills above. Liking also needs a record to
    // write to, while playing does not.
    if (yi >= t - 2) {
      if (record) hits.push_back({{W - 84, yi + 8, 28, 28}, PanelAction::at(K::ToggleSongLiked, i)});
      hits.push_back({{W - 50, yi + 8, 28, 28}, PanelAction::at(K::PlaySong, i)});
    }
  }
  c.pop_clip();
  return hits;
}

}  // namespace

// A wanted count of 0 is taken as 1 to avoid dividing by zero. On a span of 378, 5 of 20 gives
// 94.5 and 0 of 20 gives the least width, 4.
float mood_search_bar_width(float span, uint64_t found, uint64_t wanted) {
  return std::max(span * static_cast<float>(found) / static_cast<float>(std::max<uint64_t>(wanted, 1)), 4.0f);
}

bool mood_caption_fits(Typesetter& text, const CaptionSlot& slot, std::string_view vibe) {
  return slot.rect.w >= text.measure_text(vibe, slot.style);
}

MoodSongList mood_song_list(size_t n, float t, float H, float offset) {
  MoodSongList list;
  list.top = t;
  // Rows are 48 apart. With 20 rows, t = 254 and H = 600 this is 960 - 324 = 636, and the last row
  // then ends at 578, which is 22 above the bottom. A list shorter than its room gives 0 and does
  // not scroll.
  const float most = std::max(static_cast<float>(n) * 48 - (H - t - 22), 0.0f);
  list.scroll = std::min(offset, most);
  list.first = n;
  // A row shows if any part of its 48 lies between the clip's top and H. In the example above, at
  // full scroll, row 12 ends at 242, short of 252, so the range is [13, 20).
  for (size_t i = 0; i < n; ++i) {
    const float yi = list.row_top(i);
    if (yi < H && yi + 48 > t - 2) {
      list.first = std::min(list.first, i);
      list.end = i + 1;
    }
  }
  // When no row shows, first is still n and end still 0; making them equal gives an empty range.
  if (list.first > list.end) list.first = list.end;
  return list;
}

// A ready playlist hides the request controls altogether, and with them their targets and caret.
Painted paint_mood_view(Canvas& c, const App& app, float W, float H) {
  if (const Playlist* playlist = app.mood.ready_playlist()) return {paint_ready(c, app, *playlist, W, H), {}};
  Painted controls = paint_mood_controls(c, app, W);
  paint_waiting_state(c, app, W);
  return controls;
}

}  // namespace velka
