/*
 * Puts an App into one stage of a playlist request and paints the Mood view with the layers that
 * lie under and below it. The state name picks the request stage, the playback status and the
 * remembered lists, all drawn from one sample playlist. The view is then measured, and the layers
 * go down from back to front: pill, then cover or control shapes, then the panel. A ready playlist
 * adds a second card under the first for the controls, so without one the control shapes sit on
 * the main pill instead.
 */
#include "snapshot/mood_samples.h"

#include <chrono>

#include "app/app.h"
#include "frame/mood_composition.h"
#include "cards/cover.h"
#include "panels/mood_controls.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"

namespace velka {

namespace {

constexpr int64_t kSampleNow = 1'781'013'600;  // 2026-06-09T14:00:00Z, a Tuesday
const Instant kSampleMono = Instant{} + std::chrono::hours(1000);

// Each call returns an equal playlist, with ids 1001 to 1006 in song order, so separate calls can
// be matched by id. The request asks for 15 songs while the list holds six.
Playlist sample_playlist() {
  Playlist p;
  p.title = "Rainy Sunday Focus";
  p.vibe = "Soft keys and slow rain for a long, quiet afternoon of work.";
  p.palette = {rgb8(94, 92, 230), rgb8(191, 90, 242), rgb8(255, 55, 95)};
  p.card = CardStyle::Vinyl;
  p.design = CoverDesign::Rain;
  p.request.text = "rain on the window, need to focus";
  p.request.songs = 15;
  p.created_seconds = kSampleNow - 600;
  const char* songs[][3] = {
      {"Blue Hour", "Yumi Arai", "Unhurried piano under a grey sky."},
      {"Plastic Love", "Mariya Takeuchi", "A warm groove that never pushes."},
      {"晴天", "周杰伦", "Familiar, gentle and easy to work to."},
      {"Ride on Time", "Tatsuro Yamashita", "A lift for the second hour."},
      {"Stay With Me", "Miki Matsubara", "Late-afternoon light."},
      {"Sunday Morning", "Maroon 5", "Lazy and bright."},
  };
  uint64_t id = 1001;
  for (auto& s : songs) {
    PlaylistSong song;
    song.title = song.name = s[0];
    song.artist = song.singer = s[1];
    song.reason = s[2];
    song.id = id++;
    p.songs.push_back(song);
  }
  return p;
}

void fill_state(App& app, std::string_view state) {
  MoodRequest typed = sample_playlist().request;
  if (state == "typing") {
    app.input_mode = InputMode::MoodText;
    // 16 is the length of the text, so the two have to change together.
    app.input_text = InputLine{"late-night drive", 16, false};
  } else if (state == "thinking") {
    // Thinking without a brief, 3 seconds in; the "brief" state below is the same alternative with
    // the text filled in and 14 seconds gone.
    app.mood.value = MoodState::Thinking{typed, std::nullopt, kSampleMono - std::chrono::seconds(3)};
  } else if (state == "brief") {
    app.mood.value = MoodState::Thinking{
        typed,
        "Slow, warm late-night city pop, 70-90 BPM: soft electric piano, brushed drums and voices that stay close, "
        "nothing that asks for attention, with a lift in the middle of the list and a long, quiet landing.",
        kSampleMono - std::chrono::seconds(14)};
  } else if (state == "searching") {
    // 15 repeats the song count of the request.
    app.mood.value = MoodState::Searching{typed, 6, 15};
  } else if (state == "failed") {
    app.mood.value = MoodState::Failed{"The model's playlist wasn't valid JSON.", typed};
  } else if (state == "ready" || state == "playing" || state == "scrolled" || state == "nothing-sent") {
    Playlist playlist = sample_playlist();
    // Doubles the list to 12 songs by copying the first six, so ids repeat. The fixed bound relies
    // on sample_playlist() giving at least six.
    if (state == "scrolled")  // long enough to scroll
      for (size_t i = 0; i < 6; ++i) playlist.songs.push_back(playlist.songs[i]);
    app.mood.value = MoodState::Ready{std::move(playlist)};
    Record r;
    r.id = 7;
    r.verdict = true;
    // The local playlist has been moved from by now, so the record takes its songs from a fresh
    // copy. The loop binds to a member of the temporary, which keeps the whole temporary alive
    // until the loop ends.
    for (const PlaylistSong& s : sample_playlist().songs) r.songs.push_back({s.name, s.singer, s.id});
    r.songs[1].liked = true;
    app.mood_memory.lists = {r};
    // This id must equal r.id, as it ties the playback to the record stored just above.
    app.mood_playback.playlist_history_id = 7;
    app.mood_playback.current_song = 0;
    // Starting is the default for this group of states; "playing" replaces it below, so this line
    // has to come first.
    app.mood_playback.qq_status.value = QqStatus::Starting{};
    if (state == "playing") {
      app.mood_playback.qq_status.value = QqStatus::Playing{};
      app.media = MediaInfo{true, "Plastic Love", "Mariya Takeuchi", "QQMusic.exe", true, {}};
    }
    if (state == "scrolled") app.mood_scroll = 70;
    if (state == "nothing-sent") app.mood_playback.current_song.reset();
  }
  // The idle and typing views get one remembered list with a liked song, and mood.value keeps its
  // initial state.
  if (state == "" || state == "typing") {
    Record liked;
    liked.id = 3;
    liked.when = {1, 14, 0};
    liked.songs = {{"Blue Hour", "Yumi Arai / Band", 9, 0, 0, SongFate::Whole, true}};
    app.mood_memory.lists = {liked};
  }
}

// The composition's shapes, as the frame would place them.
void paint_control_shapes(Canvas& c, const App& app, float width, Point origin) {
  for (const ControlShape& s : mood_control_shapes(c, app, width, origin))
    c.fill_rounded_rect(s.rect, s.radius, s.radius, s.colour);
}

}  // namespace

void paint_mood_sample(Canvas& c, float, float, std::string_view state) {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  app.work_height = 1040;
  fill_state(app, state);
  IslandView view;
  view.kind = IslandView::Kind::Mood;
  const PanelNow now = panel_now(app);
  const ViewSize size = island_view_size(c, app, view, now);
  c.clear({0.16f, 0.20f, 0.26f, 1});
  const Rgba pill{0.04f, 0.04f, 0.05f, 0.97f};
  SavedTransform saved(c);
  // Multiplying by the saved transform keeps whatever the canvas came in with, such as a scale;
  // each later move starts from it again, so offsets do not add up.
  c.set_transform(Matrix::translation(10, 10) * saved.saved());
  c.fill_rounded_rect({0, 0, size.width, size.height}, size.radius, size.radius, pill);
  const Playlist* ready = app.mood.ready_playlist();
  // ready points into app.mood, so app.mood must stay unchanged until the last use below.
  if (ready) {
    // The cover is inset 16 units on each side, hence 26 = 10 + 16 for its origin. The height
    // keeps a 408 to 184 shape: a 440 wide view gives w = 408 and a cover 184 high.
    const float w = size.width - 32;
    c.set_transform(Matrix::translation(26, 26) * saved.saved());
    paint_cover_layer(CoverSpec{w, w * 184 / 408, ready->title, ready->palette, ready->design}, c);
    c.set_transform(Matrix::translation(10, 10) * saved.saved());
  } else {
    paint_control_shapes(c, app, size.width, {0, 0});
  }
  // The panel comes after the cover or the shapes because it is drawn over them.
  paint_island_panel(c, app, view, size.width, size.height, now);
  if (ready) {
    // The controls' own card below the island.
    const float y = size.height + 12;
    c.fill_rounded_rect({0, y, size.width, 196}, 44, 44, pill);
    // The shapes take their offset as an argument, while paint_mood_controls has none and needs
    // the transform moved. With a height of 300, y is 312 and the controls start at (10, 322).
    paint_control_shapes(c, app, size.width, {0, y});
    c.set_transform(Matrix::translation(10, 10 + y) * saved.saved());
    paint_mood_controls(c, app, size.width);
  }
}

}  // namespace velka
