/*
 * Checks the radio card, on which the playlist becomes a dial with one station per song. The first
 * tests call the functions that place the stations, tune the needle, fit labels, caption and
 * title, and turn energy and seed into knob positions, words and a finish. Text widths come from
 * the recording canvas's fixed metrics, so the expected cuts can be worked out by hand. The later
 * tests paint whole cards and find the parts by their exact colour, stroke width or position, so a
 * change to one of those constants in the drawing code has to be repeated here.
 */
#include "cards/radio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fnv.h"
#include "cards/card_helpers.h"
#include "card_fixture.h"
#include "cards/draw_card.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

using Kind = DrawOp::Kind;
const RectF kCardAtOrigin{0, 0, 408, 184};
constexpr Rgba kCream = rgb8(239, 228, 203);

// The card is placed at the origin unless a test says otherwise, so the expected coordinates can
// be read as the card's own.
RecordingCanvas paint(const CardData& d, const RectF& rect = kCardAtOrigin) {
  return paint_card(CardStyle::Radio, d, rect);
}

// The needle: the red line 1.6 wide from y 33.5 down.
const DrawOp* needle(const RecordingCanvas& c) {
  // Width, top and colour are needed together to tell the needle from the other lines. The result
  // points into the recording, which must therefore outlive it, and is null when no line matches.
  for (const DrawOp* op : c.ops_of(Kind::DrawLine))
    if (op->stroke_width == 1.6f && op->p0.y == 33.5f && op->brush.colour == rgb8(255, 59, 43)) return op;
  return nullptr;
}

const DrawOp* ellipse_of_colour(const RecordingCanvas& c, const Rgba& colour) {
  // Gradient ellipses are passed over before colours are compared, so a glow can't be taken for a
  // lamp.
  for (const DrawOp* op : c.ops_of(Kind::FillEllipse))
    if (op->brush.kind == Brush::Kind::Solid && op->brush.colour == colour) return op;
  return nullptr;
}

TEST(RadioStations, OneChannelPerSongRisingAcrossTheBand) {
  // The band is cut into equal slots from 88.3 on, 19.4 wide in all, and each station strays from
  // the middle of its slot by at most a quarter of the slot plus 0.05 for rounding to a channel.
  // One song has a slot of 19.4 and strays up to 4.85. Ten have slots of 1.94, so neighbours stay
  // at least 1.94 - 2 x 0.535 = 0.87 apart and the order can't flip.
  for (uint32_t seed : {0u, 7u, fnv1a32("Rainy Sunday Focus")}) {
    const auto one = radio_stations(seed, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GE(one[0], 98.0f - 4.85f - 0.05f);
    EXPECT_LE(one[0], 98.0f + 4.85f + 0.05f);
    const auto ten = radio_stations(seed, 10);
    ASSERT_EQ(ten.size(), 10u);
    for (size_t i = 0; i < ten.size(); ++i) {
      EXPECT_NEAR(ten[i] * 10, std::round(ten[i] * 10), 1e-3) << "on a 0.1 MHz channel";
      EXPECT_NEAR(ten[i], 88.3f + 1.94f * (static_cast<float>(i) + 0.5f), 1.94f / 4 + 0.05f);
      if (i) {
        EXPECT_GT(ten[i], ten[i - 1]);
      }
    }
    // The same seed and count must give the same stations, or the needle and the labels would move
    // between paints.
    EXPECT_EQ(ten, radio_stations(seed, 10));
  }
  EXPECT_TRUE(radio_stations(1, 0).empty());
  const auto many = radio_stations(99, 40);
  EXPECT_GE(many.front(), 88.0f);
  EXPECT_LE(many.back(), 108.0f);
}

TEST(RadioTuning, PlayingOnlyBelowTheSongCountAndLitOnlyWhilePlaying) {
  // Two separate facts: playing needs an index below the number of songs, and lit needs that and
  // the playing flag. A paused song therefore keeps its place on the dial but leaves the lights
  // off.
  struct Case {
    size_t songs;
    std::optional<uint64_t> index;
    bool is_playing;
    std::optional<size_t> playing;
    bool lit;
  } cases[] = {
      {5, std::nullopt, true, std::nullopt, false},
      {5, 2, false, 2, false},  // paused or starting
      {5, 2, true, 2, true},
      {5, 5, true, std::nullopt, false},  // an index past the end is no song
      {0, 0, true, std::nullopt, false},
  };
  for (const Case& k : cases) {
    const RadioTuning t = radio_tuning(test_playlist(k.songs, k.index, k.is_playing));
    EXPECT_EQ(t.playing, k.playing) << k.songs << " " << k.index.value_or(99);
    EXPECT_EQ(t.lit, k.lit) << k.songs << " " << k.index.value_or(99);
    EXPECT_EQ(t.stations.size(), k.songs);
  }
  CardData d = test_playlist(1);
  // A pure blue at half alpha makes the mixing visible. The tint goes 45 percent from the dial's
  // red towards the palette colour, so red falls from 1 to 0.55. The light goes a quarter of the
  // way from the palette colour to opaque white, alpha included: 0.5 becomes 0.625.
  d.palette[0] = {0, 0, 1, 0.5f};
  const RadioTuning t = radio_tuning(d);
  EXPECT_FLOAT_EQ(t.tint.r, 1 - 0.45f);
  EXPECT_FLOAT_EQ(t.tint.b, 71.0f / 255 + (1 - 71.0f / 255) * 0.45f);
  EXPECT_FLOAT_EQ(t.light.a, 0.625f);
  EXPECT_FLOAT_EQ(t.light.r, 0.25f);
}

// Fixed metrics: Bahnschrift 9.5 is 4.75 a character, 5.35 with 0.6 spacing.
TEST(RadioFitLabel, LongestCutThatFits) {
  RecordingCanvas c;
  const TextStyle style = text_style(9.5f, FontFamily::Bahnschrift, 2);
  // For the first case four letters and the ellipsis take 5 x 5.35 = 26.75, and one letter more
  // would take 32.1, over the 30 allowed. The second case shows that a text exactly as wide as the
  // room isn't cut.
  struct Case {
    std::string_view text;
    float max;
    std::string_view fitted;
  } cases[] = {
      {"abcdefgh", 30, "abcd…"},
      {"abcde", 26.75f, "abcde"},  // exactly its width
      {"abcdef", 1, "…"},         // nothing fits: the ellipsis alone
      {"x", 0, "x"},              // one character stays whatever the room
      {"", 0, ""},
      {"夜に駆ける", 30, "夜に…"},  // wide characters count their own width
  };
  for (const Case& k : cases) EXPECT_EQ(fit_radio_label(c, k.text, style, 0.6f, k.max), k.fitted) << k.text;
}

// Ink Free 9.5 is 4.75 a character: fourteen to a sticker line of 66.5.
TEST(RadioCaption, WholeThenWordsThenCharactersTwoAtATime) {
  RecordingCanvas c;
  // A caption that fits one line gets the 18-high sticker, a longer one the 24-high. The long word
  // has 38 letters and loses two at a time. With 28 left and the ellipsis it needs 29 places, one
  // more than two lines of fourteen have; with 26 left it needs 27 and fits.
  struct Case {
    std::string_view caption;
    float sticker;
    std::optional<std::string_view> shown;
  } cases[] = {
      {"rainy sunday", 18, "rainy sunday"},
      {"fourteen chars", 18, "fourteen chars"},
      {"rainy sunday, slow coffee and a book", 24, "rainy sunday, slow coffee…"},
      // The cut would end on "&": that word goes with it.
      {"breakfast sandwiches & everything", 24, "breakfast sandwiches…"},
      // One long word: 37, 35 … 29 characters take three lines; 27 fit.
      {"supercalifragilisticexpialidociousness", 24, "supercalifragilisticexpial…"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(radio_sticker_height(c, k.caption), k.sticker) << k.caption;
    const auto fit = fit_radio_caption(c, k.caption, k.sticker);
    ASSERT_EQ(fit.has_value(), k.shown.has_value()) << k.caption;
    if (!fit) continue;
    EXPECT_EQ(fit->text, *k.shown);
    // The layout handed back is measured again, so that the text, the line count and the height
    // are known to belong together.
    const auto m = fit->layout->metrics();
    ASSERT_TRUE(m);
    EXPECT_LE(m->line_count, 2u);
    EXPECT_EQ(fit->height, 10.5f * static_cast<float>(m->line_count));  // the uniform line pitch
  }
  // One character over fourteen makes 71.25, wider than the line, and the sticker grows. At the
  // other end, a line needs 10.5, so a height of 9 can't hold one.
  EXPECT_EQ(radio_sticker_height(c, "fifteen chars!!"), 24);
  // A sticker too low for even one line shows nothing.
  EXPECT_FALSE(fit_radio_caption(c, "rain", 9).has_value());
}

// Bahnschrift 600 at 22 is 11 a character; the title box is 182 wide.
TEST(RadioTitle, OneLineLadderThenTwoBalancedLinesThenCut) {
  RecordingCanvas c;
  using Form = RadioTitleFit::Form;
  // Eighteen characters take 198 at size 22 but 180 at 20, so the second title steps down to fit
  // 182. The smallest size, 16.5, is 8.25 a character: 21 characters take 173.25, and 30 take
  // 247.5 and must wrap. The last title has no space to wrap at, so it keeps 21 letters and the
  // ellipsis, 22 x 8.25 = 181.5.
  struct Case {
    std::string_view title;
    Form form;
    float size;
    std::string_view text;
    float wrap;
  } cases[] = {
      {"Dusk", Form::OneLine, 22, "Dusk", 0},
      {"Rainy Sunday Focus", Form::OneLine, 20, "Rainy Sunday Focus", 0},
      {"Twenty-one characters", Form::OneLine, 16.5f, "Twenty-one characters", 0},
      // 247.5 wide at 16.5: wrapped at 0.56 of that, two lines of about equal length.
      {"Alpha beta gamma delta epsilon", Form::TwoLines, 16.5f, "Alpha beta gamma delta epsilon", 138.6f},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefgh", Form::Cut, 16.5f,
       "abcdefghijklmnopqrstu…", 0},
  };
  for (const Case& k : cases) {
    const RadioTitleFit fit = fit_radio_title(c, k.title, 182);
    EXPECT_EQ(fit.form, k.form) << k.title;
    EXPECT_EQ(fit.size, k.size) << k.title;
    EXPECT_EQ(fit.text, k.text) << k.title;
    // The wrap width has a meaning only for two lines, so it isn't compared for the other forms.
    if (k.form == Form::TwoLines) {
      EXPECT_NEAR(fit.wrap_width, k.wrap, 1e-3) << k.title;
    }
  }
}

TEST(RadioDial, LabelsKeepClearOfEachOtherAndThePlayingOneGoesFirst) {
  RecordingCanvas c;
  CardData d = test_playlist(2);
  d.songs[0].name = "Ninechars";  // 9 x 4.5 = 40.5 wide
  d.songs[1].name = "Ninechart";
  RadioTuning t = radio_tuning(d);
  // The stations are set by hand, so the distances don't depend on the seed. Two centred labels of
  // 40.5 would need at least that much between them, and only the first is kept.
  t.stations = {95.0f, 96.9f};  // about 29 units apart
  auto labels = radio_station_labels(c, 408, d, t);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "NINECHARS");
  EXPECT_NEAR(labels[0].x, radio_dial_x(408, 95) - 20.25f, 1e-3);

  // The second one playing: its label wins, right of the needle, and the
  // first, nearer now, is too close to the needle.
  t.stations = {95.5f, 96.9f};
  // 1.4 MHz is about 21 units here, and the first label reaches 20.25 to each side of its station,
  // so it would end about one unit from the needle.
  t.playing = 1;
  labels = radio_station_labels(c, 408, d, t);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_TRUE(labels[0].playing);
  EXPECT_EQ(labels[0].text, "NINECHART");
  EXPECT_NEAR(labels[0].x, radio_dial_x(408, 96.9f) + 5, 1e-3);

  // Near the top of the band the label goes left of the needle.
  d.songs[1].name = "Sunset Lover";
  t.stations = {88.0f, 107.0f};
  labels = radio_station_labels(c, 408, d, t);
  ASSERT_FALSE(labels.empty());
  const float xn = radio_dial_x(408, 107);
  // The label of the playing song is placed before the others and so comes first in the list,
  // although it is the second song. Its twelve letters are 54 wide, and it ends 5 short of the
  // needle.
  EXPECT_TRUE(labels[0].playing);
  EXPECT_NEAR(labels[0].x, xn - 5 - 54, 1e-3);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1].x, 30);  // held inside the row

  // With no song chosen the needle rests at 36, the same place the painted card is checked for.
  EXPECT_EQ(radio_needle_x(408, radio_tuning(test_playlist(3))), 36);
}

TEST(RadioValues, SummaryEyeProgrammePresetsKnobsSerial) {
  std::vector<CardSong> one{{"a", "Sia", ""}};
  // Sia appears twice, so the three songs have two artists: singers are counted once each.
  std::vector<CardSong> three{{"a", "Sia", ""}, {"b", "Hozier", ""}, {"c", "Sia", ""}};
  EXPECT_EQ(radio_summary(one), "1 STATIONS · 1 ARTIST");
  EXPECT_EQ(radio_summary(three), "3 STATIONS · 2 ARTISTS");
  EXPECT_EQ(radio_summary({}), "0 STATIONS · 0 ARTISTS");

  // The volume knob turns 0.15 for each level from 1 to 5, so level 2 stands at -0.225 + 0.15 =
  // -0.075. Without an energy value it stands between levels 2 and 3. Values above 5 are held at
  // 5.
  struct Energy {
    std::optional<uint8_t> energy;
    std::optional<int> level;
    std::string_view word;
    float volume;
  } energies[] = {
      {std::nullopt, std::nullopt, "MIX", -0.0375f}, {0, 1, "HYPE", -0.225f}, {1, 1, "CALM", -0.225f},
      {2, 2, "CHILL", -0.075f},                      {3, 3, "MOOD", 0.075f},  {4, 4, "DRIVE", 0.225f},
      {5, 5, "HYPE", 0.375f},                        {200, 5, "HYPE", 0.375f},
  };
  for (const Energy& e : energies) {
    EXPECT_EQ(radio_energy_level(e.energy), e.level);
    EXPECT_EQ(radio_programme_word(e.energy), e.word);
    EXPECT_NEAR(radio_volume_turns(e.energy), e.volume, 1e-6);
  }
  // The shadow closes by 0.05 of a turn per level and is gone at 5.
  EXPECT_NEAR(radio_eye_shadow_turns(3), 0.1f, 1e-6);
  EXPECT_EQ(radio_eye_shadow_turns(5), 0);
  EXPECT_NEAR(radio_eye_shadow_turns(1), 0.2f, 1e-6);

  // The songs are shared out over six buttons, and these cases match the index times 6 divided by
  // the number of songs, rounded down: 6 x 6 / 7 is 5.14 and gives 5, and 5 x 6 / 12 is 2.5 and
  // gives 2. With no song chosen no button is pressed.
  struct Preset {
    size_t songs;
    std::optional<uint64_t> playing;
    std::optional<int> pressed;
  } presets[] = {{7, std::nullopt, std::nullopt}, {7, 0, 0}, {7, 6, 5}, {12, 5, 2}, {12, 11, 5}, {1, 0, 0}};
  for (const Preset& p : presets)
    EXPECT_EQ(radio_preset(radio_tuning(test_playlist(p.songs, p.playing)), p.songs), p.pressed) << p.songs;

  RadioTuning t = radio_tuning(test_playlist(3));
  // With nothing playing the knob rests at -0.3 of a turn, which is also where the bottom of the
  // band, 88, would put it.
  EXPECT_FLOAT_EQ(radio_tuning_turns(t), -0.3f);
  t.playing = 0;
  // 107.7 is 19.7 above the bottom of the band, which makes 2.561 - 0.3 = 2.261 turns; the value
  // isn't reduced to one turn.
  t.stations = {107.7f};
  EXPECT_NEAR(radio_tuning_turns(t), 19.7f / 20 * 2.6f - 0.3f, 1e-5);  // past a whole turn

  // The serial keeps the last six digits of the seed and pads shorter ones with zeros.
  EXPECT_EQ(radio_serial(1234567), "SER. 234567");
  EXPECT_EQ(radio_serial(42), "SER. 000042");
  EXPECT_EQ(radio_finish(0), 0);
  EXPECT_EQ(radio_finish(13), 1);
  EXPECT_EQ(radio_finish(26), 2);
  EXPECT_EQ(radio_finish(38), 2);
}

TEST(RadioSpeaker, EighteenRowsOfSeventeenLessWhatTheStickerAndPlateCover) {
  const auto all_rows = [](const std::vector<Point>& holes) {
    std::vector<float> ys;
    // Comparing with the last y alone is enough as long as the holes come row by row.
    for (const Point& p : holes)
      if (ys.empty() || ys.back() != p.y) ys.push_back(p.y);
    return ys;
  };
  // Rows 1 to 6 lie under the 18-high sticker, 1 to 8 under the 24-high
  // one, rows 14 to 17 under the model plate.
  const auto low = radio_speaker_holes(408, 184, 18);
  const auto high = radio_speaker_holes(408, 184, 24);
  // Eighteen rows less six under the low sticker and four under the plate leave 8; the high
  // sticker covers two more and leaves 6.
  EXPECT_EQ(low.size(), 8u * 17);
  EXPECT_EQ(high.size(), 6u * 17);
  for (const Point& p : high) {
    EXPECT_FALSE(p.y >= 111 && p.y < 137) << p.y;
    EXPECT_FALSE(p.y >= 152 && p.y < 165) << p.y;
  }
  EXPECT_EQ(all_rows(low).size(), 8u);
  // Odd rows are staggered by half a pitch.
  EXPECT_NEAR(low[0].x, 408 - 177.7f, 1e-4);
  // Hole 17 opens the second row that is kept. Rows 1 to 6 are gone, so that is row 7, an odd one,
  // and it starts 1.8 further right.
  EXPECT_NEAR(low[17].x, 408 - 177.7f + 1.8f, 1e-4);
  EXPECT_TRUE(radio_speaker_holes(408, 100, 18).empty());
}

// The speaker cloth: threads 1.2 apart at 45 degrees across the grille, one
// stroke of round-capped lines for each direction, together covering the
// grille from corner to corner.
TEST(RadioSpeaker, ClothIsOnePathOfThreadsForEachDirection) {
  for (float h : {184.0f, 230.0f}) {
    const RecordingCanvas c = paint(test_playlist(5), {0, 0, 408, h});
    // The grille grows with the card, 62 high on a card of 184 and 108 on one of 230, which gives
    // 109 and 147 threads.
    const RectF grille{226, 106, 68, h - 122};
    std::vector<const DrawOp*> cloth;
    for (const DrawOp* op : c.ops_of(Kind::DrawGeometry))
      if (op->brush.colour == rgb8(74, 59, 44, 0.5f)) cloth.push_back(op);
    ASSERT_EQ(cloth.size(), 2u) << h;
    for (size_t d = 0; d < 2; ++d) {
      const DrawOp& op = *cloth[d];
      EXPECT_EQ(op.stroke_width, 0.5f);
      ASSERT_TRUE(op.stroke_style.has_value());
      EXPECT_EQ(*op.stroke_style, round_stroke());
      ASSERT_EQ(op.shape.kind, Geometry::Kind::Path);
      const auto& threads = op.shape.path.figures;
      // From grille.h to the left of the grille to its right edge.
      EXPECT_EQ(threads.size(), static_cast<size_t>(std::ceil((grille.w + grille.h) / 1.2f))) << h;
      for (size_t i = 0; i < threads.size(); ++i) {
        const PathFigure& f = threads[i];
        ASSERT_EQ(f.segments.size(), 1u);
        EXPECT_FALSE(f.filled);
        EXPECT_FALSE(f.closed);
        const Point a = f.start, b = f.segments[0].to;
        EXPECT_EQ(f.segments[0].kind, PathSegment::Kind::Line);
        EXPECT_NEAR(a.x, grille.x - grille.h + 1.2f * static_cast<float>(i), 1e-3f) << h << " " << i;
        // At 45 degrees a thread moves as far sideways as it does down. That is why the first one
        // starts a whole grille height to the left: it ends at the grille's near corner, and the
        // threads after it leave no corner bare.
        EXPECT_NEAR(b.x - a.x, grille.h, 1e-3f);
        EXPECT_EQ(a.y, d == 0 ? grille.y : grille.bottom());
        EXPECT_EQ(b.y, d == 0 ? grille.bottom() : grille.y);
      }
      EXPECT_GT(threads.back().start.x + 1.2f, grille.right());
    }
  }
}

TEST(RadioCard, CabinetFacePlateAndFinish) {
  CardData d = test_playlist(5);
  // Grain is recognised as an open, unfilled path of 16 or 8 segments. The threads of the speaker
  // cloth are open paths too, but have a single segment each and aren't counted.
  auto grain_lines = [](const RecordingCanvas& c) {
    int n = 0;
    for (const DrawOp* op : c.ops_of(Kind::DrawGeometry))
      if (op->shape.kind == Geometry::Kind::Path && !op->shape.path.figures.empty() &&
          !op->shape.path.figures[0].filled && !op->shape.path.figures[0].closed &&
          (op->shape.path.figures[0].segments.size() == 16 || op->shape.path.figures[0].segments.size() == 8))
        ++n;
    return n;
  };
  for (uint32_t seed : {0u, 13u, 26u}) {
    d.seed = seed;
    const RecordingCanvas c = paint(d);
    EXPECT_EQ(c.open_depth(), 0);
    EXPECT_EQ(c.unbalanced_pops(), 0);
    EXPECT_EQ(grain_lines(c), radio_finish(seed) == 2 ? 0 : 32) << seed;
    // The faceplate layer leaves both windows out of the cabinet.
    const auto layers = c.ops_of(Kind::PushLayer);
    ASSERT_FALSE(layers.empty());
    const Geometry& mask = *layers[0]->layer.mask;
    ASSERT_EQ(mask.kind, Geometry::Kind::Group);
    EXPECT_EQ(mask.fill_mode, FillMode::Alternate);
    ASSERT_EQ(mask.children.size(), 3u);
    EXPECT_EQ(mask.children[1].rect, (RectF{24, 16, 360, 58}));
    EXPECT_EQ(mask.children[2].rect, (RectF{16, 80, 200, 66}));
    int brushed = 0;
    for (const DrawOp* op : c.ops_of(Kind::DrawLine))
      brushed += op->p0.x == 8 && op->p1.x == 400 && op->stroke_width == 0.5f;
    EXPECT_EQ(brushed, 93);
  }
}

TEST(RadioCard, PlayStatesOnTheDialAndTheLamps) {
  // The middle case is the telling one: a paused song moves the needle to its station, but the
  // glow stays weak and the stereo lamp dark.
  struct Case {
    std::optional<uint64_t> playing;
    bool is_playing;
    float glow;
    bool lit;
  } cases[] = {{std::nullopt, false, 0.22f, false}, {2, false, 0.22f, false}, {2, true, 0.4f, true}};
  for (const Case& k : cases) {
    const CardData d = test_playlist(5, k.playing, k.is_playing);
    const RecordingCanvas c = paint(d);
    const DrawOp* n = needle(c);
    ASSERT_NE(n, nullptr);
    const float xn = k.playing ? radio_dial_x(408, radio_tuning(d).stations[*k.playing]) : 36;
    EXPECT_FLOAT_EQ(n->p0.x, xn);
    bool glow_found = false;
    // The glow is found by comparing its centre with the needle's x for exact equality, so the
    // drawing code and this test must get that number from the same calculation.
    for (const DrawOp* op : c.ops_of(Kind::FillEllipse))
      if (op->brush.kind == Brush::Kind::Radial && op->shape.rx == 22 && op->brush.centre.x == xn) {
        glow_found = true;
        EXPECT_FLOAT_EQ(op->brush.stops[0].colour.a, k.glow);
      }
    EXPECT_TRUE(glow_found);
    EXPECT_EQ(ellipse_of_colour(c, rgb8(255, 106, 80)) != nullptr, k.lit);  // the stereo lamp
    EXPECT_EQ(ellipse_of_colour(c, rgb8(74, 26, 20)) != nullptr, !k.lit);
    // The frequency read-out and the pressed preset's lamp follow the song.
    std::string frequency = "88–108 MHz";
    if (k.playing) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f MHz", static_cast<double>(radio_tuning(d).stations[*k.playing]));
      frequency = text;
    }
    EXPECT_NE(c.find_text(frequency), nullptr) << frequency;
    // The preset's lamp depends on there being a song and not on its being played, unlike the
    // stereo lamp above.
    EXPECT_EQ(ellipse_of_colour(c, rgb8(255, 199, 102)) != nullptr, k.playing.has_value());
    EXPECT_NE(c.find_text(k.playing ? "BON IVER" : "TUNE IN"), nullptr);
  }
}

TEST(RadioCard, StatusLampAndTextTakeTheStatusColour) {
  CardData d = test_playlist(5, 4, true);
  d.status = "QQ Music didn't start the song";
  // The failed flag isn't set: the status colour alone is enough for the lamp and the text here.
  d.status_colour = kCardFailedColour;
  const RecordingCanvas c = paint(d);
  const DrawOp* status = c.find_text("QQ Music didn't");
  ASSERT_NE(status, nullptr);
  // The lamp takes the pure colour, while the text is mixed a quarter of the way to cream and made
  // opaque.
  const Rgba softer = mix(kCardFailedColour, kCream, 0.25f);
  EXPECT_EQ(status->brush.colour, softer.with_alpha(1));
  EXPECT_NE(ellipse_of_colour(c, kCardFailedColour), nullptr);
  // Its row sits at 159 on the 184-high card.
  EXPECT_FLOAT_EQ(status->text_box.y, 159 - 5.75f - 11.5f / 2);
}

TEST(RadioCard, DisplayTextsDateCallSignAndSerial) {
  CardData d = test_playlist(3);
  d.title = "Dusk";
  d.seed = fnv1a32(d.title);
  d.energy = 2;
  // The date follows the offset stored with the card, here one hour, which carries 23:30 on
  // Thursday past midnight into Friday. The machine's zone plays no part.
  d.made_at = {1741303800, 3600};  // Thursday 6 March 23:30 UTC, Friday 7 March at +01:00
  const RecordingCanvas c = paint(d, {16, 16, 408, 184});
  EXPECT_NE(c.find_text("FRI 07 MAR"), nullptr);
  EXPECT_NE(c.find_text("PTY · CHILL"), nullptr);
  EXPECT_NE(c.find_text("WD"), nullptr);
  EXPECT_NE(c.find_text(radio_serial(d.seed)), nullptr);
  EXPECT_NE(c.find_text("3 STATIONS · 2 ARTISTS"), nullptr);
  EXPECT_NE(c.find_text("VOLUME"), nullptr);
  EXPECT_NE(c.find_text("TUNING"), nullptr);
  EXPECT_NE(c.find_text("rainy sunday"), nullptr);  // the sticker
  // Drawn in the card's frame, moved to where the panel puts the card.
  EXPECT_EQ(c.find_text("Dusk")->transform, Matrix::translation(16, 16));
  // A long title leaves no room for the badge.
  d.title = "Rainy Sunday Focus";
  // This title takes 180 of the 182 units available, while "Dusk" took 44.
  EXPECT_EQ(paint(d).find_text("PTY ·"), nullptr);
}

TEST(RadioCard, SamePictureOnEveryPaint) {
  const CardData d = test_playlist(12, 7, true);
  const RecordingCanvas a = paint(d), b = paint(d);
  // The sizes have to match before the loop, which indexes both lists with one counter.
  ASSERT_EQ(a.ops().size(), b.ops().size());
  EXPECT_EQ(a.texts(), b.texts());
  for (size_t i = 0; i < a.ops().size(); ++i) {
    EXPECT_EQ(a.ops()[i].kind, b.ops()[i].kind);
    EXPECT_EQ(a.ops()[i].p0, b.ops()[i].p0);
  }
}

}  // namespace
}  // namespace velka
