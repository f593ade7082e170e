// A mood playlist from the typed words to the history file, on the island
// as the program runs it: the worker against a fake model endpoint and
// catalogue, play commands answered by a stand-in for the QQ Music helper,
// and a scripted QQ Music whose media session reports the way the media
// thread does (a song's start, its end; never while it runs on). Time moves
// from one event to the next: a report, a play result, timer 17.
#include <gtest/gtest.h>

#include <deque>

#include "app/apply_events.h"
#include "frame/island_timers.h"
#include "app/text_input.h"
#include "base/file_io.h"
#include "support/island_fixture.h"
#include "mood/history.h"
#include "mood/model_call.h"
#include "mood/worker.h"
#include "net/url.h"

namespace velka {
namespace {

using namespace std::chrono_literals;

struct Song {
  const char* title;
  const char* singer;
  uint64_t id;
  double length;
};
constexpr Song kSongs[] = {
    {"Plastic Love", "Mariya Takeuchi", 1001, 190},
    {"Stay With Me", "Miki Matsubara", 1002, 175},
    {"Ride on Time", "Tatsuro Yamashita", 1003, 150},
};

std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string completion(std::string_view content) {
  return R"({"choices":[{"message":{"content":)" + json_text(content) + "}}]}";
}

std::string playlist_answer() {
  std::string tracks;
  for (const Song& s : kSongs)
    tracks += std::string(tracks.empty() ? "" : ",") + R"({"title":")" + s.title + R"(","artist":")" + s.singer +
              R"(","reason":"night"})";
  return R"(Here it is: {"title":"Night Drive","vibe":"neon and rain","card":"radio","design":"synthwave",)"
         R"("palette":["#FF2E88"],"tracks":[)" +
         tracks + "]}";
}

// QQ Music as the session shows it: the song on, from when, and the songs of
// its own queue that follow when nobody sends another.
struct ScriptedQqMusic {
  std::optional<size_t> song;  // a playlist song, or none for its own
  double started = 0;          // Unix seconds
  double length = 0;
  std::string title, artist;
  std::optional<std::pair<size_t, double>> switching;  // song, when
};

struct Road : test::Island {
  Road() {
    app.mood_memory.path = history_dir.path() / "mood_history.json";
    app.mood_songs = 3;
    app.config.chat_endpoint = "http://127.0.0.1:9/v1/chat/completions";
    app.mood_threads.request = [this](MoodJob job) {
      MoodWorkerServices s;
      MoodChatServices chat{[] { return std::optional<std::string>("test-key"); },
                            [this](std::string_view, std::string_view, const std::vector<HttpHeader>&,
                                   const std::optional<std::string>& body, uint32_t) {
                              model_asked.push_back(body.value_or(""));
                              return std::optional<HttpResponse>(HttpResponse{
                                  200, completion(model_asked.size() == 1 ? "Warm late-night city pop."
                                                                          : playlist_answer()), {}, {}});
                            },
                            [] { return int64_t{1}; }};
      s.chat = [chat](std::string_view endpoint, std::string_view model, std::string_view system,
                      std::string_view user) { return mood_chat_completion(chat, endpoint, model, system, user); };
      s.find_song = [this](std::string_view title, std::string_view artist) {
        return find_catalogue_song(
            [this](const std::string& url) -> std::optional<std::string> {
              searched.push_back(url);
              for (const Song& song : kSongs)
                if (url.find("key=" + form_urlencode(std::string(song.title) + " ")) != std::string::npos)
                  return R"({"code":0,"data":{"song":{"itemlist":[{"name":")" + std::string(song.title) +
                         R"(","id":")" + std::to_string(song.id) + R"(","singer":")" + song.singer + R"("}]}}})";
              return std::nullopt;
            },
            "http://127.0.0.1:9", title, artist);
      };
      s.post = [this](MoodUpdate u, uint64_t id) { posted.push_back(UiEvent::Mood{std::move(u), id}); };
      s.log = [](std::string_view) {};
      s.now = [] { return std::pair<uint64_t, uint32_t>{1780000000, 0}; };
      make_mood_playlist(std::move(job), s);
      return true;
    };
    // The helper hands the song to QQ Music, which starts it a moment later.
    app.mood_threads.play = [this](QqPlayJob job) {
      sent_ids.push_back(job.song_id);
      posted.push_back(UiEvent::Mood{MoodUpdate{MoodUpdate::QqResult{job.song, std::nullopt}}, job.request_id});
      qq.switching = {{static_cast<size_t>(job.song), unix_now() + 0.4}};
      return true;
    };
  }

  double unix_now() const { return static_cast<double>(host->unix_ms) / 1000.0; }
  void report() {
    MediaInfo info;
    info.has_session = true;
    info.title = qq.title;
    info.artist = qq.artist;
    info.source_app = "QQMusic.exe";
    info.playing = true;
    info.timeline = MediaTimeline{unix_now() - qq.started, qq.length, unix_now(), 1};
    apply_ui_event(app, UiEvent::Media{info});
  }
  void start(std::optional<size_t> song) {
    qq.song = song;
    qq.started = unix_now();
    qq.switching.reset();
    if (song) {
      qq.title = kSongs[*song].title;
      qq.artist = kSongs[*song].singer;
      qq.length = kSongs[*song].length;
    } else {
      qq.title = "Queue Filler " + std::to_string(++own_songs);
      qq.artist = "Someone Else";
      qq.length = 200;
    }
    report();
  }

  // Runs the next event: what the worker and the helper posted, else the
  // earliest of QQ Music's switch, its song's end and timer 17.
  void step() {
    if (!posted.empty()) {
      UiEvent e = std::move(posted.front());
      posted.pop_front();
      apply_ui_event(app, std::move(e));
      return;
    }
    const double now = unix_now();
    double when = now + 3600;
    int what = 0;
    if (qq.switching && qq.switching->second < when) when = qq.switching->second, what = 1;
    if (qq.length > 0 && qq.started + qq.length < when) when = qq.started + qq.length, what = 2;
    if (auto it = host->armed.find(kMoodStepTimer); it != host->armed.end()) {
      const double due = now - std::chrono::duration<double>(host->mono - host->armed_at[kMoodStepTimer]).count() +
                         it->second / 1000.0;
      if (due < when) when = due, what = 3;
    }
    host->advance(std::chrono::milliseconds(std::max<int64_t>(0, std::llround((when - now) * 1000))));
    switch (what) {
      case 1: start(qq.switching->first); break;
      case 2: start(std::nullopt); break;  // QQ Music goes on with a song of its own
      case 3: on_island_timer(app, kMoodStepTimer); break;
      default: break;
    }
  }

  test::TempDir history_dir;
  std::deque<UiEvent> posted;
  std::vector<std::string> model_asked, searched;
  std::vector<uint64_t> sent_ids;
  ScriptedQqMusic qq;
  int own_songs = 0;
};

TEST(MoodRoad, ATypedMoodPlaysThroughAndEveryListenIsKept) {
  Road road;
  App& app = road.app;
  enter_input_mode(app, InputMode::MoodText);
  for (char c : std::string("late-night drive")) on_text_input_char(app, static_cast<char16_t>(c));
  on_text_input_key(app, InputMode::MoodText, vk::kReturn, false, false);
  ASSERT_EQ(road.model_asked.size(), 2u);
  EXPECT_NE(road.model_asked[0].find("late-night drive"), std::string::npos);
  EXPECT_EQ(road.searched.size(), 3u);

  // Until QQ Music is on its own songs and the playlist is let go.
  for (int i = 0; i < 200 && (road.own_songs == 0 || !road.posted.empty()); ++i) road.step();
  EXPECT_EQ(road.own_songs, 1);  // each playlist song followed the last before QQ Music could go on
  EXPECT_EQ(road.sent_ids, (std::vector<uint64_t>{1001, 1002, 1003}));
  EXPECT_FALSE(app.mood_playback.current_song);
  EXPECT_FALSE(road.host->armed.contains(kMoodStepTimer));

  auto saved = read_mood_history(read_whole_file(*app.mood_memory.path).value_or(""));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  const Record& r = saved->front();
  EXPECT_EQ(r.asked, "late-night drive");
  EXPECT_EQ(r.title, "Night Drive");
  ASSERT_EQ(r.songs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(kSongs[i].title);
    EXPECT_EQ(r.songs[i].id, kSongs[i].id);
    EXPECT_EQ(r.songs[i].fate, SongFate::Whole);
    // Closed when the next song was sent, 1.2 s before the end; the last one
    // ran to its end before QQ Music went on.
    EXPECT_NEAR(r.songs[i].secs, i + 1 < 3 ? kSongs[i].length - 1.2 : kSongs[i].length, 0.01);
    EXPECT_EQ(r.songs[i].length, static_cast<float>(kSongs[i].length));
  }
}

}  // namespace
}  // namespace velka
