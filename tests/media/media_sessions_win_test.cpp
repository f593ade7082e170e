// The Windows media-session layer against fake platform objects that
// implement the same declared ABI: the manager request, the session list,
// properties, playback, timeline, the waits on asynchronous operations, the
// change events, the transport commands and the thumbnail read through a
// stream. Pictures are decoded by the real imaging codecs.
#include "media/media_sessions_win.h"

#include <gtest/gtest.h>
#include <roapi.h>
#include <wincodec.h>

#include <array>
#include <chrono>

#include "orientation_fixtures.h"
#include "media/cover_decode_win.h"
#include "winrt_fakes_win.h"

namespace velka {
namespace {

using namespace winrt_fakes;
using test::kJpegOrientation6;
using test::kTiffOrientation6;
using Clock = std::chrono::steady_clock;

// A PNG of w × h pixels all of one straight (not premultiplied) BGRA colour,
// made by the system's PNG encoder.
std::string encode_png(UINT w, UINT h, std::array<BYTE, 4> bgra) {
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  std::vector<BYTE> pixels(size_t{w} * h * 4);
  // Repeats the four channel bytes over the whole buffer, with no padding between rows.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = bgra[i % 4];
  // Each step runs only if the ones before it succeeded, so hr keeps the first failure. COM must
  // already be initialised on the calling thread.
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  // TRUE lets the stream free its memory when it is released, which is why the bytes are copied
  // out before returning.
  if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, &options);
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(w, h);
  // The encoder may replace format with the nearest one it supports. The next line turns that into
  // a failure, since the buffer would then be read in the wrong layout.
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = frame->WritePixels(h, w * 4, static_cast<UINT>(pixels.size()), pixels.data());
  // The frame has to be committed before the encoder; only after both commits is the PNG complete
  // in the stream.
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  // Zeroed so that a failure further up leaves a size of 0 and an empty result.
  STATSTG stat{};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  LARGE_INTEGER zero{};
  // Encoding leaves the stream position behind the written data, so without going back the read
  // would not start at the first byte.
  if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  ULONG got = 0;
  if (SUCCEEDED(hr)) hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
  // Records a failure without ending the test; the bytes are returned either way.
  EXPECT_TRUE(SUCCEEDED(hr) && got == bytes.size()) << std::hex << hr;
  return bytes;
}

// Blue 0x40, green 0x80, red 0xC0 at half opacity; premultiplied that is
// 0x20, 0x40, 0x60, 0x80.
constexpr std::array<BYTE, 4> kStraight = {0x40, 0x80, 0xC0, 0x80};
// Each colour is multiplied by 0x80 / 0xFF and rounded: 64 × 128 / 255 is about 32, or 0x20. Alpha
// itself stays as it was.
constexpr std::array<BYTE, 4> kPremultiplied = {0x20, 0x40, 0x60, 0x80};

// Allows a difference of 1 per byte for rounding in scaling and premultiplying. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void expect_every_pixel_near(const CoverImage& image, std::array<BYTE, 4> bgra) {
  // Four bytes per pixel and no row padding, which the i % 4 below relies on.
  ASSERT_EQ(image.pixels.size(), size_t{image.width} * image.height * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    ASSERT_NEAR(image.pixels[i], bgra[i % 4], 1) << "byte " << i;
}

// Wine's ntdll exports this function and the one of Windows does not.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Every test gets its own statics object, opens the layer over it and then changes the fakes
// behind the open session to see what the layer reports.
class WinMediaSessions : public ::testing::Test {
 protected:
  void SetUp() override { RoInitialize(RO_INIT_MULTITHREADED); }
  // Runs before the fixture's members are destroyed, so the workers are joined while statics still
  // exists.
  void TearDown() override { workers().join(); }

  // A failed opening is recorded as a test failure here and comes back as null.
  std::unique_ptr<MediaSessionManager> open() {
    auto manager = open_media_sessions_with(statics.Get());
    EXPECT_TRUE(manager) << (manager ? "" : manager.error());
    return manager ? std::move(*manager) : nullptr;
  }
  // The returned object is the same one the layer reaches through the list, so a test can change
  // it after the session has been opened.
  ComPtr<FakeSession> add_session(std::u16string app) {
    auto s = make_object<FakeSession>(std::move(app));
    statics->manager->list->items.push_back(s);
    return s;
  }
  // An unset value stands for a field that cannot be read, an empty string for one that was read
  // and is empty.
  static ComPtr<FakeMediaProperties> props(std::optional<std::u16string> title, std::optional<std::u16string> artist,
                                           std::optional<std::u16string> album_artist) {
    auto p = make_object<FakeMediaProperties>();
    p->title = std::move(title);
    p->artist = std::move(artist);
    p->album_artist = std::move(album_artist);
    return p;
  }

  ComPtr<FakeStatics> statics = make_object<FakeStatics>();
};

TEST_F(WinMediaSessions, TheManagerIsTheRequestsResultOnceItCompletesLater) {
  statics->finish = Finish::Later;
  const auto start = Clock::now();
  auto manager = open();
  ASSERT_TRUE(manager);
  // Shows that opening waited for the request. The 20 ms are slack for the timing of clocks and
  // threads.
  EXPECT_GE(Clock::now() - start, kLater - 20ms);
  EXPECT_EQ(statics->last_request->early_reads, 0);
  EXPECT_TRUE(manager->sessions().empty());
}

TEST_F(WinMediaSessions, ARequestThatFailsOpensNoManager) {
  statics->finish = Finish::Error;
  auto manager = open_media_sessions_with(statics.Get());
  ASSERT_FALSE(manager);
  // The message has to say what could not be had, not just that something failed.
  EXPECT_NE(manager.error().find("media session manager"), std::string::npos) << manager.error();
  EXPECT_EQ(statics->last_request->early_reads, 0);
  // Having no statics object at all is reported as an error as well.
  EXPECT_FALSE(open_media_sessions_with(nullptr));
}

TEST_F(WinMediaSessions, SessionsComeInTheSystemsOrderWithTheCurrentOne) {
  auto first = add_session(u"First.App");
  auto second = add_session(u"Second.App");
  statics->manager->current = second;
  auto manager = open();
  auto list = manager->sessions();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->source_app(), "First.App");
  EXPECT_EQ(list[1]->source_app(), "Second.App");
  auto current = manager->current_session();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->source_app(), "Second.App");

  statics->manager->list->fail_at = 1;  // a player closing mid-walk
  list = manager->sessions();
  // The entry at index 1 cannot be read, and the one at index 0 is still returned instead of being
  // lost with it.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->source_app(), "First.App");

  statics->manager->current = nullptr;
  // No current session is an ordinary answer, given as null.
  EXPECT_EQ(manager->current_session(), nullptr);
}

TEST_F(WinMediaSessions, PropertiesReportArtistAndAlbumArtistAsTheSessionHasThem) {
  auto s = add_session(u"App");
  s->properties = props(u"Title", u"", u"Album Artist");
  auto session = open()->sessions().at(0);
  auto p = session->properties();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Title");
  // The empty artist stays empty: the layer does not put the album artist in its place but reports
  // both.
  EXPECT_EQ(p->artist, "");
  EXPECT_EQ(p->album_artist, "Album Artist");

  // The session opened above is used again, so this also shows that the properties are asked for
  // anew on each call.
  s->properties = props(u"Title", std::nullopt, std::nullopt);  // unreadable fields
  p = session->properties();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Title");
  EXPECT_FALSE(p->artist);
  EXPECT_FALSE(p->album_artist);
}

// A lone low surrogate ends the app name and a lone high one stands before the "!". Each becomes
// U+FFFD, EF BF BD in UTF-8, and the "!" after it is kept. The proper pair for U+1F3B5 becomes one
// four-byte sequence.
TEST_F(WinMediaSessions, UnpairedSurrogatesBecomeReplacementCharacters) {
  auto s = add_session(u"App\xDC00");
  s->properties = props(u"Caf\u00e9 \xD800!", u"\U0001F3B5", u"");
  auto session = open()->sessions().at(0);
  auto p = session->properties();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Caf\xC3\xA9 \xEF\xBF\xBD!");
  EXPECT_EQ(p->artist, "\xF0\x9F\x8E\xB5");
  EXPECT_EQ(session->source_app(), "App\xEF\xBF\xBD");
}

TEST_F(WinMediaSessions, PropertiesWaitForARequestThatCompletesOnAnotherThread) {
  auto s = add_session(u"App");
  s->properties = props(u"Late", u"Artist", u"");
  auto session = open()->sessions().at(0);
  // Set after the manager has been opened, and on the session only, so the time measured below is
  // that of the properties request.
  s->finish = Finish::Later;
  const auto start = Clock::now();
  auto p = session->properties();
  EXPECT_GE(Clock::now() - start, kLater - 20ms);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Late");
  EXPECT_EQ(s->last_request->early_reads, 0);
  // The completion handler is set exactly once for the wait.
  EXPECT_EQ(s->last_request->completed_sets, 1);
}

TEST_F(WinMediaSessions, ARequestThatFailsGivesNoPropertiesAndNoThumbnail) {
  auto s = add_session(u"App");
  s->properties = props(u"Title", u"Artist", u"");
  // A picture that could be decoded, so that the missing thumbnail below comes from the failed
  // request alone.
  s->properties->thumbnail = make_object<FakeStreamReference>(encode_png(10, 10, kStraight), 4096);
  auto session = open()->sessions().at(0);
  s->finish = Finish::Error;
  EXPECT_FALSE(session->properties());
  EXPECT_EQ(s->last_request->early_reads, 0);
  EXPECT_FALSE(session->thumbnail());

  s->finish = Finish::Now;
  s->properties = nullptr;  // completed, but with nothing
  EXPECT_FALSE(session->properties());
}

TEST_F(WinMediaSessions, PlaybackStatusAndRate) {
  struct Case {
    std::optional<INT32> status;
    std::optional<double> rate;
  };
  // Status and rate are read independently: in the last two rows one of them cannot be read and
  // the other must still arrive.
  const Case cases[] = {{4, 1.5}, {5, std::nullopt}, {std::nullopt, 2.0}};
  auto s = add_session(u"App");
  auto session = open()->sessions().at(0);
  EXPECT_FALSE(session->playback());  // no playback info at all
  for (const Case& c : cases) {
    s->playback = make_object<FakePlaybackInfo>();
    s->playback->status = c.status;
    s->playback->rate = c.rate;
    auto pb = session->playback();
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->status, c.status);
    EXPECT_EQ(pb->rate, c.rate);
  }
}

// A tick is 100 ns, so the start is 1 s, the end 241 s and the position 61.5 s. The layer hands
// the ticks on unconverted, the time of the last update included.
TEST_F(WinMediaSessions, TimelineValuesInTicks) {
  auto s = add_session(u"App");
  auto session = open()->sessions().at(0);
  EXPECT_FALSE(session->timeline());  // no timeline
  s->timeline = make_object<FakeTimeline>();
  s->timeline->start = 10'000'000;
  s->timeline->end = 2'410'000'000;
  s->timeline->position = 615'000'000;
  s->timeline->last_updated = 133'000'000'000'000'000;
  auto t = session->timeline();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->start, 10'000'000);
  EXPECT_EQ(t->end, 2'410'000'000);
  EXPECT_EQ(t->position, 615'000'000);
  EXPECT_EQ(t->last_updated, 133'000'000'000'000'000);

  // Two values that can no longer be read are left unset without taking the whole timeline with
  // them.
  s->timeline->last_updated.reset();
  s->timeline->position.reset();
  t = session->timeline();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->end, 2'410'000'000);
  EXPECT_FALSE(t->position);
  EXPECT_FALSE(t->last_updated);
}

TEST_F(WinMediaSessions, TransportCommandsAreSentAndLetGo) {
  auto s = add_session(u"App");
  auto session = open()->sessions().at(0);
  // Pairs a command of the layer with the counter that the fake raises for it, both as member
  // pointers so that one loop serves all three.
  struct Case {
    void (MediaSession::*command)();
    std::atomic<int> FakeSession::*counter;
  };
  const Case cases[] = {{&MediaSession::toggle_play_pause, &FakeSession::toggles},
                        {&MediaSession::skip_next, &FakeSession::nexts},
                        {&MediaSession::skip_previous, &FakeSession::previouses}};
  for (const Case& c : cases) {
    // Cleared so that the check below proves this command made a request, not the one before it.
    s->last_command = nullptr;
    ((*session).*c.command)();
    ASSERT_TRUE(s->last_command);
    EXPECT_EQ((s.Get()->*c.counter).load(), 1);
    EXPECT_EQ(s->last_command->completed_sets, 0);  // not awaited
    EXPECT_EQ(ref_count(s->last_command.Get()), 1u);  // released: only the fake holds it
  }
  // With the checks in the loop this shows that no command also raised the counter of another.
  EXPECT_EQ(s->toggles + s->nexts + s->previouses, 3);
}

TEST_F(WinMediaSessions, SessionEventsReachTheCallbackUntilUnwatched) {
  auto s = add_session(u"App");
  auto session = open()->sessions().at(0);
  // Atomic because handlers may run on threads other than the test's.
  std::atomic<int> calls{0};
  session->watch([&] { ++calls; });
  EXPECT_EQ(s->media_changed.count(), 1u);
  EXPECT_EQ(s->playback_changed.count(), 1u);
  EXPECT_EQ(s->timeline_changed.count(), 1u);
  s->media_changed.fire(s.Get());
  s->playback_changed.fire(s.Get());
  s->timeline_changed.fire(s.Get());
  EXPECT_EQ(calls, 3);

  session->unwatch();
  // Comparing the whole list checks both the token and that it was removed just once.
  EXPECT_EQ(s->media_changed.removed, std::vector<INT64>{1000});  // the token it was given
  EXPECT_EQ(s->playback_changed.removed, std::vector<INT64>{1000});
  EXPECT_EQ(s->timeline_changed.removed, std::vector<INT64>{1000});
  s->media_changed.fire(s.Get());
  s->timeline_changed.fire(s.Get());
  EXPECT_EQ(calls, 3);
  session->unwatch();  // nothing left to remove
  EXPECT_EQ(s->media_changed.removed.size(), 1u);
}

TEST_F(WinMediaSessions, AnEventThatCannotBeRegisteredLeavesTheOthersWatched) {
  auto s = add_session(u"App");
  // The registration in the middle of the three fails, so both the one before it and the one after
  // it must be shown to survive.
  s->playback_changed.fail = true;
  auto session = open()->sessions().at(0);
  std::atomic<int> calls{0};
  session->watch([&] { ++calls; });
  s->media_changed.fire(s.Get());
  s->timeline_changed.fire(s.Get());
  EXPECT_EQ(calls, 2);
  session->unwatch();
  EXPECT_TRUE(s->playback_changed.removed.empty());  // nothing registered, nothing removed
  EXPECT_EQ(s->media_changed.count() + s->timeline_changed.count(), 0u);
}

// Unlike the watch on a session, this one is all or nothing: if either registration fails, the
// call returns false and no handler stays behind.
TEST_F(WinMediaSessions, ManagerEventsNeedBothRegistrations) {
  auto manager = open();
  auto& fake = *statics->manager.Get();
  std::atomic<int> calls{0};
  ASSERT_TRUE(manager->watch_sessions([&] { ++calls; }));
  fake.current_changed.fire(&fake);
  fake.sessions_changed.fire(&fake);
  EXPECT_EQ(calls, 2);

  auto other = make_object<FakeStatics>();
  // The other event can still be registered, so there is a handler that has to be removed again.
  other->manager->sessions_changed.fail = true;
  auto refused = open_media_sessions_with(other.Get());
  ASSERT_TRUE(refused);
  EXPECT_FALSE((*refused)->watch_sessions([&] { ++calls; }));
  EXPECT_EQ(other->manager->current_changed.count(), 0u);  // the one that worked is taken back
}

TEST_F(WinMediaSessions, TheThumbnailIsReadFromTheStreamAndDecoded) {
  struct Case {
    UINT width, height;
    uint32_t cover_width, cover_height;
  };
  // The longer side is brought down to 256 and the other follows: 500 × 256 / 1000 = 128. A
  // picture that already fits is not enlarged.
  const Case cases[] = {{1000, 500, 256, 128}, {100, 40, 100, 40}};
  auto s = add_session(u"App");
  s->properties = props(u"Title", u"Artist", u"");
  auto session = open()->sessions().at(0);
  EXPECT_FALSE(session->thumbnail());  // the session offers none
  for (const Case& c : cases) {
    const std::string png = encode_png(c.width, c.height, kStraight);
    ASSERT_GT(png.size(), 100u);  // so the stream takes several reads
    s->properties->thumbnail = make_object<FakeStreamReference>(png, 64);
    auto cover = session->thumbnail();
    ASSERT_TRUE(cover) << c.width << "x" << c.height;
    EXPECT_EQ(cover->width, c.cover_width);
    EXPECT_EQ(cover->height, c.cover_height);
    expect_every_pixel_near(*cover, kPremultiplied);
  }
  s->properties->thumbnail = make_object<FakeStreamReference>("not a picture", 1000);
  EXPECT_FALSE(session->thumbnail());
  // Another program decides how long its stream is: a picture followed by
  // more bytes than any cover holds is not read to its end.
  std::string endless = encode_png(10, 10, kStraight);
  // The picture at the front would decode by itself, so the failure comes from the 33 MiB length,
  // not from the content.
  endless.resize(33u << 20, '\0');
  s->properties->thumbnail = make_object<FakeStreamReference>(endless, 1u << 20);
  EXPECT_FALSE(session->thumbnail());
}

TEST_F(WinMediaSessions, TheSystemManagerCannotBeHadUnderWine) {
  // Elsewhere the real system manager may well open, so the outcome is fixed only under Wine.
  if (!under_wine()) GTEST_SKIP() << "only Wine lacks the system media sessions";
  auto manager = open_system_media_sessions();
  ASSERT_FALSE(manager);
  EXPECT_NE(manager.error().find("0x80040154"), std::string::npos) << manager.error();  // class not registered
}

TEST(CoverDecode, SizesAreCutToTheCoverSize) {
  // These tests do not use the fixture, so they initialise the thread themselves before any
  // imaging call.
  RoInitialize(RO_INIT_MULTITHREADED);
  struct Case {
    UINT width, height;
    uint32_t cover_width, cover_height;
  };
  // For 3000 × 1 the height would come to 256 / 3000, which is less than one pixel. It is held at
  // 1 so that the cover never gets an empty side.
  const Case cases[] = {{1000, 500, 256, 128}, {100, 40, 100, 40}, {3000, 1, 256, 1}, {300, 300, 256, 256},
                        {1, 1, 1, 1}};
  for (const Case& c : cases) {
    auto image = decode_cover_image(encode_png(c.width, c.height, kStraight));
    ASSERT_TRUE(image) << c.width << "x" << c.height;
    EXPECT_EQ(image->width, c.cover_width);
    EXPECT_EQ(image->height, c.cover_height);
    expect_every_pixel_near(*image, kPremultiplied);
  }
}

TEST(CoverDecode, PicturesAreTurnedUprightByTheirOrientationTag) {
  RoInitialize(RO_INIT_MULTITHREADED);
  struct Case {
    const char* what;
    std::string_view bytes;
    bool wine_reads_tag;  // Wine's JPEG decoder exposes no metadata blocks
  };
  const Case cases[] = {
      {"JPEG", {reinterpret_cast<const char*>(kJpegOrientation6), sizeof kJpegOrientation6}, false},
      {"TIFF", {reinterpret_cast<const char*>(kTiffOrientation6), sizeof kTiffOrientation6}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skips only the JPEG row under Wine; the TIFF row still tests the turning there.
    if (under_wine() && !c.wine_reads_tag) continue;
    auto image = decode_cover_image(c.bytes);
    ASSERT_TRUE(image) << std::hex << image.error();
    ASSERT_EQ(image->width, 20u);
    ASSERT_EQ(image->height, 40u);
    auto pixel = [&](uint32_t x, uint32_t y) {
      // Rows follow each other without padding, four bytes to a pixel. Widening y first keeps the
      // product from being computed in 32 bits.
      const uint8_t* p = &image->pixels[(size_t{y} * image->width + x) * 4];
      return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Byte 0 is blue and byte 2 is red. The limits are loose because JPEG does not keep colours
    // exactly.
    auto is_blue = [](std::array<int, 4> p) { return p[0] > 200 && p[2] < 60 && p[3] == 255; };
    auto is_red = [](std::array<int, 4> p) { return p[2] > 200 && p[0] < 60 && p[3] == 255; };
    // The one blue corner gives the turn away: among the orientations that swap the sides, only 6
    // brings the stored top left to the top right. The others leave it at the top left or move it
    // to a bottom corner.
    EXPECT_TRUE(is_blue(pixel(15, 5)));  // top right
    EXPECT_TRUE(is_red(pixel(4, 5)));    // top left
    EXPECT_TRUE(is_red(pixel(15, 30)));  // bottom right
    EXPECT_TRUE(is_red(pixel(4, 30)));   // bottom left
  }
}

// A 3 × 2 picture whose pixels are numbered 0 to 5 row by row, turned
// upright for each orientation; the expected numbers, row by row, are the
// picture as it is shown.
TEST(CoverDecode, EveryOrientationTurnsTheStoredPictureUpright) {
  struct Case {
    uint16_t orientation;
    uint32_t width, height;
    std::vector<uint8_t> shown;
  };
  // Stored rows are 0 1 2 and 3 4 5. Orientation 6 is a quarter turn clockwise, so each shown row
  // is a stored column read from the bottom: 3 0, then 4 1, then 5 2. Orientations 5 to 8 swap
  // width and height. 9 is not a defined orientation, and the picture stays as stored.
  const Case cases[] = {
      {1, 3, 2, {0, 1, 2, 3, 4, 5}}, {2, 3, 2, {2, 1, 0, 5, 4, 3}}, {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {3, 4, 5, 0, 1, 2}}, {5, 2, 3, {0, 3, 1, 4, 2, 5}}, {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {7, 2, 3, {5, 2, 4, 1, 3, 0}}, {8, 2, 3, {2, 5, 1, 4, 0, 3}}, {9, 3, 2, {0, 1, 2, 3, 4, 5}},
  };
  CoverImage stored;
  stored.width = 3;
  stored.height = 2;
  // The number goes into all three colour bytes, so reading the first byte of a shown pixel is
  // enough to tell which one it was.
  for (uint8_t i = 0; i < 6; ++i) stored.pixels.insert(stored.pixels.end(), {i, i, i, 255});
  for (const Case& c : cases) {
    const CoverImage shown = upright_cover(stored, c.orientation);
    EXPECT_EQ(shown.width, c.width) << c.orientation;
    EXPECT_EQ(shown.height, c.height) << c.orientation;
    std::vector<uint8_t> numbers;
    for (size_t i = 0; i < shown.pixels.size(); i += 4) numbers.push_back(shown.pixels[i]);
    EXPECT_EQ(numbers, c.shown) << c.orientation;
  }
}

TEST(CoverDecode, BytesThatAreNoPictureFail) {
  RoInitialize(RO_INIT_MULTITHREADED);
  // Empty input is an ordinary failure too, as is the next one, which begins like a known format
  // and has no picture behind it.
  EXPECT_FALSE(decode_cover_image(""));
  EXPECT_FALSE(decode_cover_image("GIF89a but not really"));
  const std::string png = encode_png(20, 20, kStraight);
  EXPECT_FALSE(decode_cover_image(png.substr(0, 40)));  // cut off in its header
}

}  // namespace
}  // namespace velka
