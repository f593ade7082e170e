// The mood road under Wine with real requests: a typed mood through the
// worker against the fake chat and catalogue services on 127.0.0.1, the
// playlist applied, and its first song played through the helper in a
// dummy "qqmusic.exe" whose folder holds our own QQMusicApi.dll.

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

#include "base/file_io.h"
#include "base/utf.h"
#include "json/json.h"
#include "mood/qq_player.h"
#include "mood/worker.h"
#include "net/http.h"
#include "support/fake_service_win.h"
#include "support/support.h"

namespace velka {
namespace {

namespace fs = std::filesystem;

// Runs one whole mood job against the fake and returns its updates in order. The mode is a part of
// the chat URL and picks the fake's answer. The request is taken by value, so callers can use
// theirs again.
std::vector<MoodUpdate> run_worker(const test::FakeService& fake, const std::string& mode, MoodRequest request) {
  MoodJob job;
  job.endpoint = fake.url("/mood/" + mode + "/chat/completions");
  job.model = "mood-model";
  job.request = std::move(request);
  job.taste = "They haven't liked or disliked any playlist yet: go by the request alone.\n";
  job.request_id = 4;
  std::vector<MoodUpdate> posted;
  // The first callback writes to the local vector by reference, so make_mood_playlist has to
  // finish its posting before it returns. Each update must carry the job's request id, 4.
  auto services = real_mood_worker_services(
      [&](MoodUpdate u, uint64_t id) {
        EXPECT_EQ(id, 4u);
        posted.push_back(std::move(u));
      },
      [](std::string_view) {}, fake.url(""));
  make_mood_playlist(job, services);
  return posted;
}

// Looks at the last update only, since a failed run ends with its Failed. An empty list or another
// ending gives an empty string, so the result can be streamed into an assertion message in either
// case.
std::string failure_of(const std::vector<MoodUpdate>& posted) {
  if (posted.empty()) return "";
  auto* f = std::get_if<MoodUpdate::Failed>(&posted.back().value);
  return f ? f->message : "";
}

// Ends the process it holds when the test is left, also through a failed ASSERT, which returns
// early. hProcess stays null until CreateProcessW fills pi, so without a started process there is
// nothing to end. TerminateProcess only begins the ending; the wait of up to 5 s lets the copied
// exe go out of use before the temporary folder, declared earlier and so destroyed later, goes
// away.
struct Dummy {
  PROCESS_INFORMATION pi{};
  ~Dummy() {
    if (pi.hProcess) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, 5000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
};

TEST(MoodRoadUnderWine, WorkerAgainstTheFakes) {
  auto fake = test::FakeService::start("mood_services");
  ASSERT_TRUE(fake);
  test::ScopedEnv key("VELKA_OPENCODE_GO_KEY", "test-key");
  MoodRequest request;
  request.text = "city pop at night";
  request.songs = 2;
  auto posted = run_worker(*fake, "prose", request);
  ASSERT_FALSE(posted.empty());
  // Points into posted, as does p below, so posted must stay unchanged while they are used.
  auto* ready = std::get_if<MoodUpdate::Ready>(&posted.back().value);
  ASSERT_TRUE(ready) << failure_of(posted);
  EXPECT_EQ(std::get<MoodUpdate::Brief>(posted.front().value).text, "Slow, warm late-night city pop, 70-90 BPM.");
  const Playlist& p = ready->playlist;
  ASSERT_EQ(p.songs.size(), 2u);
  // The first three fields are the model's title, artist and reason; the last three are the name,
  // singer and id of the catalogue's hit.
  EXPECT_EQ(p.songs[0], (PlaylistSong{"Plastic Love", "Mariya Takeuchi", "The city at night.", "Plastic Love",
                                      "Mariya Takeuchi", 1001}));
  EXPECT_EQ(p.songs[1].id, 1002u);
  EXPECT_EQ(p.songs[1].reason, "a late classic.");
  EXPECT_EQ(p.card, CardStyle::Radio);
  EXPECT_EQ(p.design, CoverDesign::Synthwave);
  EXPECT_EQ(p.palette[1], rgb8(0, 0xE5, 0xFF));

  // What the services saw: the key and session header on both calls, the
  // Referer on every search, and Ride on Time never searched.
  auto seen = http_get_ok_body(fake->url("/seen"));
  ASSERT_TRUE(seen);
  auto list = json::parse(*seen);
  ASSERT_TRUE(list && list->is_array());
  std::vector<std::string> sessions;
  size_t searches = 0;
  for (const json::Value& r : list->as_array()) {
    const json::Value& headers = *r.find("headers");
    if (r.find("kind")->as_string() == "chat") {
      EXPECT_EQ(headers.find("authorization")->as_string(), "Bearer test-key");
      sessions.push_back(headers.find("x-opencode-session")->as_string());
      // The text sought is 15 characters long, so a first match at size - 15 means that the body
      // ends with it.
      EXPECT_EQ(r.find("body")->as_string().find("\"stream\":false}"), r.find("body")->as_string().size() - 15);
    } else {
      ++searches;
      EXPECT_EQ(headers.find("referer")->as_string(), "https://y.qq.com/");
    }
  }
  ASSERT_EQ(sessions.size(), 2u);
  // The brief and the playlist call each get a session of their own; only the prefix is shared.
  EXPECT_NE(sessions[0], sessions[1]);
  EXPECT_EQ(sessions[0].rfind("velka-mood-", 0), 0u);
  EXPECT_EQ(searches, 3u);

  // Every way the playlist answer can fail.
  const std::pair<const char*, const char*> fails[] = {
      {"invalid", "The model's playlist wasn't valid JSON."},
      {"stray", "The model's playlist wasn't valid JSON."},
      {"nosongs", "The model's playlist had no songs in it."},
      {"error", "The model answered with an error (500)"},  // its message is filler
  };
  for (auto [mode, text] : fails) EXPECT_EQ(failure_of(run_worker(*fake, mode, request)), text) << mode;
  // Hides the first value until the test ends. Even the valid mode now gets a 401, and its message
  // is shown, unlike that of the 500 above.
  test::ScopedEnv wrong("VELKA_OPENCODE_GO_KEY", "wrong");
  EXPECT_EQ(failure_of(run_worker(*fake, "valid", request)), "The model answered with an error (401): bad key");
}

TEST(MoodRoadUnderWine, TypedMoodEndsWithTheFirstSongHandedToQqMusic) {
  auto fake = test::FakeService::start("mood_services");
  ASSERT_TRUE(fake);
  test::ScopedEnv key("VELKA_OPENCODE_GO_KEY", "test-key");
  test::TempDir dir;
  // Tells the fake DLL where to log its calls. It is set before any process starts, as a child
  // normally gets a copy of its parent's environment at its start.
  test::ScopedEnv log("QQFAKE_LOG", path_to_utf8(dir.path() / "calls.log"));
  const std::string helper_bytes = test::read_file(QQCMD_EXE);
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(helper_bytes.data()),
                                             helper_bytes.size());
  // Holds the path where the helper belongs, its bytes and a timeout in milliseconds. Only the
  // parent folder is made here; play_in_qq_music writes the file itself. The span only views
  // helper_bytes, which must therefore outlive it.
  const QqHelper helper{dir.path() / "Local" / "qqcmd.exe", bytes, 10000};
  fs::create_directories(helper.path.parent_path());

  MoodRequest request;
  request.text = "city pop at night";
  request.songs = 2;
  auto posted = run_worker(*fake, "valid", request);
  ASSERT_TRUE(std::holds_alternative<MoodUpdate::Ready>(posted.back().value)) << failure_of(posted);

  MoodState state{MoodState::Thinking{request}};
  Memory memory;
  memory.path = dir.path() / "mood_history.json";
  MoodPlayback pb;
  // Only the Ready update is applied, so the state goes from Thinking straight to Ready without
  // the Brief and Progress updates.
  auto first = apply_mood_update(state, memory, pb, std::move(posted.back()), 1765000000000).play;
  ASSERT_EQ(first, 0u);
  auto job = begin_mood_song(state, pb, memory, 4, *first, std::chrono::steady_clock::now());
  ASSERT_TRUE(job);

  // Without QQ Music running there is nothing to play in.
  EXPECT_EQ(play_in_qq_music(*job, helper).error, "Open QQ Music first; the playlist plays in it.");

  // The space and the Chinese characters make the process lookup, the helper's command line and
  // the loading of the DLL cope with both.
  const fs::path qq = dir.path() / u8"QQ Music 音乐";
  fs::create_directories(qq);
  fs::copy_file(KEEPALIVE_EXE, qq / "QQMusic.exe");
  fs::copy_file(FAKE_QQ_API, qq / "QQMusicApi.dll");
  Dummy dummy;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring exe = (qq / "QQMusic.exe").wstring();
  // CreateProcessW may write to its command line, so it needs a mutable buffer. The quotes keep
  // the path, which has a space, one argument.
  std::wstring line = L"\"" + exe + L"\"";
  ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                             &dummy.pi));
  ASSERT_EQ(find_qq_music_folder(), qq);

  auto result = play_in_qq_music(*job, helper);
  EXPECT_EQ(result.song, 0u);
  EXPECT_EQ(result.error, std::nullopt);
  const std::string calls = test::read_file(dir.path() / "calls.log");
  // A match at position 0 means that the log starts with this text: init comes before the command,
  // and 1001 is the song's catalogue id, not its index 0.
  EXPECT_EQ(calls.rfind("init\ncmd\t/playbysongid cmd_count==1&&id_0=1001&&songtype_0==0\t", 0), 0u) << calls;
  EXPECT_EQ(test::read_file(helper.path), helper_bytes);
  apply_mood_update(state, memory, pb, {std::move(result)}, 0);
  EXPECT_TRUE(std::holds_alternative<QqStatus::Playing>(pb.qq_status.value));

  // A damaged helper of the right length heals before it runs.
  std::string damaged = helper_bytes;
  // One changed byte keeps the length, so comparing sizes alone would accept this file; the
  // contents have to be checked.
  damaged[damaged.size() / 2] ^= 0x5a;
  test::write_file(helper.path, damaged);
  EXPECT_EQ(play_in_qq_music(*job, helper).error, std::nullopt);
  EXPECT_EQ(test::read_file(helper.path), helper_bytes);

  {
    test::ScopedEnv fail("QQFAKE_FAIL", "cmd");
    EXPECT_EQ(play_in_qq_music(*job, helper).error,
              "QQ Music didn't take the song: CQMApiSvr refused the command: 80004005");
  }
  {
    test::ScopedEnv hang("QQFAKE_FAIL", "hang");
    QqHelper quick = helper;
    // A hanging helper is waited for until the timeout, so the copy cuts that from 10 s to 1.5 s.
    quick.timeout_ms = 1500;
    EXPECT_EQ(play_in_qq_music(*job, quick).error, "The QQ Music helper didn't finish in time.");
  }
}

}  // namespace
}  // namespace velka
