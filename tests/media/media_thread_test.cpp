// The media thread on scripted sessions: which session it follows, what it
// posts and in what order, the debounce of event bursts, the cover-art
// attempts and search, and the transport commands.
#include "media/media_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "fake_sessions.h"
#include "support/note_log.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::FakeManager;
using test::FakeSession;

// Fixed clock in Unix seconds: the loop gets it through world.unix_now, and timeline() stamps its
// updates with it, so expected positions do not depend on when the tests run.
constexpr double kNow = 1'800'000'000.0;
// Distance from 1601-01-01, where Windows date-times start, to 1970-01-01 in ticks of 100 ns.
// Adding it to Unix seconds times 1e7 gives such a date-time.
constexpr int64_t kTicks1970 = 116444736000000000;

// The third value is read as the album artist, whatever the parameter is called: the row "album
// artist fills in" below passes "Band" there and expects it as the artist.
SessionProperties props(std::string title, std::string artist = "Artist", std::string album = "") {
  return {title, artist, album};
}
SessionPlayback playing() { return {kPlaybackPlaying, 1.0}; }
SessionPlayback paused() { return {5, 1.0}; }
// Takes seconds and gives 100 ns ticks, so a length of 100 becomes 1,000,000,000. The start is 0
// and the update time is kNow, so no time has passed since the position was reported.
SessionTimeline timeline(double position, double length) {
  return {0, int64_t(length * 1e7), int64_t(position * 1e7), int64_t(kNow * 1e7) + kTicks1970};
}

// The loop on its own thread with a world that writes down what happens.
// The thread waits on its channel for ever, so the harness and its fakes
// are kept for the life of the process.
struct Harness : test::NoteLog {
  FakeManager manager;
  Sender<MediaCommand> sender;
  Receiver<MediaCommand> receiver;
  // Guards `bodies` and `asked` inside world.get, which runs on the loop's side while the test
  // goes on. Tests fill `bodies` before start().
  std::mutex mutex;
  std::map<std::string, std::string> bodies;  // the artwork service
  std::vector<std::string> asked;
  // Handed to the loop when its thread begins, so a test that wants another value sets it before
  // start().
  bool art_lookup = true, lyrics = true;
  // Held by a test while it fires a burst: the loop's pause before a reading
  // lasts until the whole burst is in, however slowly the test gets to fire.
  std::mutex burst;

  // Builds a world whose callbacks only write lines to the log, then runs the loop on a detached
  // thread. The callbacks and the thread hold `this`, so a Harness must never be destroyed or
  // moved after this call.
  void start() {
    auto [s, r] = make_channel<MediaCommand>();
    sender = s;
    receiver = std::move(r);
    MediaThreadWorld world;
    world.media = [this](MediaInfo m) {
      // The title is left out when there is no session, so a closed player always reads "media
      // none".
      note(m.has_session ? "media " + m.title + (m.playing ? " playing" : " paused") : "media none");
    };
    world.artwork = [this](std::optional<CoverImage> c) {
      note(c ? "artwork " + std::to_string(c->width) + "x" + std::to_string(c->height) : "artwork none");
    };
    world.lyrics = [this](std::string, std::string, std::optional<double> duration, std::string key) {
      // The length is cut to whole seconds, so 200.4 is logged as 200; with no length the line
      // ends after the key.
      note("lyrics " + key + (duration ? " " + std::to_string(int(*duration)) : ""));
    };
    world.refresh_later = [this](Sender<MediaCommand>) { note("refresh later"); };
    // The pause that lets events gather. The lock is taken only to wait for a test that holds
    // `burst`, and is dropped again on return.
    world.settle = [this] {
      std::this_thread::sleep_for(30ms);
      std::lock_guard wait(burst);
    };
    world.unix_now = [] { return kNow; };
    world.get = [this](const std::string& url) -> std::optional<std::string> {
      std::lock_guard lock(mutex);
      asked.push_back(url);
      auto it = bodies.find(url);
      if (it == bodies.end()) return std::nullopt;
      return it->second;
    };
    // Ignores the redirect check, as these scripted replies never redirect. Going through
    // world.get also puts picture addresses in `asked`, which is why a search that finds a cover
    // counts as two requests.
    world.get_picture = [get = world.get](const std::string& url, const RedirectCheck&) { return get(url); };
    world.artwork_base = "https://art.example";
    // The lambda is mutable because its own copy of the sender is moved into the loop. Manager,
    // receiver and the two switches are reached through `this`, and "loop ended" is logged only if
    // the loop returns.
    std::thread([this, world, s = sender]() mutable {
      media_session_loop(manager, std::move(s), receiver, art_lookup, lyrics, world);
      note("loop ended");
    }).detach();
  }

  void send(MediaCommand c) { (void)sender.send(c); }
};

Harness& harness() {
  // Their threads never end: kept (and reachable) until the process goes.
  static auto* kept = new std::vector<Harness*>;
  // The vector holds pointers, so its growth does not move a Harness that a running thread still
  // refers to.
  return *kept->emplace_back(new Harness);
}

using Log = std::vector<std::string>;

// With no session at the start there is no change to report, so not even "media none" or "artwork
// none" is expected.
TEST(MediaThread, NothingPlayingPostsNothing) {
  Harness& h = harness();
  h.start();
  EXPECT_TRUE(h.noted({}));
}

// When the manager cannot be watched the loop returns before it posts anything; "loop ended" is
// the only line.
TEST(MediaThread, AManagerWithoutChangeEventsEndsTheThread) {
  Harness& h = harness();
  h.manager.watchable = false;
  h.start();
  EXPECT_TRUE(h.noted({"loop ended"}));
}

TEST(MediaThread, TrackChangeOrderAndTheSameTrackComingBack) {
  Harness& h = harness();
  auto player = std::make_shared<FakeSession>("Spotify.exe");
  player->set(props("One"), playing(), timeline(3, 200.4));
  CoverImage thumb{std::vector<uint8_t>(4 * 4 * 4), 4, 4};
  player->set_thumbnail(thumb);
  h.manager.set_sessions({player}, player);
  h.start();
  // Media first, then the lookup (with the length), the cover cleared, and
  // the thumbnail found in the same reading.
  EXPECT_TRUE(h.noted({"media One playing", "lyrics Spotify.exe|One|Artist 200", "artwork none", "artwork 4x4"}));

  // The player closes: one none. Coming back with the same track starts no
  // new lookup and keeps the cover.
  player->set(std::nullopt, std::nullopt, std::nullopt);
  // The handlers stay registered on a session that has nothing to read, so its own event is enough
  // to make the loop see the player close and, further down, come back.
  player->fire();
  EXPECT_TRUE(h.noted({"media none"}));
  // A second event in the same empty state must not repeat "media none".
  player->fire();
  EXPECT_TRUE(h.noted({}));
  player->set(props("One"), playing(), timeline(3, 200.4));
  // The track key is the same as before the gap, so only the media line is due: a "lyrics" or
  // "artwork" line here would mean that the key or the cover was forgotten on closing.
  player->fire();
  EXPECT_TRUE(h.noted({"media One playing"}));

  // A new track: the whole order again.
  player->set(props("Two"), playing(), std::nullopt);
  // This reading has no timeline, so the lyrics line has no length. The old cover is cleared
  // first, even though the new thumbnail is the same picture.
  player->fire();
  EXPECT_TRUE(h.noted({"media Two playing", "lyrics Spotify.exe|Two|Artist", "artwork none", "artwork 4x4"}));
}

TEST(MediaThread, ABurstOfEventsIsOneReading) {
  Harness& h = harness();
  auto player = std::make_shared<FakeSession>("App");
  player->set(props("Song"), playing(), timeline(10, 100));
  h.manager.set_sessions({player}, player);
  h.start();
  // The session has no thumbnail, so the reading ends by asking for a later one to try the cover
  // again.
  EXPECT_TRUE(h.noted({"media Song playing", "lyrics App|Song|Artist 100", "artwork none", "refresh later"}));
  const int before = player->reads;
  {
    // The first event sends the loop into settle(), which cannot return while this lock is held.
    // All ten events are therefore in before the reading starts, and the debounce has to fold them
    // into one.
    std::lock_guard firing(h.burst);
    for (int i = 0; i < 10; ++i) player->fire();
  }
  // The track and its state are unchanged, so the one reading leaves no media line, only the
  // request for another cover attempt. A second reading would show as a second line here and in
  // the count below.
  EXPECT_TRUE(h.noted({"refresh later"}));
  EXPECT_EQ(player->reads - before, 1);
}

TEST(MediaThread, FollowsTheFirstPlayingSessionAndKeepsItsApplication) {
  Harness& h = harness();
  auto a = std::make_shared<FakeSession>("A");
  auto b = std::make_shared<FakeSession>("QQMusic.exe");
  auto c = std::make_shared<FakeSession>("C");
  a->set(props("Quiet"), paused(), std::nullopt);
  b->set(props("Loud"), playing(), std::nullopt);
  c->set(props("Also"), playing(), std::nullopt);
  // A is the system's current session but paused. B and C both play, and B is taken because it
  // comes first in the list.
  h.manager.set_sessions({a, b, c}, a);
  h.start();
  EXPECT_TRUE(h.noted({"media Loud playing", "lyrics QQMusic.exe|Loud|Artist", "artwork none", "refresh later"}));
  EXPECT_EQ(b->watches, 1);

  // It merely pauses: still followed (its own events only re-read).
  b->set(props("Loud"), paused(), std::nullopt);
  // C is still playing at this point, yet the followed session's own event does not start a new
  // choice; only the manager's event does.
  b->fire();
  EXPECT_TRUE(h.noted({"media Loud paused", "refresh later"}));

  // A sessions change: the same application under a new session object
  // keeps the old one and its handlers.
  auto b2 = std::make_shared<FakeSession>("QQMusic.exe");
  b2->set(props("Loud"), playing(), std::nullopt);
  h.manager.set_sessions({a, b2, c}, a);
  // The log shows which object is read: b2 would give "media Loud playing", while the old b is
  // still paused as last posted and so gives no media line. The zero counts below confirm that no
  // handlers were moved.
  h.manager.fire();
  EXPECT_TRUE(h.noted({"refresh later"}));
  EXPECT_EQ(b2->watches, 0);
  EXPECT_EQ(b->unwatches, 0);

  // Nothing plays: the system's current session is taken.
  c->set(props("Also"), paused(), std::nullopt);
  // B's application is gone from the list and neither A nor C plays, so the choice falls to the
  // current session, C, although A comes first.
  h.manager.set_sessions({a, c}, c);
  h.manager.fire();
  EXPECT_TRUE(h.noted({"media Also paused", "lyrics C|Also|Artist", "artwork none", "refresh later"}));
  // A switch takes the handlers off the session left behind and puts them on the new one, once
  // each.
  EXPECT_EQ(b->unwatches, 1);
  EXPECT_EQ(c->watches, 1);

  // An unreadable application id makes a switch, even to the same app.
  c->fail_app(true);
  h.manager.fire();
  // Waits on the counters, not on log lines, because this step is about the handlers. The exact
  // counts after it rule out a second switch from the same event.
  h.take_when([&] { return c->unwatches > 0 && c->watches > 1; });
  EXPECT_EQ(c->unwatches, 1);
  EXPECT_EQ(c->watches, 2);
}

TEST(MediaThread, TransportCommandsGoToTheFollowedSessionWithoutAReading) {
  Harness& h = harness();
  h.start();
  h.send(MediaCommand::PlayPause);  // no session: nothing at all
  EXPECT_TRUE(h.noted({}));

  auto player = std::make_shared<FakeSession>("App");
  player->set(props("Song"), playing(), std::nullopt);
  h.manager.set_sessions({player}, player);
  // The loop started with an empty manager, so it learns of the new session only through this
  // event.
  h.manager.fire();
  EXPECT_TRUE(h.noted({"media Song playing", "lyrics App|Song|Artist", "artwork none", "refresh later"}));
  const int reads = player->reads;
  h.send(MediaCommand::PlayPause);
  h.send(MediaCommand::Next);
  h.send(MediaCommand::Previous);
  // The wait ends when all three commands have arrived, and the empty log shows that none of them
  // made the loop post anything.
  EXPECT_EQ(h.take_when([&] { return player->toggles && player->nexts && player->previouses; }), Log{});
  EXPECT_EQ(player->toggles, 1);
  EXPECT_EQ(player->nexts, 1);
  EXPECT_EQ(player->previouses, 1);
  // A command alone does not re-read the session; a new state would come in through the session's
  // events.
  EXPECT_EQ(player->reads, reads);
}

TEST(MediaThread, WithoutThumbnailsFourAttemptsAndOneSearch) {
  // `attempts_to_cover` is the number of thumbnail requests made when the search supplies the
  // cover, and `requests` counts every address asked for, search and picture together.
  struct Case {
    const char* what;
    bool art_lookup;
    std::string reply;  // of the search service
    int attempts_to_cover;  // 0: never
    size_t requests;
  };
  // Artist and title are joined by "+" into one term, here "Artist" and "Song".
  const std::string search = "https://art.example/search?term=Artist+Song&entity=song&limit=1";
  const Case cases[] = {
      {"found by the search", true, R"({"results":[{"artworkUrl100":"https://img.example/a/100x100bb.jpg"}]})", 2, 2},
      {"empty results", true, R"({"results":[]})", 0, 1},
      {"lookup off", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    // A new harness for each row, since attempts, log and counters belong to one run of the loop.
    Harness& h = harness();
    h.art_lookup = c.art_lookup;
    h.bodies[search] = c.reply;
    // The search reply names a 100x100bb picture, but the 300x300bb one is asked for. This body
    // stands for a picture of 600 by 300, and with the longer side brought to 256 the height is
    // 300 * 256 / 600 = 128, hence "artwork 256x128" below.
    h.bodies["https://img.example/a/300x300bb.jpg"] = "IMG:600:300";
    auto player = std::make_shared<FakeSession>("App");
    player->set(props("Song"), playing(), std::nullopt);
    h.manager.set_sessions({player}, player);
    h.start();
    // Each re-reading is asked for once the one before has begun: asked
    // sooner, two would be one. When the last has begun, the ones before
    // it have all ended.
    Log all = h.take_when([&] { return player->reads > 0; });
    // With the first reading this makes six. At least five have ended when the counts are checked,
    // one more than the four attempts allowed, so an attempt too many would show.
    for (int i = 0; i < 5; ++i) {  // the delayed re-readings
      const int reads = player->reads;
      h.send(MediaCommand::Refresh);
      for (auto& line : h.take_when([&] { return player->reads > reads; })) all.push_back(line);
    }
    // A row that never gets a cover uses up all four attempts; a cover found by the search stops
    // them at two.
    EXPECT_EQ(player->thumbnail_asks, c.attempts_to_cover ? c.attempts_to_cover : 4) << c.what;
    const bool covered = std::find(all.begin(), all.end(), "artwork 256x128") != all.end();
    EXPECT_EQ(covered, c.attempts_to_cover != 0) << c.what;
    // The row "empty results" goes on to four thumbnail attempts but makes only one request: a
    // search that found nothing is not repeated for the same track.
    EXPECT_EQ(h.asked.size(), c.requests) << c.what;
    const auto refreshes = std::count(all.begin(), all.end(), "refresh later");
    // One later reading is asked for per thumbnail attempt, so the numbers match those above: two
    // with a cover, four without.
    EXPECT_EQ(refreshes, c.attempts_to_cover ? 2 : 4) << c.what;
  }
}

TEST(MediaReading, TimelineAndArtistRules) {
  // `session` says whether the reading counts as a session at all; where it is false, artist and
  // timeline are not compared.
  struct Case {
    const char* what;
    std::optional<SessionProperties> p;
    std::optional<SessionPlayback> pb;
    std::optional<SessionTimeline> t;
    bool session;
    std::string artist;
    std::optional<MediaTimeline> want;
  };
  // Two seconds ahead of kNow, for the rule that an update time in the future is replaced by the
  // present.
  const int64_t future = int64_t((kNow + 2) * 1e7) + kTicks1970;
  const int64_t past = int64_t((kNow - 4) * 1e7) + kTicks1970;
  // Positions and lengths count from the start time: start 2 s, end 12 s and position 5 s give
  // position 3 and length 10. A length of exactly 1.0 s is too short for a timeline, and a missing
  // or negative rate becomes 1.
  const Case cases[] = {
      {"1.0 s has no timeline", props("T"), playing(), SessionTimeline{0, 10000000, 0, past}, true, "Artist",
       std::nullopt},
      {"1.01 s has one", props("T"), playing(), SessionTimeline{0, 10100000, 5000000, past}, true, "Artist",
       MediaTimeline{0.5, 1.01, kNow - 4, 1}},
      {"start time counts", props("T"), SessionPlayback{4, 2.0}, SessionTimeline{20000000, 120000000, 50000000, past},
       true, "Artist", MediaTimeline{3, 10, kNow - 4, 2}},
      {"update in the future is now", props("T"), SessionPlayback{4, std::nullopt},
       SessionTimeline{0, 1000000000, 0, future}, true, "Artist", MediaTimeline{0, 100, kNow, 1}},
      {"no update time is now", props("T"), SessionPlayback{4, -1.0}, SessionTimeline{0, 1000000000, 0, std::nullopt},
       true, "Artist", MediaTimeline{0, 100, kNow, 1}},
      {"unreadable position", props("T"), playing(), SessionTimeline{0, 1000000000, std::nullopt, past}, true,
       "Artist", std::nullopt},
      {"album artist fills in", props("T", "", "Band"), playing(), std::nullopt, true, "Band", std::nullopt},
      {"both empty", props("T", "", ""), playing(), std::nullopt, true, "", std::nullopt},
      {"empty title", props(""), playing(), std::nullopt, false, "", std::nullopt},
      {"no properties", std::nullopt, playing(), std::nullopt, false, "", std::nullopt},
      {"no status", props("T"), SessionPlayback{std::nullopt, 1.0}, std::nullopt, false, "", std::nullopt},
  };
  for (const Case& c : cases) {
    FakeSession s("App");
    s.set(c.p, c.pb, c.t);
    MediaInfo info = read_media_info(&s, kNow);
    EXPECT_EQ(info.has_session, c.session) << c.what;
    if (!c.session) continue;
    EXPECT_EQ(info.artist, c.artist) << c.what;
    EXPECT_EQ(info.timeline.has_value(), c.want.has_value()) << c.what;
    // EXPECT_EQ does not stop the test, so both values are checked again before they are
    // dereferenced.
    if (info.timeline && c.want) {
      EXPECT_NEAR(info.timeline->position, c.want->position, 1e-6) << c.what;
      EXPECT_NEAR(info.timeline->length, c.want->length, 1e-6) << c.what;
      // Doubles near 1.8 billion are about 2.4e-7 s apart, so the update time gets a wider margin
      // than position and length.
      EXPECT_NEAR(info.timeline->updated, c.want->updated, 1e-3) << c.what;
      EXPECT_EQ(info.timeline->rate, c.want->rate) << c.what;
    }
  }
  // The fake has an application id but no properties. The key must still be empty in all its
  // parts, so nothing of an unreadable session leaks into it.
  EXPECT_EQ(media_track_key(read_media_info(&*std::make_shared<FakeSession>("P"), kNow)), "||");
}

// Artist and application are fixed, so two results differ only in title, play state and timeline.
MediaInfo info(std::string title, bool play, std::optional<MediaTimeline> t = std::nullopt) {
  return {true, title, "A", "App", play, t};
}

TEST(MediaChangeRule, WhatIsWorthAnEvent) {
  const MediaTimeline base{30, 200, kNow - 10, 1};  // at 40 s now while playing
  // The rate stays 1 as in `base`, which leaves position, length and update time as the only
  // differences.
  auto with = [&](double position, double length, double updated) {
    return MediaTimeline{position, length, updated, 1};
  };
  struct Case {
    const char* what;
    MediaInfo last, fresh;
    bool post;
  };
  // While playing, the old timeline predicts 30 + 10 = 40 s: 41.49 is 1.49 s off and stays quiet.
  // Paused, the prediction stays at 30, so 31 is quiet and 31.5 is posted. Both limits, 1.5 s for
  // the position and 0.5 s for the length, already count as a change when reached exactly.
  const Case cases[] = {
      {"nothing then nothing", {}, {}, false},
      {"something then nothing", info("T", true), {}, true},
      {"nothing then something", {}, info("T", true), true},
      {"other title", info("T", true), info("U", true), true},
      {"paused", info("T", true), info("T", false), true},
      {"timeline appears", info("T", true), info("T", true, base), true},
      {"length just under 0.5 s longer", info("T", true, base), info("T", true, with(40, 200.49, kNow)), false},
      {"length 0.5 s longer", info("T", true, base), info("T", true, with(40, 200.5, kNow)), true},
      {"timeline confirms the run", info("T", true, base), info("T", true, with(40, 200, kNow)), false},
      {"jump just under 1.5 s", info("T", true, base), info("T", true, with(41.49, 200, kNow)), false},
      {"seek 10 s", info("T", true, base), info("T", true, with(50, 200, kNow)), true},
      {"paused: no running on", info("T", false, base), info("T", false, with(31, 200, kNow)), false},
      {"paused: moved 1.5 s", info("T", false, base), info("T", false, with(31.5, 200, kNow)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(media_change_worth_posting(c.last, c.fresh, kNow), c.post) << c.what;
}

TEST(ArtworkSearch, TermAddressAndWhereAPictureMayComeFrom) {
  // The defaults keep plain rows short: no redirect, a public service, a picture received. `got`
  // matters only in rows that fetch something.
  struct Case {
    const char* what;
    std::string artist;
    std::string art_url;
    std::vector<std::string> fetched;      // the picture addresses asked for, in order
    std::optional<std::string> redirect{};  // where the picture address sends the client
    std::string base = "https://art.example";
    bool got = true;
  };
  const Case cases[] = {
      {"sized up", "Ann", "https://img.example/x/100x100bb.jpg", {"https://img.example/x/300x300bb.jpg"}},
      {"no size mark: unchanged", "Ann", "https://img.example/x/cover.png", {"https://img.example/x/cover.png"}},
      {"not http", "Ann", "file:///C:/Windows/win.ini", {}},
      {"loopback picture from a public service", "Ann", "http://127.0.0.1:8080/100x100bb.jpg", {}},
      {"private picture from a public service", "Ann", "http://192.168.1.10/a.jpg", {}},
      {"redirect to another public host", "Ann", "https://img.example/a.jpg",
       {"https://img.example/a.jpg", "https://cdn.example/a.jpg"}, "https://cdn.example/a.jpg"},
      {"redirect into the local network", "Ann", "https://img.example/a.jpg", {"https://img.example/a.jpg"},
       "http://192.168.1.1/admin", "https://art.example", false},
      {"redirect to loopback", "Ann", "https://img.example/a.jpg", {"https://img.example/a.jpg"},
       "http://127.0.0.1:8080/a.jpg", "https://art.example", false},
      {"a loopback service: a redirect on its own host", "Ann", "http://127.0.0.1:9/a.jpg",
       {"http://127.0.0.1:9/a.jpg", "http://127.0.0.1:5000/b.jpg"}, "http://127.0.0.1:5000/b.jpg",
       "http://127.0.0.1:9"},
      {"a loopback service: a redirect to another loopback host", "Ann", "http://127.0.0.1:9/a.jpg",
       {"http://127.0.0.1:9/a.jpg"}, "http://[::1]:9/b.jpg", "http://127.0.0.1:9", false},
  };
  for (const Case& c : cases) {
    MediaThreadWorld world;
    world.artwork_base = c.base;
    std::vector<std::string> searched, fetched;
    world.get = [&](const std::string& url) -> std::optional<std::string> {
      searched.push_back(url);
      return R"({"results":[{"artworkUrl100":")" + c.art_url + R"("}]})";
    };
    // Stands for the HTTP client: a redirect's target is asked only when
    // the check lets it through.
    world.get_picture = [&](const std::string& url, const RedirectCheck& may_follow) -> std::optional<std::string> {
      // Noted before the redirect is judged, so the first address appears even when its target is
      // refused.
      fetched.push_back(url);
      if (!c.redirect) return "bytes";
      // A missing check counts as a refusal, so the row with an allowed redirect also proves that
      // search_artwork passes one.
      if (!may_follow || !may_follow(*c.redirect)) return std::nullopt;
      fetched.push_back(*c.redirect);
      return "bytes";
    };
    auto got = search_artwork(world, c.artist, "Blue Sky");
    // Comparing the whole list also proves that exactly one search was made for the row.
    EXPECT_EQ(searched, std::vector<std::string>{c.base + "/search?term=" + c.artist + "+Blue+Sky&entity=song&limit=1"})
        << c.what;
    EXPECT_EQ(fetched, c.fetched) << c.what;
    // Rows that fetch nothing must give no picture, although their `got` has its default of true.
    EXPECT_EQ(got.has_value(), c.got && !c.fetched.empty()) << c.what;
  }
  // An empty artist leaves the leading space: "+Blue+Sky".
  MediaThreadWorld world;
  world.artwork_base = "http://127.0.0.1:9";
  std::string first;
  world.get = [&](const std::string& url) -> std::optional<std::string> {
    // Keeps the first address only, so any later request would not disturb the comparison.
    if (first.empty()) first = url;
    return std::nullopt;
  };
  search_artwork(world, "", "Blue Sky");
  EXPECT_EQ(first, "http://127.0.0.1:9/search?term=+Blue+Sky&entity=song&limit=1");

  // A service on a loopback address may name pictures on that same host only.
  EXPECT_TRUE(artwork_address_allowed("http://127.0.0.1:5000/a.jpg", "http://127.0.0.1:9"));
  // A loopback service gains no access to the rest of the local network: a private address is not
  // its own host.
  EXPECT_FALSE(artwork_address_allowed("http://10.0.0.2/a.jpg", "http://127.0.0.1:9"));
  EXPECT_TRUE(artwork_address_allowed("https://img.example/a.jpg", "http://127.0.0.1:9"));
  EXPECT_FALSE(artwork_address_allowed("ftp://img.example/a.jpg", "https://art.example"));
}

TEST(CoverSize, AtMost256OnTheLongerSideNeverEnlarged) {
  struct Case {
    uint32_t w, h, want_w, want_h;
  };
  // 1000x500 scales by 256/1000 to 256x128. For 3000x1 the height would be 0.085 and is raised to
  // 1, and 0x0 becomes 1x1 for the same reason. For 257x3 the height is 2.99 and must come out as
  // 3, not be cut to 2.
  const Case cases[] = {{1000, 500, 256, 128}, {100, 40, 100, 40}, {3000, 1, 256, 1},
                        {300, 300, 256, 256},  {0, 0, 1, 1},       {257, 3, 256, 3}};
  for (const Case& c : cases) {
    CoverSize s = cover_size_for(c.w, c.h);
    EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace velka
