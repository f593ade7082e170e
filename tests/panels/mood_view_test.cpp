// The Mood view: the card record of the ready playlist, the controls' chip
// rows and targets, the context line, the waiting states' texts and the
// song list's scroll and click targets, on the recording canvas.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"
#include "mood/history.h"
#include "panel_fixture.h"
#include "panels/mood_card.h"
#include "panels/mood_controls.h"
#include "panels/mood_view.h"
#include "panels/view_size.h"
#include "panels/views.h"

namespace velka {
namespace {

using K = PanelAction::Kind;
using namespace std::chrono_literals;

// A host whose local clock reads a chosen Monday-based moment.
class MoodClock final : public IslandHost {
 public:
  // Timers are accepted and dropped, so nothing fires during a test; time changes only when a test
  // sets mono or local.
  void arm_timer(unsigned, uint32_t) override {}
  void kill_timer(unsigned) override {}
  bool play_sound(std::string_view) override { return true; }
  Instant now() const override { return mono; }
  int64_t unix_millis() const override { return test::kNow * 1000; }
  CivilTime local_now() const override { return local; }
  bool animations_enabled() const override { return true; }
  bool battery_saver() const override { return false; }
  // The monotonic and the local time are separate fields. Tests of the context line move local
  // alone, while waiting times are measured against mono.
  Instant mono = test::kMono;
  CivilTime local = utc_time(test::kNow);  // Monday 12:00
};

// Monday (day 0) .. Sunday at hh:mm.
CivilTime at(int day, int hh, int mm) { return utc_time(test::kNow - 12 * 3600 + day * 86400 + hh * 3600 + mm * 60); }

// Keeps the clock beside the app that uses it, so a test can change the local time after the host
// has been handed over.
struct MoodApp {
  MoodApp() {
    app.host = clock;
  }
  std::shared_ptr<MoodClock> clock = std::make_shared<MoodClock>();
  App app;
};

// Songs are numbered from 1 in their names and singers, but their ids start at 100 and their index
// at 0. The fixed title "abc" also fixes the card's seed.
Playlist playlist_of(size_t n, std::vector<Rgba> palette = {}) {
  Playlist p;
  p.title = "abc";
  p.vibe = "soft";
  p.palette = std::move(palette);
  for (size_t i = 0; i < n; ++i) {
    PlaylistSong s;
    s.name = "Song " + std::to_string(i + 1);
    s.singer = "Singer " + std::to_string(i + 1);
    s.reason = "why";
    s.id = 100 + i;
    p.songs.push_back(s);
  }
  return p;
}

// The card needs exactly three colours: a shorter palette repeats from its start, so a, b becomes
// a, b, a, and a longer one is cut. An empty palette gives the default colour three times. The
// seed is the 32-bit FNV-1a hash of the title, so it stays the same across the palettes, and an
// empty title leaves the hash's starting value, 2166136261.
TEST(MoodCardData, SeedAndPaletteFill) {
  const Rgba a = rgb8(1, 2, 3), b = rgb8(4, 5, 6), c = rgb8(7, 8, 9), d = rgb8(10, 11, 12);
  struct Case {
    std::vector<Rgba> palette;
    std::array<Rgba, 3> want;
  } cases[] = {
      {{}, {kDefaultPaletteColour, kDefaultPaletteColour, kDefaultPaletteColour}},
      {{a}, {a, a, a}},
      {{a, b}, {a, b, a}},
      {{a, b, c, d}, {a, b, c}},
  };
  for (const Case& k : cases) {
    const CardData data = build_card_data(playlist_of(1, k.palette), {}, {}, 0);
    EXPECT_EQ(data.palette, k.want) << k.palette.size();
    EXPECT_EQ(data.seed, 440920331u);
  }
  Playlist empty = playlist_of(0);
  empty.title = "";
  EXPECT_EQ(build_card_data(empty, {}, {}, 0).seed, 2166136261u);
}

// A failure shows its own message even when a song was sent. Otherwise the status names the sent
// song, counted from 1, so index 4 reads "song 5 of 12". With no sent song, Starting and Playing
// both fall back to the count and the hint.
TEST(MoodCardData, StatusFollowsQqMusicAndTheSentSong) {
  struct Case {
    QqStatus status;
    std::optional<size_t> sent;
    std::string text;
    Rgba colour;
  } cases[] = {
      {{QqStatus::Failed{"Open QQ Music first."}}, 3, "Open QQ Music first.", {1.0f, 0.623529f, 0.039216f, 1}},
      {{QqStatus::Playing{}}, 0, "Playing in QQ Music \u00b7 1 of 12", {0.188235f, 0.819608f, 0.345098f, 1}},
      {{QqStatus::Starting{}}, 4, "Starting song 5 of 12\u2026", {0.596078f, 0.596078f, 0.615686f, 1}},
      {{QqStatus::Starting{}}, std::nullopt, "12 songs \u00b7 \u25b6 one to play from there", {1, 1, 1, 0.78f}},
      {{QqStatus::Playing{}}, std::nullopt, "12 songs \u00b7 \u25b6 one to play from there", {1, 1, 1, 0.78f}},
  };
  for (const Case& k : cases) {
    MoodPlayback pb;
    pb.qq_status = k.status;
    pb.current_song = k.sent;
    const CardData data = build_card_data(playlist_of(12), pb, {}, 0);
    EXPECT_EQ(data.status, k.text);
    // The expected colours are written as rounded decimals, so they are compared with a tolerance.
    EXPECT_NEAR(data.status_colour.r, k.colour.r, 1e-5);
    EXPECT_NEAR(data.status_colour.g, k.colour.g, 1e-5);
    EXPECT_NEAR(data.status_colour.a, k.colour.a, 1e-5);
    EXPECT_EQ(data.failed, std::holds_alternative<QqStatus::Failed>(k.status.value)) << k.text;
    EXPECT_EQ(data.playing_index, k.sent);
  }
}

TEST(MoodCardData, TheMediaSessionChoosesTheCurrentSong) {
  MoodPlayback pb;
  pb.qq_status.value = QqStatus::Playing{};
  pb.current_song = 0;
  // The session plays the third song although the first was sent. The highlighted index follows
  // the session, 2, while the status text goes on counting from the sent song, "1 of 12".
  MediaInfo media{true, "Song 3", "Singer 3", "QQMusic.exe", true, {}};
  CardData data = build_card_data(playlist_of(12), pb, media, 0);
  EXPECT_EQ(data.playing_index, 2u);
  EXPECT_TRUE(data.is_playing);
  EXPECT_EQ(data.status, "Playing in QQ Music \u00b7 1 of 12");
  media.playing = false;
  EXPECT_FALSE(build_card_data(playlist_of(12), pb, media, 0).is_playing);
  // No session at all: the sent song, never playing.
  media.has_session = false;
  // The playing flag is set again here to show that it means nothing without a session.
  media.playing = true;
  data = build_card_data(playlist_of(12), pb, media, 0);
  EXPECT_EQ(data.playing_index, 0u);
  EXPECT_FALSE(data.is_playing);
}

// The energy reaches the card only when the request says it was given; a reset request leaves it
// empty rather than 0. The creation time is passed on in UTC seconds, with the offset kept beside
// it.
TEST(MoodCardData, RequestLabelEnergyAndTime) {
  Playlist p = playlist_of(2);
  p.request.surprise = true;
  p.request.energy_given = true;
  p.request.energy = 3;
  p.created_seconds = 1'780'000'000;
  const CardData data = build_card_data(p, {}, {}, 3600);
  EXPECT_EQ(data.request_label, "Surprise me");
  EXPECT_EQ(data.energy, 3);
  EXPECT_EQ(data.made_at.unix_seconds, 1'780'000'000);
  EXPECT_EQ(data.made_at.utc_offset_seconds, 3600);
  ASSERT_EQ(data.songs.size(), 2u);
  EXPECT_EQ(data.songs[1].singer, "Singer 2");
  p.request = {};
  EXPECT_FALSE(build_card_data(p, {}, {}, 0).energy);
}

TEST(MoodControls, ChipRowsMeasureTheirOwnWidths) {
  RecordingCanvas c;
  const MoodChipRow songs = layout_mood_chip_row(c, kMoodSongOptions, 116);
  ASSERT_EQ(songs.chips.size(), 4u);
  EXPECT_EQ(songs.chips[0].x, 76);
  EXPECT_EQ(songs.track.x, 74);
  // Follows the chips from left to right: each starts where the one before ends and is its text's
  // width plus 18. The track lies 2 outside the chips at either end, hence the 4 added to their
  // total width.
  float x = 76;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(songs.chips[i].x, x);
    EXPECT_EQ(songs.chips[i].w, c.measure_text(kMoodSongOptions[i], text_style(12)) + 18);
    EXPECT_EQ(songs.chips[i].y, 118);
    EXPECT_EQ(songs.chips[i].h, 22);
    x += songs.chips[i].w;
  }
  EXPECT_EQ(songs.track.w, x - 76 + 4);
  const MoodChipRow energy = layout_mood_chip_row(c, kMoodEnergyOptions, 148);
  EXPECT_GT(energy.chips[5].w, energy.chips[0].w);  // "Intense" is wider than "Any"
}

// The order of the targets is part of the contract, because where two overlap the earlier one
// takes the click. The four header and field targets come first, then four song counts and six
// energies, 14 in all.
TEST(MoodControls, TargetsInOrderAndTheirActions) {
  MoodApp m;
  RecordingCanvas c;
  const auto hits = paint_mood_view(c, m.app, 540, 260).hits;
  std::vector<K> kinds;
  for (const HitRegion& h : hits) kinds.push_back(h.action.kind);
  std::vector<K> want = {K::ToggleRoutine, K::ForNow, K::SurpriseMe, K::TypeMood};
  want.insert(want.end(), 4, K::SetSongCount);
  want.insert(want.end(), 6, K::SetEnergy);
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(hits[4].action.index, 10u);
  EXPECT_EQ(hits[7].action.index, 30u);
  EXPECT_EQ(hits[8].action.byte0, 0);  // "Any"
  // For an energy chip byte0 tells whether a level is set and byte1 holds the level, so the last
  // chip carries 1 and 5.
  EXPECT_EQ(hits[13].action.byte0, 1);
  EXPECT_EQ(hits[13].action.byte1, 5);
  // "Surprise me" ends 22 from the right, "For now" 6 to its left; the field
  // target comes after both so the buttons take their clicks.
  EXPECT_EQ(hits[2].rect.x + hits[2].rect.w, 540 - 22);
  EXPECT_EQ(hits[1].rect.x + hits[1].rect.w, hits[2].rect.x - 6);
  EXPECT_EQ(hits[3].rect, (RectF{16, 62, 508, 44}));
  const float B = c.measure_text("Routine", text_style(12)) + 64;
  EXPECT_EQ(hits[0].rect, (RectF{540 - 16 - B, 21, B, 24}));
}

// No chip is marked when the value has none of its own: 12 songs lies between chips, and an energy
// of 6 is out of range. Energy 0 with the set flag on marks nothing either; "Any" stands for the
// flag being off.
TEST(MoodControls, ChosenChips) {
  MoodApp m;
  struct Case {
    uint64_t songs;
    bool energy_set;
    uint8_t energy;
    std::optional<size_t> songs_chip, energy_chip;
  } cases[] = {
      {15, false, 0, 1, 0},
      {30, true, 5, 3, 5},
      {12, true, 0, std::nullopt, std::nullopt},
      {10, true, 6, 0, std::nullopt},
  };
  for (const Case& k : cases) {
    m.app.mood_songs = k.songs;
    m.app.mood_energy_set = k.energy_set;
    m.app.mood_energy = k.energy;
    EXPECT_EQ(chosen_songs_chip(m.app), k.songs_chip) << k.songs;
    EXPECT_EQ(chosen_energy_chip(m.app), k.energy_chip) << int(k.energy);
  }
}

// Builds a history record from pairs of artist and heart. A verdict of nullopt means the playlist
// was not judged, which differs from false, a dislike.
Record record(uint64_t id, When when, std::optional<bool> verdict, std::vector<std::pair<std::string, bool>> songs) {
  Record r;
  r.id = id;
  r.when = when;
  r.verdict = verdict;
  for (auto& [artist, liked] : songs) {
    Heard h;
    h.title = "t" + std::to_string(r.songs.size());
    h.artist = artist;
    // The index is read before the song is added, so ids start at id * 100: the second song of
    // record 7 gets 701.
    h.id = id * 100 + r.songs.size();
    h.liked = liked;
    r.songs.push_back(h);
  }
  return r;
}

// A playlist counts as learned from once it has a verdict, good or bad, or a hearted song. Artists
// come from hearts near the present time of the week, here the clock's default of Monday 12:00. In
// the last case Gus is hearted in two records and leads; Dee, Eve and Fay tie and keep their
// order, so the limit of three drops Fay. Of "Ann / Bo" the first name alone is used.
TEST(MoodContextLine, LearnedCountsAndHeartedArtists) {
  const When monday_noon{0, 12, 0};
  const When sunday_night{6, 23, 0};
  const std::string thumbs = "\U0001F44D a playlist or \u2665 a song you like: the next ones learn from that, nothing else.";
  struct Case {
    std::string name;
    std::vector<Record> lists;
    std::string want;
  } cases[] = {
      {"nothing learned", {record(1, monday_noon, std::nullopt, {{"A", false}})}, thumbs},
      {"one verdict", {record(1, monday_noon, true, {{"A", false}})},
       "Learned from 1 playlist \u00b7 nothing yet for Monday afternoons"},
      {"a heart alone counts",
       {record(1, monday_noon, std::nullopt, {{"Ann / Bo", true}}), record(2, monday_noon, false, {})},
       "Learned from 2 playlists \u00b7 Monday afternoons you've hearted Ann"},
      {"blank artists count for nobody", {record(1, monday_noon, std::nullopt, {{"  ", true}, {"", true}})},
       "Learned from 1 playlist \u00b7 nothing yet for Monday afternoons"},
      {"another time of the week is too far", {record(1, sunday_night, std::nullopt, {{"Cy", true}})},
       "Learned from 1 playlist \u00b7 nothing yet for Monday afternoons"},
      {"summed weights, top three",
       {record(1, monday_noon, std::nullopt, {{"Dee", true}, {"Eve", true}, {"Fay", true}, {"Gus", true}}),
        record(2, monday_noon, std::nullopt, {{"Gus", true}})},
       "Learned from 2 playlists \u00b7 Monday afternoons you've hearted Gus, Dee, Eve"},
  };
  for (const Case& k : cases) {
    MoodApp m;
    m.app.mood_memory.lists = k.lists;
    EXPECT_EQ(mood_context_line(m.app), k.want) << k.name;
  }
}

// The times sit on or beside the borders of the parts of the day: 4:59 is still late night, 5:00
// early morning, 12:00 afternoon and 17:00 evening. The routine note depends on where the time
// falls against Monday's slot: before, inside, shortly after or much later.
TEST(MoodContextLine, PartsOfTheDayAndTheRoutineNote) {
  struct Case {
    CivilTime now;
    RoutineDays routine;
    std::string want;
  } cases[] = {
      {at(0, 23, 30), {}, "nothing yet for Monday nights"},
      {at(1, 4, 59), {}, "nothing yet for Tuesday late nights"},
      {at(1, 5, 0), {}, "nothing yet for Tuesday early mornings"},
      {at(2, 12, 0), {}, "nothing yet for Wednesday afternoons"},
      {at(4, 17, 0), {}, "nothing yet for Friday evenings"},
      {at(0, 10, 0), {{{"09:00-12:30"}}}, "Work block till 12:30 \u00b7 "},
      {at(0, 8, 30), {{{"09:00-12:30"}}}, "Work at 09:00 \u00b7 "},
      {at(0, 13, 0), {{{"09:00-12:30"}}}, "Work done \u00b7 "},
      {at(0, 20, 0), {{{"09:00-12:30"}}}, "Free time \u00b7 "},
      {at(3, 20, 0), {{{"09:00-12:30"}}}, "Free time \u00b7 "},  // another day's slot still makes a routine
  };
  for (const Case& k : cases) {
    MoodApp m;
    m.clock->local = k.now;
    m.app.mood_memory.routine = k.routine;
    // A judged playlist without songs makes the line start its "Learned from" part but offers no
    // artist, so the "nothing yet" wording names the part of the day.
    m.app.mood_memory.lists = {record(1, {0, 0, 0}, true, {})};
    const std::string line = mood_context_line(m.app);
    EXPECT_NE(line.find(k.want), std::string::npos) << line;
    if (k.routine[0].empty()) { EXPECT_EQ(line.rfind("Learned", 0), 0u) << line; }  // no note, no " · " in front
  }
  // Inside a work slot the artists are introduced with "While working" instead of the day and its
  // part.
  MoodApp m;
  m.clock->local = at(0, 10, 0);
  m.app.mood_memory.routine = {{{"09:00-12:30"}}};
  m.app.mood_memory.lists = {record(1, {0, 10, 0}, std::nullopt, {{"Hal", true}})};
  EXPECT_EQ(mood_context_line(m.app),
            "Work block till 12:30 \u00b7 Learned from 1 playlist \u00b7 While working you've hearted Hal");
}

std::vector<std::string> texts_of(const RecordingCanvas& c) {
  std::vector<std::string> out;
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::DrawText)) out.push_back(op->text);
  return out;
}
// Compares whole strings, so a text that was cut short or has something added does not count as
// found.
bool has_text(const RecordingCanvas& c, const std::string& text) {
  auto t = texts_of(c);
  return std::find(t.begin(), t.end(), text) != t.end();
}

// The second member of Thinking decides the text: nullopt means the request is still being read,
// an empty string gives the stock sentence, and anything else is shown itself. The seconds are the
// time since the start.
TEST(MoodView, WaitingStatesTellWhatTheRequestDoes) {
  MoodApp m;
  MoodRequest typed;
  typed.text = "rain on the window";
  std::string e150, e151, e149;
  // The limit of 150 counts characters, not bytes: 150 of these letters take 300 bytes in UTF-8
  // and are shown whole. One more and the text is cut to 149 plus the ellipsis, again 150
  // characters.
  for (int i = 0; i < 150; ++i) e150 += "\u00e9";
  e151 = e150 + "\u00e9";
  for (int i = 0; i < 149; ++i) e149 += "\u00e9";
  struct Case {
    MoodState state;
    std::vector<std::string> want;
  } cases[] = {
      {{MoodState::Thinking{typed, std::nullopt, test::kMono - 7s}},
       {"Reading your request and likes\u2026 7 s"}},
      {{MoodState::Thinking{typed, "", test::kMono - 12s}},
       {"Choosing songs for \u201crain on the window\u201d\u2026 12 s",
        "The model reads the mood and picks real songs to fit it."}},
      {{MoodState::Thinking{typed, e150, test::kMono}}, {e150}},
      {{MoodState::Thinking{typed, e151, test::kMono}}, {e149 + "\u2026"}},
      {{MoodState::Searching{typed, 3, 15}}, {"Finding them on QQ Music\u2026 3 of 15"}},
      {{MoodState::Failed{"The model didn't answer.", typed}}, {"The model didn't answer."}},
  };
  for (const Case& k : cases) {
    m.app.mood = k.state;
    RecordingCanvas c;
    const auto hits = paint_mood_view(c, m.app, 540, 260).hits;
    EXPECT_EQ(hits.size(), 14u);  // the controls' own, no more
    for (const std::string& w : k.want) EXPECT_TRUE(has_text(c, w)) << w;
  }
}

// A total of 0 is taken as 1, which avoids a division by zero: 5 found then gives 478 * 5. With 5
// of 10 the bar is half of 478, and with nothing found it keeps a width of 4.
TEST(MoodView, SearchBarNeverUnderFour) {
  EXPECT_EQ(mood_search_bar_width(478, 0, 0), 4);
  EXPECT_EQ(mood_search_bar_width(478, 5, 0), 478 * 5);
  EXPECT_EQ(mood_search_bar_width(478, 5, 10), 239);
}

TEST(MoodView, SongListScrollStopsAtItsLastRow) {
  struct Case {
    size_t n;
    float offset;
    float scroll;
    size_t first, end;
  } cases[] = {
      {3, 500, 0, 0, 3},        // shorter than the space: never scrolls
      {20, 10000, 782, 16, 20},  // held to the largest: 20*48 - (400 - 200 - 22)
      {20, 60, 60, 1, 6},       // row 0 ends above t - 2 and is not drawn
      {20, 40, 40, 0, 5},       // row 0 partly out at the top is still drawn
  };
  for (const Case& k : cases) {
    // The space runs from 200 to 378, 22 above the bottom, and rows are 48 high, so 20 rows scroll
    // by at most 960 - 178 = 782. The drawn rows are first up to, but not including, end. At
    // offset 60, row 0 ends at 188, above 198, and is left out; at 40 it ends at 208 and stays.
    const MoodSongList list = mood_song_list(k.n, 200, 400, k.offset);
    EXPECT_EQ(list.scroll, k.scroll) << k.n << " " << k.offset;
    EXPECT_EQ(list.first, k.first) << k.offset;
    EXPECT_EQ(list.end, k.end) << k.offset;
  }
  const MoodSongList last = mood_song_list(20, 200, 400, 10000);
  EXPECT_EQ(last.row_top(19) + 48, 400 - 22);
}

// A finished playlist with or without its history record, painted on a canvas of its own. The id 7
// links the two; without that link the view offers no verdict or hearts.
struct ReadyView {
  explicit ReadyView(size_t n, bool with_record) {
    m.app.mood.value = MoodState::Ready{playlist_of(n, {rgb8(10, 200, 30)})};
    if (with_record) {
      // The record's titles (t0, t1) and ids (700, 701) differ from the playlist's, and the heart
      // still has to land on the second row. The third song has no entry here and shows an empty
      // heart.
      m.app.mood_memory.lists = {record(7, {0, 12, 0}, true, {{"Singer 1", false}, {"Singer 2", true}})};
      m.app.mood_playback.playlist_history_id = 7;
    }
  }
  // The canvas is not reset here, so a test that reads the drawn texts should paint a view once.
  std::vector<HitRegion> paint(float scroll = 0) {
    m.app.mood_scroll = scroll;
    return paint_mood_view(c, m.app, 540, 500).hits;
  }
  MoodApp m;
  RecordingCanvas c;
};

// The card's play button comes first, then new songs, copy, the two verdicts and a heart and play
// button for each row. Without a record the two verdicts and three hearts go, leaving 6 of the 11
// targets.
TEST(MoodView, ReadyTargetsFollowTheHistoryRecordAndTheClip) {
  ReadyView with(3, true);
  auto hits = with.paint();
  std::vector<K> kinds;
  for (const HitRegion& h : hits) kinds.push_back(h.action.kind);
  const std::vector<K> want = {K::PlaySong,        K::NewSongs,        K::CopyPlaylist, K::SetPlaylistVerdict,
                               K::SetPlaylistVerdict, K::ToggleSongLiked, K::PlaySong,     K::ToggleSongLiked,
                               K::PlaySong,        K::ToggleSongLiked, K::PlaySong};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(hits[3].action.byte0, 0);  // dislike first
  EXPECT_EQ(hits[4].action.byte0, 1);
  // The card keeps the proportions 184 to 408 at a width of 508, so it is about 229.1 high. The
  // buttons then lie at 257.1 and the list starts at 299.1; the third row's button is 2 * 48
  // further down, plus 8.
  const float ch = 508.0f * 184 / 408, y = ch + 28, t = y + 42;
  EXPECT_EQ(hits[3].rect, (RectF{540 - 94, y, 36, 32}));
  EXPECT_EQ(hits[5].rect, (RectF{540 - 84, t + 8, 28, 28}));
  EXPECT_EQ(hits[10].rect, (RectF{540 - 50, t + 96 + 8, 28, 28}));
  // Only the liked second song shows the filled heart.
  const auto drawn = texts_of(with.c);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "\uEB52"), 1);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "\uEB51"), 2);

  ReadyView without(3, false);
  hits = without.paint();
  kinds.clear();
  for (const HitRegion& h : hits) kinds.push_back(h.action.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::PlaySong, K::NewSongs, K::CopyPlaylist, K::PlaySong, K::PlaySong, K::PlaySong}));

  // Scrolled so that row 0's top is above t - 2: drawn under the clip, no targets.
  ReadyView scrolled(20, false);
  // At offset 30 row 0 starts 30 above the list's top and loses its button, while row 1 starts 18
  // below it and keeps its own. The width of 28 in the first count leaves out the card's play
  // button, which has the same kind of action.
  hits = scrolled.paint(30);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const HitRegion& h) { return h.action.kind == K::PlaySong && h.action.index == 0 && h.rect.w == 28; }), 0);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const HitRegion& h) { return h.action.index == 1 && h.action.kind == K::PlaySong; }), 1);
  EXPECT_TRUE(has_text(scrolled.c, "Song 1"));
}

// The sent song is the first, but the session reports the third, so the accent has to move to
// "Song 3". Text and colour are checked together, since finding the name alone could match the
// card.
TEST(MoodView, ThePlayingRowIsTheOneTheSessionPlays) {
  ReadyView v(4, true);
  v.m.app.mood_playback.current_song = 0;
  v.m.app.media = MediaInfo{true, "Song 3", "Singer 3", "QQMusic.exe", true, {}};
  v.paint();
  // The playing row's title is drawn in the palette colour (the card draws
  // the names too, in its own colours).
  auto in_accent = [&](const std::string& title) {
    const auto ops = v.c.ops_of(DrawOp::Kind::DrawText);
    return std::any_of(ops.begin(), ops.end(), [&](const DrawOp* op) {
      return op->text == title && op->brush.colour == rgb8(10, 200, 30);
    });
  };
  EXPECT_TRUE(in_accent("Song 3"));
  EXPECT_FALSE(in_accent("Song 1"));
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST(MoodView, HeightFollowsTheState) {
  MoodApp m;
  m.app.work_height = 1000;  // cap 980
  // Measures with a plain typesetter, as the height needs text widths but no drawing, and reads
  // the app's state at the moment of the call.
  auto height = [&] {
    FixedTypesetter text;
    return island_view_size(text, m.app, test::view_of(IslandView::Kind::Mood), test::fixed_now()).height;
  };
  EXPECT_EQ(height(), 282);
  m.app.mood.value = MoodState::Thinking{};
  EXPECT_EQ(height(), 276);
  m.app.mood.value = MoodState::Searching{};
  EXPECT_EQ(height(), 256);
  m.app.mood.value = MoodState::Failed{"x", std::nullopt};
  EXPECT_EQ(height(), 256);
  m.app.mood.value = MoodState::Ready{playlist_of(3)};
  // Three rows of 48 plus the fixed part, about 465.1 in all, fit under the limit. Thirty rows
  // would need about 1761, so the next case gets the limit less 208 instead.
  EXPECT_FLOAT_EQ(height(), 48 * 3 + 283.09802f + 38);
  m.app.mood.value = MoodState::Ready{playlist_of(30)};
  EXPECT_EQ(height(), 980 - 208);  // long lists scroll inside the view
  // The limit is the work area's height less 20. At 200 that is 180, which holds even the idle
  // view below the 282 it would otherwise take.
  m.app.work_height = 200;
  m.app.mood.value = MoodState::Idle{};
  EXPECT_EQ(height(), 180);
}

}  // namespace
}  // namespace velka
