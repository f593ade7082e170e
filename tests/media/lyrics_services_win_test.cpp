// The lyrics lookup and the artwork search through the program's own HTTP
// client against the fake lyrics and artwork services on loopback: what each
// track gets, and the very requests the services saw.
#include <gtest/gtest.h>
#include <objbase.h>

#include <chrono>
#include <thread>
#include <utility>

#include "fake_sessions.h"
#include "json/json.h"
#include "media/cover_decode_win.h"
#include "media/lyrics.h"
#include "media/media_thread.h"
#include "net/http.h"
#include "support/fake_service_win.h"
#include "support/note_log.h"

namespace velka {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using Paths = std::vector<std::string>;

// Reads the service's own request log, oldest first. A failed request, a reply that is not JSON or
// one that is not an array gives an empty list, which looks the same as no requests. The expected
// lists in the tests name no /seen, so they rely on the service leaving these queries out of the
// log.
Paths seen(const FakeService& fake) {
  Paths out;
  auto body = http_get_ok_body(fake.url("/seen"));
  if (!body) return out;
  auto list = json::parse(*body);
  if (!list || !list->is_array()) return out;
  // An entry that is not a string becomes "?" and is not dropped, so the positions that seen_since
  // counts by stay right and the comparison shows the odd entry.
  for (const json::Value& v : list->as_array()) out.push_back(v.is_string() ? v.as_string() : "?");
  return out;
}

// What the fake saw after the first `from` requests.
Paths seen_since(const FakeService& fake, size_t from) {
  Paths all = seen(fake);
  // With five requests logged and from = 3 this gives the last two. The test on from also covers a
  // log that came back shorter than before, where begin() + from would lie past the end.
  return from < all.size() ? Paths(all.begin() + static_cast<ptrdiff_t>(from), all.end()) : Paths{};
}

// One expected lyric line, its start in seconds, held against the start_seconds and text of a
// fetched line.
struct Line {
  double start;
  std::string text;
};

// The cases share one running service whose log keeps growing, so each is judged by the requests
// it added. Together they walk the lookup's steps: the direct get, the search of the same
// database, the second service's song search and at last that song's lyric. A step is asked only
// when those before it gave nothing usable.
TEST(LyricsServicesWin, EachStepOfTheLookupOverHttp) {
  auto fake = FakeService::start("lyrics_services");
  ASSERT_TRUE(fake) << "the fake lyrics services did not start";
  LyricsServices services = public_lyrics_services();
  // Both services are pointed at the same fake, so a single log holds the requests to both in the
  // order they were made. Without these two lines the lookup would go out to the public services.
  services.synced_base = fake->url("");
  services.music_base = fake->url("");

  // Shared by the cases whose lyrics come from song 900 or 31 of the second service.
  const Line three[] = {{0.5, "one"}, {2.0, "two"}, {3.5, "three"}};
  // A want of nullopt means the lookup must find no lyrics, and a duration of nullopt means the
  // request carries no duration parameter. asked is the complete list of requests in order, so one
  // too many fails the case just as a missing one does.
  struct Case {
    const char* what;
    std::string artist, title;
    std::optional<double> duration;
    std::optional<std::vector<Line>> want;
    Paths asked;
  };
  // The requests are compared as written, so parameter order and encoding count. A space goes out
  // as +, the get names the artist first while the search names the track first, and the second
  // service gets title and artist as one phrase. With an empty artist that phrase keeps its
  // joining space, hence "Lonely+Title+".
  const Case cases[] = {
      {"direct get, 212.5 s sent as 213", "Ann Lee", "Blue Sky", 212.5, {{{1.0, "Blue sky"}, {4.5, "so high"}}},
       {"/api/get?artist_name=Ann+Lee&track_name=Blue+Sky&duration=213"}},
      // Rounded up, 210.5 is within the database's 2 s of 213; cut down it
      // would not be.
      {"a half rounds away from zero", "Ann Lee", "Blue Sky", 210.5, {{{1.0, "Blue sky"}, {4.5, "so high"}}},
       {"/api/get?artist_name=Ann+Lee&track_name=Blue+Sky&duration=211"}},
      {"a length the database does not know leads to the search", "Ann Lee", "Blue Sky", 300.0,
       {{{9.0, "found by the search"}}},
       {"/api/get?artist_name=Ann+Lee&track_name=Blue+Sky&duration=300",
        "/api/search?track_name=Blue+Sky&artist_name=Ann+Lee"}},
      {"UTF-8 words are percent-encoded", "周杰伦", "晴天", std::nullopt, {{{29.1, "故事的小黄花"}}},
       {"/api/get?artist_name=%E5%91%A8%E6%9D%B0%E4%BC%A6&track_name=%E6%99%B4%E5%A4%A9"}},
      {"null lyrics, then the first usable search entry", "Mira", "Paper Moon", std::nullopt,
       {{{3.0, "Paper moon"}, {6.5, "over the sea"}}},
       {"/api/get?artist_name=Mira&track_name=Paper+Moon", "/api/search?track_name=Paper+Moon&artist_name=Mira"}},
      {"second service: the first song that matches, sorted", "Kai", "Night Drive", 95.0,
       {{{0.5, "Night"}, {2.0, "drive"}, {3.5, "on"}}},
       {"/api/get?artist_name=Kai&track_name=Night+Drive&duration=95",
        "/api/search?track_name=Night+Drive&artist_name=Kai", "/api/search/get?s=Night+Drive+Kai&type=1&limit=5",
        "/api/song/lyric?id=4242&lv=1"}},
      {"two lines from the second service are none, and no second try", "Kai", "Short Song", std::nullopt,
       std::nullopt,
       {"/api/get?artist_name=Kai&track_name=Short+Song", "/api/search?track_name=Short+Song&artist_name=Kai",
        "/api/search/get?s=Short+Song+Kai&type=1&limit=5", "/api/song/lyric?id=77&lv=1"}},
      {"error statuses pass on", "Static", "Broken Radio", std::nullopt, {{three[0], three[1], three[2]}},
       {"/api/get?artist_name=Static&track_name=Broken+Radio", "/api/search?track_name=Broken+Radio&artist_name=Static",
        "/api/search/get?s=Broken+Radio+Static&type=1&limit=5", "/api/song/lyric?id=900&lv=1"}},
      {"a failed lyric request ends the lookup", "Static", "Lost Lyric", std::nullopt, std::nullopt,
       {"/api/get?artist_name=Static&track_name=Lost+Lyric", "/api/search?track_name=Lost+Lyric&artist_name=Static",
        "/api/search/get?s=Lost+Lyric+Static&type=1&limit=5", "/api/song/lyric?id=901&lv=1"}},
      {"bodies that are not JSON", "Static", "Not Json", std::nullopt, std::nullopt,
       {"/api/get?artist_name=Static&track_name=Not+Json", "/api/search?track_name=Not+Json&artist_name=Static",
        "/api/search/get?s=Not+Json+Static&type=1&limit=5", "/api/song/lyric?id=902&lv=1"}},
      {"an empty artist is an empty value", "", "Lonely Title", std::nullopt, {{three[0], three[1], three[2]}},
       {"/api/get?artist_name=&track_name=Lonely+Title", "/api/search?track_name=Lonely+Title&artist_name=",
        "/api/search/get?s=Lonely+Title+&type=1&limit=5", "/api/song/lyric?id=31&lv=1"}},
      {"known nowhere", "Nobody", "Nothing", std::nullopt, std::nullopt,
       {"/api/get?artist_name=Nobody&track_name=Nothing", "/api/search?track_name=Nothing&artist_name=Nobody",
        "/api/search/get?s=Nothing+Nobody&type=1&limit=5"}},
      {"an empty title asks nothing", "Ann Lee", "", 212.5, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const size_t before = seen(*fake).size();
    // The lookup must hand this key back unchanged, also when it finds nothing, so that whoever
    // receives the result can tell which track it belongs to.
    const std::string key = "Player.exe|" + c.title + "|" + c.artist;
    LyricsResult r = fetch_synced_lyrics(services, c.artist, c.title, c.duration, key);
    EXPECT_EQ(r.track_key, key) << c.what;
    const Paths asked = seen_since(*fake, before);
    EXPECT_EQ(asked, c.asked) << c.what;
    // Four is the longest way through: get, search, second search, lyric. The bound is stated
    // apart from the table, so a new case with a longer list fails here.
    EXPECT_LE(asked.size(), 4u) << c.what;
    EXPECT_EQ(r.lines.has_value(), c.want.has_value()) << c.what;
    // The checks are EXPECTs so that a failing case does not hide the ones after it. This line and
    // the size check below therefore have to skip the case before a missing result is dereferenced
    // or a shorter list is indexed past its end.
    if (!r.lines || !c.want) continue;
    EXPECT_EQ(r.lines->size(), c.want->size()) << c.what;
    if (r.lines->size() != c.want->size()) continue;
    for (size_t i = 0; i < r.lines->size(); ++i) {
      EXPECT_DOUBLE_EQ((*r.lines)[i].start_seconds, (*c.want)[i].start) << c.what << " line " << i;
      EXPECT_EQ((*r.lines)[i].text, (*c.want)[i].text) << c.what << " line " << i;
    }
  }
}

// The width and height of a PNG, read from its header.
std::optional<std::pair<uint32_t, uint32_t>> png_size(std::string_view bytes) {
  // A PNG opens with 8 signature bytes, then the first chunk's 4-byte length, its type "IHDR" at
  // 12, the width at 16 and the height at 20, which makes 24 bytes in all. The length is tested
  // first because substr throws when it starts past the end and be32 indexes without a check.
  if (bytes.size() < 24 || bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n" || bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    // Bytes come most significant first: 00 00 01 2C gives 1 << 8 | 0x2C, which is 256 + 44 = 300.
    // The cast matters where char is signed, since a byte from 0x80 up would otherwise turn
    // negative and set all the higher bits.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::pair{be32(16), be32(20)};
}

// The search service, with two more picture servers: one on the same host
// at another port (which can send a redirect on to the other host), one on
// another loopback host.
class ArtworkWin : public ::testing::Test {
 protected:
  // The start order follows the addresses: the server at the other port needs the other host's
  // address for its redirects, and the search service needs both. A failed ASSERT here ends SetUp,
  // and GoogleTest then does not run the test body.
  void SetUp() override {
    other_host_ = FakeService::start("artwork_search", "::1");
    ASSERT_TRUE(other_host_) << "the fake picture server on ::1 did not start";
    other_port_ = FakeService::start("artwork_search", "127.0.0.1", 60, {"--set", "other_host=" + other_host_->url("")});
    ASSERT_TRUE(other_port_) << "the fake picture server did not start";
    search_ = FakeService::start("artwork_search", "127.0.0.1", 60,
                                 {"--set", "other_port=" + other_port_->url(""), "--set",
                                  "other_host=" + other_host_->url("")});
    ASSERT_TRUE(search_) << "the fake artwork search did not start";
    // Only the parts of the world that search_artwork needs are filled in here; the media thread
    // test copies this and adds the rest. get_picture passes the caller's redirect check on to the
    // HTTP client, and without it the client would follow a redirect to the other host.
    world_.get = [](const std::string& url) { return http_get_ok_body(url); };
    world_.get_picture = [](const std::string& url, const RedirectCheck& may_follow) {
      return http_get_ok_body(url, may_follow);
    };
    world_.artwork_base = search_->url("");
  }
  std::unique_ptr<FakeService> other_host_, other_port_, search_;
  MediaThreadWorld world_;
};

// Runs search_artwork for one track after another and checks both what came back and which server
// was asked. The two logs show how far a refused picture got: up to the redirect that was turned
// down, and no further.
TEST_F(ArtworkWin, SearchRewriteAndWhereThePictureMayComeFrom) {
  using Size = std::pair<uint32_t, uint32_t>;
  // The picture is recognised by its pixel size, which differs between the covers served: 300 by
  // 300 for blue-sky, 300 by 200 for lonely and 120 by 80 for plain. nullopt means that no bytes
  // may come back.
  struct Case {
    const char* what;
    std::string artist, title;
    std::optional<Size> picture;
    Paths asked;             // of the search service
    Paths asked_other_port;  // of the server at the other port
  };
  const std::string tail = "&entity=song&limit=1";
  // In a /hop/ path the word after it names the target and the rest is the path asked there. "Hop
  // Twice" thus asks the search server for /hop/other_port/hop/other_host/..., which leads to
  // /hop/other_host/... at the other port, and the chain stops there because the next target is
  // the other host.
  const Case cases[] = {
      {"found, asked at 300 pixels", "Ann Lee", "Blue Sky", Size{300, 300},
       {"/search?term=Ann+Lee+Blue+Sky" + tail, "/art/blue-sky/300x300bb.png"}, {}},
      {"no artist: a leading +", "", "Lonely Title", Size{300, 200},
       {"/search?term=+Lonely+Title" + tail, "/art/lonely/300x300bb.png"}, {}},
      {"an address without the size mark is fetched as it is", "Kai", "Plain Cover", Size{120, 80},
       {"/search?term=Kai+Plain+Cover" + tail, "/art/plain/cover.png"}, {}},
      {"empty results", "Mira", "Paper Moon", std::nullopt, {"/search?term=Mira+Paper+Moon" + tail}, {}},
      {"a record without the cover address", "Kai", "Night Drive", std::nullopt,
       {"/search?term=Kai+Night+Drive" + tail}, {}},
      {"an error status", "Static", "Broken Radio", std::nullopt, {"/search?term=Static+Broken+Radio" + tail}, {}},
      {"a reply that is not JSON", "Static", "Not Json", std::nullopt, {"/search?term=Static+Not+Json" + tail}, {}},
      {"the picture is missing", "Kai", "Gone Picture", std::nullopt,
       {"/search?term=Kai+Gone+Picture" + tail, "/art/gone/300x300bb.png"}, {}},
      {"the same host at another port may serve it", "Kai", "Other Port", Size{300, 300},
       {"/search?term=Kai+Other+Port" + tail}, {"/art/blue-sky/300x300bb.png"}},
      {"another loopback host may not", "Kai", "Other Host", std::nullopt, {"/search?term=Kai+Other+Host" + tail}, {}},
      // The picture's redirects: each target must pass the same rule.
      {"a redirect on the same server", "Kai", "Hop Here", Size{120, 80},
       {"/search?term=Kai+Hop+Here" + tail, "/hop/here/art/plain/cover.png", "/art/plain/cover.png"}, {}},
      {"a redirect to the same host at another port", "Kai", "Hop Other Port", Size{300, 300},
       {"/search?term=Kai+Hop+Other+Port" + tail, "/hop/other_port/art/blue-sky/300x300bb.png"},
       {"/art/blue-sky/300x300bb.png"}},
      {"a redirect to another loopback host is not followed", "Kai", "Hop Other Host", std::nullopt,
       {"/search?term=Kai+Hop+Other+Host" + tail, "/hop/other_host/art/blue-sky/300x300bb.png"}, {}},
      {"nor is a second redirect there", "Kai", "Hop Twice", std::nullopt,
       {"/search?term=Kai+Hop+Twice" + tail, "/hop/other_port/hop/other_host/art/blue-sky/300x300bb.png"},
       {"/hop/other_host/art/blue-sky/300x300bb.png"}},
      // localhost reaches the same machine, but by another name: the rule
      // compares hosts as written, so this is another host.
      {"a redirect to the same server by the name localhost", "Kai", "Hop By Name", std::nullopt,
       {"/search?term=Kai+Hop+By+Name" + tail, "/hop/by_name/art/blue-sky/300x300bb.png"}, {}},
  };
  for (const Case& c : cases) {
    const size_t before = seen(*search_).size(), before_other = seen(*other_port_).size();
    auto bytes = search_artwork(world_, c.artist, c.title);
    EXPECT_EQ(seen_since(*search_, before), c.asked) << c.what;
    EXPECT_EQ(seen_since(*other_port_, before_other), c.asked_other_port) << c.what;
    EXPECT_EQ(bytes.has_value(), c.picture.has_value()) << c.what;
    if (bytes && c.picture) {
      EXPECT_EQ(png_size(*bytes), c.picture) << c.what;
    }
  }
  // The other host was reachable all along, directly and by redirect: only
  // the rule kept it unasked.
  EXPECT_EQ(seen(*other_host_), Paths{});
  // These two requests must stay below the empty-log check, because they reach the other host
  // themselves and fill its log. The first passes no redirect check, so the client follows the
  // hop.
  auto redirected = http_get_ok_body(other_port_->url("/hop/other_host/art/blue-sky/300x300bb.png"));
  ASSERT_TRUE(redirected);
  EXPECT_EQ(png_size(*redirected), (std::pair<uint32_t, uint32_t>{300, 300}));
  auto direct = http_get_ok_body(other_host_->url("/art/blue-sky/300x300bb.png"));
  ASSERT_TRUE(direct);
  EXPECT_EQ(png_size(*direct), (std::pair<uint32_t, uint32_t>{300, 300}));
}

// The scripted sessions of the media thread's tests, with the program's own
// decoder, so that the picture the search brought is decoded for real.
class DecodingManager final : public MediaSessionManager {
 public:
  std::vector<std::shared_ptr<MediaSession>> sessions() override { return scripted.sessions(); }
  std::shared_ptr<MediaSession> current_session() override { return scripted.current_session(); }
  bool watch_sessions(std::function<void()> changed) override { return scripted.watch_sessions(std::move(changed)); }
  std::optional<CoverImage> decode_image(std::string_view bytes) override {
    // The interface knows only a cover or none, so the decoder's reason for a failure is dropped
    // here.
    auto image = decode_cover_image(bytes);
    if (!image) return std::nullopt;
    return std::move(*image);
  }
  test::FakeManager scripted;
};

// Takes the loop through three readings of one track whose session has no thumbnail. The first
// starts the lyrics lookup and asks for a re-reading, the second turns to the artwork search, and
// the third must leave the found cover alone.
TEST_F(ArtworkWin, MediaThreadPostsTheSearchedCoverAndStartsTheLookup) {
  auto lyrics = FakeService::start("lyrics_services");
  ASSERT_TRUE(lyrics) << "the fake lyrics services did not start";
  LyricsServices services = public_lyrics_services();
  services.synced_base = services.music_base = lyrics->url("");

  // The loop never returns (it holds a sender of its own channel), so what it
  // uses stays for the life of the process.
  struct Run {
    DecodingManager manager;
    test::NoteLog posted;  // what the media thread posted, in order
    Receiver<MediaCommand> receiver;
  };
  // Never deleted on purpose: the detached thread goes on using the manager, the log and the
  // receiver after the test has returned.
  Run& run = *new Run;
  auto player = std::make_shared<test::FakeSession>("Player.exe");
  // The length of 2'125'000'000 ticks of 100 ns is 212.5 s, which the lookup sends as
  // duration=213.
  player->set(SessionProperties{"Blue Sky", "Ann Lee", ""}, SessionPlayback{kPlaybackPlaying, 1.0},
              SessionTimeline{0, 2'125'000'000, 100'000'000, std::nullopt});
  // Done before the thread starts, so the first reading already finds the player.
  run.manager.scripted.set_sessions({player}, player);

  // The copy brings the HTTP functions and the search address from SetUp. The callbacks added
  // below write into one log, which makes the order between different kinds of posts testable.
  MediaThreadWorld world = world_;
  world.media = [&run](MediaInfo m) { run.posted.note("media " + m.title); };
  world.artwork = [&run](std::optional<CoverImage> c) {
    run.posted.note(c ? "artwork " + std::to_string(c->width) + "x" + std::to_string(c->height) : "artwork none");
  };
  // The lookup runs to its end inside the callback, so its note is in the log before the callback
  // returns. services is captured by value because the loop keeps this function after the test's
  // own variables are gone.
  world.lyrics = [&run, services](std::string artist, std::string title, std::optional<double> duration,
                                  std::string key) {
    LyricsResult r = fetch_synced_lyrics(services, artist, title, duration, key);
    run.posted.note("lyrics " + r.track_key.value_or("?") + " " + std::to_string(r.lines ? r.lines->size() : 0));
  };
  // Only noted and not scheduled: the test sends each Refresh itself and so decides when the next
  // reading happens.
  world.refresh_later = [&run](Sender<MediaCommand>) { run.posted.note("refresh later"); };
  world.settle = [] { std::this_thread::sleep_for(10ms); };
  world.unix_now = unix_now_secs;

  auto [sender, receiver] = make_channel<MediaCommand>();
  run.receiver = std::move(receiver);
  // run is a reference, so capturing it by reference binds to the heap object and not to a local
  // of the test. The world and the sender are copies the thread owns, and the test keeps its own
  // sender for the Refresh commands.
  std::thread([&run, world, s = sender]() mutable {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // as the media thread joins it
    media_session_loop(run.manager, std::move(s), run.receiver, true, true, world);
  }).detach();

  // The first reading: no thumbnail, a re-reading asked for, no search yet.
  ASSERT_TRUE(run.posted.noted({"media Blue Sky", "lyrics Player.exe|Blue Sky|Ann Lee 2", "artwork none", "refresh later"}));
  // One request only, since the direct get already had the lyrics.
  EXPECT_EQ(seen(*lyrics), Paths{"/api/get?artist_name=Ann+Lee&track_name=Blue+Sky&duration=213"});
  // A single missing thumbnail must not start the artwork search.
  EXPECT_EQ(seen(*search_), Paths{});

  // The second fails too and the search follows at once.
  (void)sender.send(MediaCommand::Refresh);
  // The search brought a 300 by 300 PNG and the post says 256 by 256, so the bytes went through
  // the program's decoder, which scaled them. The scripted manager's own decode_image takes only
  // "IMG:" text and would have posted no cover.
  ASSERT_TRUE(run.posted.noted({"refresh later", "artwork 256x256"}));
  EXPECT_EQ(seen(*search_), (Paths{"/search?term=Ann+Lee+Blue+Sky&entity=song&limit=1", "/art/blue-sky/300x300bb.png"}));

  // Found: later readings of the track neither ask the session nor search.
  const int asks = player->thumbnail_asks, reads = player->reads;
  (void)sender.send(MediaCommand::Refresh);
  // A reading that changes nothing posts nothing to wait for, so the wait is on the session's read
  // counter.
  EXPECT_EQ(run.posted.take_when([&] { return player->reads != reads; }), Paths{});
  // Tells a reading that took place and posted nothing from a wait that ended without any reading;
  // both leave the list empty.
  ASSERT_NE(player->reads, reads);
  EXPECT_EQ(player->thumbnail_asks, asks);
  // Still the search and the picture from the second reading.
  EXPECT_EQ(seen(*search_).size(), 2u);
}

}  // namespace
}  // namespace velka
