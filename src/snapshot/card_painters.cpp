/*
 * Paints playlist covers and cards from fixed sample data, so the same state gives the same
 * picture. The cover sheet walks through the designs in a grid, while the card snapshot splits its
 * state into a style and a card state, builds a fixture and draws the card over its cover. Both
 * place covers through paint_cover_at, and titles matter beyond their text because seeds and
 * phases are hashed from them.
 */
#include "snapshot/card_painters.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/fnv.h"
#include "cards/card_helpers.h"
#include "cards/cover.h"
#include "cards/draw_card.h"
#include "gfx/text.h"
#include "mood/records.h"

namespace velka {

namespace {

// The last palette is empty on purpose of coverage: the sheet cycles through all five, so every
// fifth design is drawn without colours of its own. card_fixture picks from the first four by
// index.
const std::vector<std::vector<Rgba>> kPalettes = {
    {rgb8(255, 94, 87), rgb8(255, 189, 46), rgb8(90, 200, 250)},
    {rgb8(94, 92, 230), rgb8(191, 90, 242), rgb8(255, 55, 95)},
    {rgb8(48, 209, 88), rgb8(100, 210, 255), rgb8(255, 214, 10)},
    {rgb8(240, 230, 210), rgb8(172, 142, 104), rgb8(90, 70, 60)},
    {},
};

// paint_cover_layer gets a size but no position, so the origin is moved to the rectangle's corner.
// The shift is combined with the transform already set, which saved puts back at the end of the
// scope.
void paint_cover_at(Canvas& canvas, const RectF& rect, const CoverSpec& spec) {
  SavedTransform saved(canvas);
  canvas.set_transform(Matrix::translation(rect.x, rect.y) * saved.saved());
  paint_cover_layer(spec, canvas);
}

struct CardFixture {
  CardData data;
  CoverDesign design = CoverDesign::Aurora;
};

// Fills in a complete idle card first, then lets the state override parts of it. An unknown or
// empty state, and "idle", keep the base: twelve songs, none playing.
CardFixture card_fixture(std::string_view state) {
  CardFixture f;
  CardData& d = f.data;
  d.title = "Rainy Sunday Focus";
  d.request_label = "rainy sunday, slow coffee and a book";
  d.vibe = "soft rain on the window, warm lamps";
  const char* names[][2] = {
      {"Holocene", "Bon Iver"},         {"Motion Sickness", "Phoebe Bridgers"}, {"Re: Stacks", "Bon Iver"},
      {"Pink + White", "Frank Ocean"},  {"Bloodbuzz Ohio", "The National"},    {"Night Owl", "Galimatias"},
      {"Sunset Lover", "Petit Biscuit"}, {"Ivy", "Frank Ocean"},                 {"Cherry Wine", "Hozier"},
      {"Retrograde", "James Blake"},    {"Breathe Me", "Sia"},                  {"Youth", "Daughter"}};
  for (auto& n : names) d.songs.push_back({n[0], n[1], ""});
  d.made_at = {1741303800, 3600};  // 6 March 2025 23:30 UTC: 7 March at +01:00
  d.palette = card_palette(kPalettes[0]);
  d.energy.reset();
  // The index counts from 0 but the text from 1, so play(11, true) reads "12 of 12". The song
  // count is read at the call, so a state must change d.songs before it calls play.
  auto play = [&](uint64_t i, bool playing) {
    d.playing_index = i;
    d.is_playing = playing;
    d.status = "Playing in QQ Music · " + std::to_string(i + 1) + " of " + std::to_string(d.songs.size());
    d.status_colour = kCardPlayingColour;
  };
  d.status = std::to_string(d.songs.size()) + " songs · ▶ one to play from there";
  d.status_colour = kCardNoSongColour;
  if (state == "starting") {
    d.playing_index = 0;
    d.status = "Starting song 1 of 12…";
    d.status_colour = kCardStartingColour;
  } else if (state == "playing") {
    play(0, true);
  } else if (state == "paused") {
    play(2, false);
  } else if (state == "last") {
    play(11, true);
  } else if (state == "failed") {
    play(4, true);
    // These lines must follow play, which sets a playing status and colour of its own. Song 5
    // stays marked as the current one.
    d.status = "Open QQ Music first; the playlist plays in it.";
    d.status_colour = kCardFailedColour;
    d.failed = true;
  } else if (state == "cjk") {
    d.title = "雨の日曜日にコーヒーと静かな本を";
    d.request_label = "下雨的周末，想安静地看书";
    d.songs = {{"夜に駆ける", "YOASOBI", ""}, {"晴天", "周杰伦", ""}, {"稻香", "周杰伦", ""},
               {"Lemon", "米津玄師", ""},     {"小幸运", "田馥甄", ""}};
    d.palette = card_palette(kPalettes[1]);
    f.design = CoverDesign::Moon;
    play(1, true);
  } else if (state == "one") {
    d.songs.resize(1);
    d.title = "One";
    play(0, true);
  } else if (state == "many") {
    d.title = "A Very Long Playlist Title That Keeps Going Past The Sleeve Edge Of The Record";
    d.request_label = "everything I liked in the whole of last year, the loud songs and the quiet ones too";
    // The list's size ends the loop, while i only numbers the titles: 12 songs plus "Extra song 1"
    // to "Extra song 19" make 31. play(19, true) then lands on "Extra song 8".
    for (int i = 0; d.songs.size() < 31; ++i) d.songs.push_back({"Extra song " + std::to_string(i + 1), "Various", ""});
    d.palette = card_palette(kPalettes[3]);
    f.design = CoverDesign::Halftone;
    play(19, true);
  } else if (state == "forty") {
    for (int i = 0; d.songs.size() < 40; ++i) d.songs.push_back({"Encore " + std::to_string(i + 1), "Guest " + std::to_string(i % 9), ""});
    play(39, true);
  } else if (state == "hundred") {
    // Numbering starts at 13 so that a title matches its place in the list: index 77 is "Track
    // 78", shown as 78 of 120.
    for (int i = 0; d.songs.size() < 120; ++i)
      d.songs.push_back({"Track " + std::to_string(i + 13), "Guest " + std::to_string(i % 17), ""});
    play(77, true);
  } else if (state == "empty") {
    d.songs.clear();
    d.status = "0 songs · ▶ one to play from there";
  } else if (state == "energy") {
    d.energy = 3;
    d.palette = card_palette(kPalettes[2]);
    f.design = CoverDesign::Synthwave;
    play(6, true);
  }
  // Hashed last, because several states replace the title, and the seed has to belong to the final
  // one.
  d.seed = fnv1a32(d.title);
  return f;
}

}  // namespace

void paint_cover_sheet(Canvas& canvas, float width, float height, std::string_view state) {
  canvas.fill_rect({0, 0, width, height}, rgb8(20, 20, 22));
  const int columns = 4;
  // Covers keep the card's 408 by 184 shape at any sheet width. A width of 1712 gives cells of 424
  // and covers of exactly 408 by 184.
  const float cell_w = (width - 16) / columns, cover_w = cell_w - 16, cover_h = cover_w * 184 / 408;
  for (int d = 0; d < kCoverDesignCount; ++d) {
    const float x = 16 + static_cast<float>(d % columns) * cell_w;
    const float y = 12 + static_cast<float>(d / columns) * (cover_h + 26);
    // The state becomes part of the title, so changing it changes the hash and with it the phase
    // printed in the label.
    const std::string title = std::string(kCoverDesignNames[static_cast<size_t>(d)]) + " " + std::string(state);
    const auto& palette = kPalettes[static_cast<size_t>(d) % kPalettes.size()];
    paint_cover_at(canvas, {x, y, cover_w, cover_h}, {cover_w, cover_h, title, palette, static_cast<CoverDesign>(d)});
    char label[64];
    std::snprintf(label, sizeof label, "%d %s · phase %.2f", d, std::string(kCoverDesignNames[static_cast<size_t>(d)]).c_str(),
                  static_cast<double>(cover_phase(fnv1a32(title))));
    draw_text_box(canvas, label, {x, y + cover_h + 3, cover_w, 16}, text_style(10), rgb8(152, 152, 157));
  }
}

void paint_card_snapshot(Canvas& canvas, float width, float height, std::string_view state) {
  canvas.fill_rect({0, 0, width, height}, rgb8(18, 18, 20));
  // "vinyl:playing" splits at the first colon. Without a colon the whole text is the style, and
  // the empty card state gives the idle card.
  std::string_view style_text = state, card_state;
  if (size_t colon = state.find(':'); colon != std::string_view::npos) {
    style_text = state.substr(0, colon);
    card_state = state.substr(colon + 1);
  }
  int style = 0;
  // A style matches by name or by decimal index; text that matches neither leaves style 0.
  for (int s = 0; s < kCardStyleCount; ++s)
    if (style_text == kCardStyleNames[static_cast<size_t>(s)] || style_text == std::to_string(s)) style = s;
  const CardFixture f = card_fixture(card_state);
  // The panel puts the cover layer in the card's place and the card over it.
  const RectF card{16, 16, 408, 184};
  paint_cover_at(canvas, card, {card.w, card.h, f.data.title, f.data.palette, f.design});
  draw_card(canvas, static_cast<CardStyle>(style), card, f.data);
}

}  // namespace velka
