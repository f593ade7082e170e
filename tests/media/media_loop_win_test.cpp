// The media thread's loop over the Windows layer, with fake platform objects
// behind it: the platform's change events, raised on threads of their own,
// must wake the loop through the layer's delegates; a reading goes through
// the real waits, string conversions and the real imaging codecs; a new
// choice of session happens only on the manager's events.
#include <gtest/gtest.h>
#include <roapi.h>

#include <thread>

#include "media/media_sessions_win.h"
#include "media/media_thread.h"
#include "support/note_log.h"
#include "winrt_fakes_win.h"

namespace velka {
namespace {

using namespace winrt_fakes;
using namespace std::chrono_literals;

constexpr double kNow = 1'800'000'000.0;
constexpr INT64 kTicks1970 = 116444736000000000;

// A 2 × 1 PNG: a red and a blue pixel.
const std::string kTinyPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
    "\x42\xff\x01\x0f\xf9\x03\xfd\x85\x11\x99\x76\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    71);

ComPtr<FakeSession> session_playing(std::u16string app, std::u16string title, INT32 status) {
  auto s = make_object<FakeSession>(std::move(app));
  s->properties = make_object<FakeMediaProperties>();
  s->properties->title = std::move(title);
  s->properties->artist = u"Ann";
  s->playback = make_object<FakePlaybackInfo>();
  s->playback->status = status;
  s->playback->rate = 1.0;
  s->timeline = make_object<FakeTimeline>();
  s->timeline->start = 0;
  s->timeline->end = INT64{200} * 10'000'000;
  s->timeline->position = INT64{3} * 10'000'000;
  s->timeline->last_updated = static_cast<INT64>(kNow * 1e7) + kTicks1970;
  return s;
}

TEST(WinMediaLoop, PlatformEventsDriveTheLoopThroughTheLayer) {
  RoInitialize(RO_INIT_MULTITHREADED);
  // The loop never returns while its channel is open: what it uses is kept
  // for the life of the process.
  auto* statics = make_object<FakeStatics>().Detach();
  auto* rec = new test::NoteLog(400ms);
  auto player = session_playing(u"Player.App", u"First", kPlaybackPlaying);
  player->properties->thumbnail = make_object<FakeStreamReference>(kTinyPng, 16);
  statics->manager->list->items.push_back(player);
  statics->manager->current = player;

  auto opened = open_media_sessions_with(statics);
  ASSERT_TRUE(opened) << opened.error();
  auto* manager = opened->release();
  auto [sender, receiver] = make_channel<MediaCommand>();
  MediaThreadWorld world;
  world.media = [rec](MediaInfo m) {
    rec->note(m.has_session ? "media " + m.title + (m.playing ? " playing" : " paused") : "media none");
  };
  world.artwork = [rec](std::optional<CoverImage> c) {
    rec->note(c ? "artwork " + std::to_string(c->width) + "x" + std::to_string(c->height) : "artwork none");
  };
  world.lyrics = [rec](std::string, std::string, std::optional<double>, std::string key) { rec->note("lyrics " + key); };
  world.refresh_later = [rec](Sender<MediaCommand>) { rec->note("refresh later"); };
  world.settle = [] { std::this_thread::sleep_for(30ms); };
  world.unix_now = [] { return kNow; };
  world.get = [](const std::string&) { return std::nullopt; };
  world.get_picture = [](const std::string&, const RedirectCheck&) { return std::nullopt; };
  world.artwork_base = "https://art.example";
  std::thread([manager, s = sender, r = std::move(receiver), world]() mutable {
    RoInitialize(RO_INIT_MULTITHREADED);
    media_session_loop(*manager, std::move(s), r, true, true, world);
  }).detach();

  // The first reading: the track, its lookup, the cover cleared and then
  // the session's own thumbnail, decoded.
  EXPECT_TRUE(rec->noted({"media First playing", "lyrics Player.App|First|Ann", "artwork none", "artwork 2x1"}));
  EXPECT_EQ(player->media_changed.count(), 1u);
  EXPECT_EQ(player->playback_changed.count(), 1u);
  EXPECT_EQ(player->timeline_changed.count(), 1u);

  // The player pauses: its own event wakes the loop through the layer.
  player->playback->status = 5;
  player->playback_changed.fire(player.Get());
  EXPECT_TRUE(rec->noted({"media First paused"}));

  // A transport command reaches the followed session.
  (void)sender.send(MediaCommand::PlayPause);
  EXPECT_EQ(rec->take_when([&] { return player->toggles.load() > 0; }), test::NoteLog::Log{});
  EXPECT_EQ(player->toggles.load(), 1);

  // A second application starts playing: nothing changes until the manager
  // says its sessions changed; then the one that plays is followed and the
  // first player's handlers are taken back.
  auto other = session_playing(u"Other.App", u"Second", kPlaybackPlaying);
  statics->manager->list->items.push_back(other);
  player->media_changed.fire(player.Get());
  EXPECT_TRUE(rec->noted({}));
  statics->manager->sessions_changed.fire(statics->manager.Get());
  const test::NoteLog::Log switched = rec->take(1);
  ASSERT_FALSE(switched.empty());
  EXPECT_EQ(switched.front(), "media Second playing");
  EXPECT_EQ(player->media_changed.count(), 0u);
  EXPECT_EQ(other->media_changed.count(), 1u);
}

}  // namespace
}  // namespace velka
