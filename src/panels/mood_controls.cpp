/*
 * Paints the mood panel's controls and builds the line of context that tells what past playlists
 * have taught. Painting and hit regions share the same rectangles, and chip positions come from
 * one layout function, so what is drawn and what reacts stay aligned. The chosen chips are worked
 * out from the app state on each paint. The context line draws on the mood memory instead: the
 * routine, the playlists with a verdict or liked songs, and the artists hearted at similar
 * moments.
 */
#include "panels/mood_controls.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/mood_calls.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "mood/likes.h"
#include "mood/request.h"
#include "mood/routine.h"
#include "panels/widgets.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

constexpr TextStyle kTitleStyle = text_style(15, FontFamily::SegoeUi, 2);
constexpr TextStyle kBodyStyle = text_style(13);
constexpr TextStyle kSmallStyle = text_style(12);
constexpr TextStyle kLabelStyle = text_style(13, FontFamily::SegoeUi, 1);

// `action` is called at once for each chip with its index, and the result is stored in the hit
// region; the callback itself is not kept.
void paint_chip_row(Canvas& c, std::string_view label, std::span<const std::string_view> options, float y,
                    std::optional<size_t> chosen, std::vector<HitRegion>& hits,
                    const std::function<PanelAction(size_t)>& action) {
  draw_text_box(c, label, {22, y, 52, 26}, kSmallStyle, palette::kDim);
  const MoodChipRow row = layout_mood_chip_row(c, options, y);
  for (size_t i = 0; i < options.size(); ++i) {
    // An empty `chosen` equals no index, so then no chip is lit.
    draw_text_box(c, options[i], row.chips[i], kSmallStyle, chosen == i ? palette::kPrimary : palette::kSecondary,
                  TextAlign::Centre);
    hits.push_back({row.chips[i], action(i)});
  }
}

// "Monday mornings", from the packed moment.
std::string moment_plural(When when) {
  return std::string(mood_weekday_name(when.day)) + " " + std::string(mood_day_part_name(when.hour)) + "s";
}

// Names up to three artists, heaviest first, from liked songs whose moment resembles `now`. The
// weights of one artist's songs add up, so two songs at 0.4 outrank another artist's single song
// at 0.7. The result is empty when nothing qualifies.
std::string hearted_artists(const Memory& memory, uint32_t now) {
  std::vector<std::pair<std::string, float>> artists;  // first-seen order
  for (const LikedSong& liked : liked_songs_by_time(memory, now)) {
    // Likes from moments less similar than 0.65 are skipped entirely rather than counted for less.
    if (when_similarity(memory, liked.when.packed(), now) < 0.65f) continue;
    const std::string_view artist = ucd::trim_white_space(liked.song->artist);
    if (artist.empty()) continue;
    // Just the part before the first slash counts, so "A / B" is added to "A"; without a slash the
    // whole name is taken.
    const std::string name(ucd::trim_white_space(artist.substr(0, artist.find('/'))));
    auto it = std::find_if(artists.begin(), artists.end(), [&](const auto& a) { return a.first == name; });
    if (it == artists.end())
      artists.emplace_back(name, liked.weight);
    else
      it->second += liked.weight;
  }
  // The stable sort leaves artists of equal weight in first-seen order, so the text does not vary
  // between paints.
  std::stable_sort(artists.begin(), artists.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out;
  for (size_t i = 0; i < artists.size() && i < 3; ++i) out += (i ? ", " : "") + artists[i].first;
  return out;
}

std::optional<std::string> routine_note(const RoutineDays& days, uint32_t now) {
  const RoutineSpot spot = routine_spot_at(days, now);
  switch (spot.kind) {
    case RoutineSpot::Kind::InSlot: return "Work block till " + mood_clock_text(spot.end);
    case RoutineSpot::Kind::StartsSoon: return "Work at " + mood_clock_text(spot.start);
    case RoutineSpot::Kind::JustEnded: return "Work done";
    case RoutineSpot::Kind::Free: break;
  }
  // Free time is worth a note only against a known routine; with an empty one there is no note.
  if (routine_is_empty(days)) return std::nullopt;
  return "Free time";
}

}  // namespace

// Lays the chips side by side from x 76, each 18 wider than its text, with a track reaching 2
// units beyond them on all sides. Texts 20 and 30 wide give chips of 38 and 48 and a track of 90,
// from 74 to 164.
MoodChipRow layout_mood_chip_row(Typesetter& text, std::span<const std::string_view> options, float y) {
  MoodChipRow row;
  float x = 76;
  for (std::string_view option : options) {
    const float w = text.measure_text(option, kSmallStyle) + 18;
    row.chips.push_back({x, y + 2, w, 22});
    x += w;
  }
  row.track = {74, y, x - 76 + 4, 26};
  return row;
}

// Needs an exact match: a count that is not among the offered ones lights no chip.
std::optional<size_t> chosen_songs_chip(const App& app) {
  for (size_t i = 0; i < kMoodSongCounts.size(); ++i)
    if (kMoodSongCounts[i] == app.mood_songs) return i;
  return std::nullopt;
}

// Chip 0 stands for no energy set, and levels 1 to 5 are their own chip index. This must stay the
// reverse of the `SetEnergy` action built in `paint_mood_controls`.
std::optional<size_t> chosen_energy_chip(const App& app) {
  if (!app.mood_energy_set) return 0;
  if (app.mood_energy >= 1 && app.mood_energy <= 5) return app.mood_energy;
  return std::nullopt;
}

// The ready playlist's first colour, if it has one, else a fixed purple; the emptiness check
// guards the index.
Rgba mood_accent(const App& app) {
  const Playlist* p = app.mood.ready_playlist();
  if (p && !p->palette.empty()) return p->palette[0];
  return rgb8(191, 90, 242);
}

Painted paint_mood_controls(Canvas& c, const App& app, float w) {
  std::vector<HitRegion> hits;
  const Rgba accent = mood_accent(app);
  const bool typing = app.input_mode == InputMode::MoodText;

  paint_disc_icon(c, 32, 33, 10.5f, accent);
  draw_text_box(c, "Mood", {50, 22, 120, 22}, kTitleStyle, palette::kPrimary);

  // The toggle is sized from its label and set from the right, ending 16 before the panel's edge.
  const float B = c.measure_text("Routine", kSmallStyle) + 64;
  const float C = w - 16 - B;
  const bool routine = app.config.mood_routine;
  draw_glyph(c, 0xE823, {C + 14, 33}, 10, routine ? palette::kPrimary : palette::kDim);
  draw_text_box(c, "Routine", {C + 26, 21, B - 60, 24}, kSmallStyle, routine ? palette::kPrimary : palette::kSecondary);
  hits.push_back({{C, 21, B, 24}, PanelAction::of(K::ToggleRoutine)});

  const RectF field{16, 62, w - 32, 44};
  c.fill_rounded_rect(field, 22, 22, palette::kCardFill);
  c.draw_rounded_rect(field, 22, 22, typing ? accent.with_alpha(0.75f) : palette::kWhite.with_alpha(0.08f), 1);
  draw_glyph(c, 0xEC4F, {36, 84}, 12, typing ? accent : palette::kSecondary);

  const float surprise_w = c.measure_text("Surprise me", kSmallStyle) + 38;
  const float now_w = c.measure_text("For now", kSmallStyle) + 38;
  // The buttons are placed from right to left, since their widths depend on the text. The field's
  // text gets what is left, ending 8 before "For now".
  const RectF surprise{w - 22 - surprise_w, 68, surprise_w, 32};
  const RectF for_now{surprise.x - 6 - now_w, 68, now_w, 32};
  for (const RectF* b : {&for_now, &surprise}) c.fill_rounded_rect(*b, 16, 16, palette::kDarkFill);
  draw_glyph(c, 0xE823, {for_now.x + 14, 84}, 11, palette::kPrimary);
  draw_burst(c, {surprise.x + 14, 84}, 5.5f, accent);
  draw_text_box(c, "For now", {for_now.x + 25, 68, now_w - 28, 32}, kSmallStyle, palette::kPrimary);
  draw_text_box(c, "Surprise me", {surprise.x + 25, 68, surprise_w - 28, 32}, kSmallStyle, palette::kPrimary);
  // Both buttons lie inside the field, so their regions overlap its own. They are pushed ahead of
  // it, which matters to a lookup that takes the first match.
  hits.push_back({for_now, PanelAction::of(K::ForNow)});
  hits.push_back({surprise, PanelAction::of(K::SurpriseMe)});

  const RectF text_box{54, 62, for_now.x - 62, 44};
  TextCaret caret;
  if (typing)
    caret = paint_text_field(c, app, text_box, "How do you feel?");
  else if (const std::string_view kept = failed_mood_text(app.mood); !kept.empty())
    draw_text_box(c, kept, text_box, kBodyStyle, palette::kPrimary);  // to ask again
  else
    draw_text_box(c, "How do you feel?", text_box, kBodyStyle, palette::kDim);
  hits.push_back({field, PanelAction::of(K::TypeMood)});

  paint_chip_row(c, "Songs", kMoodSongOptions, kMoodSongsRowY, chosen_songs_chip(app), hits,
                 [](size_t i) { return PanelAction::at(K::SetSongCount, kMoodSongCounts[i]); });
  paint_chip_row(c, "Energy", kMoodEnergyOptions, kMoodEnergyRowY, chosen_energy_chip(app), hits, [](size_t i) {
    // The first byte says whether an energy is set and the second gives the level: chip 0 sends 0
    // and 0, chip 3 sends 1 and 3.
    return PanelAction::bytes(K::SetEnergy, i == 0 ? 0 : 1, static_cast<uint8_t>(i));
  });
  return {std::move(hits), caret};
}

std::string mood_context_line(const App& app) {
  const Memory& memory = app.mood_memory;
  const uint32_t now = mood_now_when(app);
  const When when = When::unpack(now);
  size_t learned = 0;
  // A playlist counts once, whether it has a verdict, a liked song or several.
  for (const Record& r : memory.lists)
    if (r.verdict || std::any_of(r.songs.begin(), r.songs.end(), [](const Heard& h) { return h.liked; })) ++learned;
  const RoutineSpot spot = routine_spot_at(memory.routine, now);
  const std::string moment = spot.kind == RoutineSpot::Kind::InSlot ? "While working" : moment_plural(when);
  const std::string artists = hearted_artists(memory, now);
  std::string line;
  if (learned == 0) {
    line = "\U0001F44D a playlist or \u2665 a song you like: the next ones learn from that, nothing else.";
  } else {
    line = "Learned from " + std::to_string(learned) + " playlist" + (learned == 1 ? "" : "s") + " \u00b7 ";
    // Without artists the line names the weekday and part of day even during a work block; "While
    // working" is used just with artists.
    line += artists.empty() ? "nothing yet for " + moment_plural(when) : moment + " you've hearted " + artists;
  }
  // The routine's note goes in front of either form of the line, and is left out when there is
  // none.
  if (auto note = routine_note(memory.routine, now)) return *note + " \u00b7 " + line;
  return line;
}

// Paints a pill 32 high and returns its rectangle, so the caller can place the next one and
// register the hit, which is not done here. Without a label it is a 32 by 32 circle with the glyph
// in the middle; a label 40 wide makes it 88.
RectF paint_icon_pill_button(Canvas& c, float x, float y, char32_t glyph, std::string_view label,
                             const Rgba& background, const Rgba& foreground) {
  const float label_w = label.empty() ? 0 : c.measure_text(label, kLabelStyle);
  const RectF r{x, y, label.empty() ? 32 : label_w + 48, 32};
  c.fill_rounded_rect(r, 16, 16, background);
  if (label.empty()) {
    draw_glyph(c, glyph, {x + 16, y + 16}, 12, foreground);
  } else {
    draw_glyph(c, glyph, {x + 21, y + 16}, 12, foreground);
    draw_text_box(c, label, {x + 33, y, label_w + 2, 32}, kLabelStyle, foreground);
  }
  return r;
}

}  // namespace velka
