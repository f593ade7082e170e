// The sound player against an output of our own that plays its samples on
// a clock, as a device would: when the output opens and closes, where a
// click lands, what the schedule keeps, how loud things play. Where the
// player plays alone the clock is one the test moves, so that its sums are
// checked to the sample however busy the machine is; a player on a thread
// of its own plays on the real clock.
#include "sound/player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace velka {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that moves only when the player waits or sleeps (at once), or
// when the output it drives spends time writing. What is set to happen at
// an instant happens when the clock reaches it, and ends a wait there as
// the player's wake would; it runs with the player's lock let go, as a
// real wait lets it go.
class TestClock final : public SoundClock {
 public:
  SoundInstant now() override { return now_; }
  void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable&, std::chrono::milliseconds d) override {
    lock.unlock();
    pass(d);
    lock.lock();
  }
  void sleep_for(std::chrono::milliseconds d) override { pass(d); }
  void spend(Clock::duration d) { now_ += d; }
  void at(SoundInstant when, std::function<void()> action) { actions_.emplace(when, std::move(action)); }

 private:
  void pass(Clock::duration d) {
    const SoundInstant until = now_ + d;
    if (!actions_.empty() && actions_.begin()->first <= until) {
      auto action = actions_.extract(actions_.begin());
      now_ = std::max(now_, action.key());
      action.mapped()();
      return;
    }
    now_ = until;
  }
  SoundInstant now_ = Clock::now();
  std::multimap<SoundInstant, std::function<void()>> actions_;
};

// Consumes 48 frames a millisecond of its clock from the moment it opens;
// remembers when each written sample is heard. On the test's clock, each
// frame written costs a microsecond, as on a slow machine: a chunk written
// to a device that ran dry starts that much late.
class ClockedOutput final : public SoundOutput {
 public:
  explicit ClockedOutput(SoundClock& clock, std::optional<float> master = std::nullopt)
      : clock_(clock), opened_(clock.now()), master_(master) {}
  uint32_t buffer_frames() const override { return 4800; }
  Checked<uint32_t, std::string> padding() override {
    std::lock_guard lock(mutex_);
    const auto played = frames_played(clock_.now());
    return static_cast<uint32_t>(written_ > played ? written_ - played : 0);
  }
  Checked<float*, std::string> get_buffer(uint32_t frames) override {
    if (fail_get) return std::unexpected(std::string("no buffer"));
    chunk_.assign(frames, 0);
    return chunk_.data();
  }
  Checked<void, std::string> release_buffer(uint32_t frames) override {
    if (auto* test_clock = dynamic_cast<TestClock*>(&clock_)) test_clock->spend(frames * 1us);
    std::lock_guard lock(mutex_);
    const auto now = clock_.now();
    // A device that ran dry starts the next chunk now.
    written_ = std::max(written_, frames_played(now));
    for (uint32_t i = 0; i < frames; ++i) {
      const Clock::time_point heard = opened_ + std::chrono::microseconds((written_ + i) * 1000 / 48);
      if (chunk_[i] != 0 && !first_sound) first_sound = heard;
      peak = std::max(peak, std::fabs(chunk_[i]));
      if (chunk_[i] != 0) last_sound = heard;
    }
    written_ += frames;
    return {};
  }
  std::optional<float> master_db() override { return master_; }
  void stop() override { stopped_at = clock_.now(); }

  std::optional<Clock::time_point> first_sound, last_sound, stopped_at;
  float peak = 0;
  std::atomic<bool> fail_get{false};

 private:
  uint64_t frames_played(Clock::time_point now) const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - opened_).count() * 48 / 1000);
  }
  SoundClock& clock_;
  const Clock::time_point opened_;
  std::optional<float> master_;
  std::mutex mutex_;
  std::vector<float> chunk_;
  uint64_t written_ = 0;
};

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

TEST(SoundPlayer, AClickAheadIsHeardAtItsInstant) {
  for (auto ahead : {10ms, 500ms}) {
    SoundWork work;
    TestClock clock;
    ClockedOutput out(clock);
    const Clock::time_point due = clock.now() + ahead;
    replace_future_clicks(work, clock.now(), {{due, 0, true}});
    SoundLevels levels;
    ASSERT_TRUE(play_until_quiet(work, out, levels, clock));
    ASSERT_TRUE(out.first_sound) << ahead.count();
    // The first sample of a hit is the silent start of its attack: the next
    // one is heard a sample (0.02 ms) after the instant.
    EXPECT_NEAR(ms_between(due, *out.first_sound), 0.02, 0.03) << ahead.count();
    ASSERT_TRUE(out.stopped_at);
    // Closed about half a second after the last hit ended.
    EXPECT_NEAR(ms_between(*out.last_sound, *out.stopped_at), 500, 100) << ahead.count();
    EXPECT_TRUE(work.clicks.empty());
  }
}

TEST(SoundPlayer, KeepOpenAloneOpensAndClosesWithoutSound) {
  SoundWork work;
  mark_activity(work);
  wait_for_sound_work(work);  // returns at once and clears the mark
  EXPECT_FALSE(work.activity);
  TestClock clock;
  ClockedOutput out(clock);
  const auto start = clock.now();
  SoundLevels levels;
  ASSERT_TRUE(play_until_quiet(work, out, levels, clock));
  EXPECT_FALSE(out.first_sound);
  EXPECT_NEAR(ms_between(start, *out.stopped_at), 500, 100);
}

TEST(SoundPlayer, ToneIsPlayedAtTheCompensatedLevel) {
  struct Case {
    std::optional<float> master;
    float reference;
    float tone_gain;
    float factor;  // expected peak relative to the plain one
  };
  const Case cases[] = {
      {std::nullopt, -20, 1, 1},   // no endpoint volume: no compensation
      {-20, NAN, 1, 1},            // no reference: none either
      {-30, -20, 1, 3.1622777f},   // 10 dB lower master: 10 dB louder
      {-20, -20, 0.5f, 0.5f},
  };
  float plain = 0;
  for (const Case& c : cases) {
    SoundWork work;
    TestClock clock;
    ClockedOutput out(clock, c.master);
    SoundLevels levels;
    levels.reference_db = c.reference;
    levels.card_volume = c.tone_gain;
    queue_tone(work, 0);
    ASSERT_TRUE(play_until_quiet(work, out, levels, clock));
    if (plain == 0) plain = out.peak;
    EXPECT_NEAR(out.peak, std::min(plain * c.factor, 1.0f), plain * c.factor * 0.02f) << c.reference;
  }
  EXPECT_GT(plain, 0.08f);
}

TEST(SoundPlayer, CompensatedLevelsStopAtTheirLimits) {
  struct Case {
    float click_gain, tone_gain;
    std::optional<float> reference, master;
    float click, tone;
  };
  const Case cases[] = {
      {1, 1, -20, -30, 3.1622777f, 3.1622777f},
      {2, 2, -20, -30, 3.1666665f, 5.5882354f},
      {1, 1, NAN, -30, 1, 1},
      {1, 1, INFINITY, -30, 1, 1},
      {1, 1, -20, std::nullopt, 1, 1},
      {0.5f, 1.5f, -30, -20, 0.158113883f, 0.474341649f},
  };
  for (const Case& c : cases) {
    PlayLevels got = compensated_levels(c.click_gain, c.tone_gain, c.reference, c.master);
    EXPECT_NEAR(got.click, c.click, 1e-5) << c.click_gain << " " << c.tone_gain;
    EXPECT_NEAR(got.tone, c.tone, 1e-5) << c.click_gain << " " << c.tone_gain;
  }
}

TEST(SoundSchedule, ANewScheduleKeepsOnlyClicksAlreadyDue) {
  SoundWork work;
  const Clock::time_point now = Clock::now();
  replace_future_clicks(work, now, {{now + 300ms, 1}, {now - 5ms, 2}, {now + 100ms, 3}});
  ASSERT_EQ(work.clicks.size(), 3u);
  EXPECT_EQ(work.clicks[0].variant, 2u);  // sorted by due
  EXPECT_EQ(work.clicks[1].variant, 3u);
  replace_future_clicks(work, now, {{now + 50ms, 4}, {now + 50ms, 5}});
  ASSERT_EQ(work.clicks.size(), 3u);
  EXPECT_EQ(work.clicks[0].variant, 2u);
  EXPECT_EQ(work.clicks[1].variant, 4u);  // equal instants keep their order
  EXPECT_EQ(work.clicks[2].variant, 5u);
  replace_future_clicks(work, now, {});  // cancels what is pending
  ASSERT_EQ(work.clicks.size(), 1u);
  EXPECT_EQ(work.clicks[0].variant, 2u);
}

TEST(SoundSchedule, CancelledFutureClickIsNeverHeard) {
  SoundWork work;
  TestClock clock;
  ClockedOutput out(clock);
  const SoundInstant start = clock.now();
  replace_future_clicks(work, start, {{start + 200ms, 0}});
  clock.at(start + 50ms, [&] { replace_future_clicks(work, start + 50ms, {}); });
  SoundLevels levels;
  ASSERT_TRUE(play_until_quiet(work, out, levels, clock));
  EXPECT_FALSE(out.first_sound);
  EXPECT_NEAR(ms_between(start, *out.stopped_at), 500, 100) << "closed after the quiet that began at the start";
}

// A player on a thread of its own, opening outputs with `open` (given the
// attempt's number from 1); what it logs is kept. The player never returns:
// what it holds lives on after the test.
struct PlayerRun {
  SoundWork work;
  std::atomic<int> opens{0};
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> logged() {
    std::lock_guard lock(mutex);
    return lines;
  }
  // Waits, up to a bound only a hang reaches, until a failed attempt has
  // been handled: what was asked for meanwhile is dropped once it is logged.
  bool dropped() {
    for (const auto give_up = Clock::now() + 30s; Clock::now() < give_up; std::this_thread::sleep_for(10ms)) {
      std::lock_guard lock(work.mutex);
      if (work.tones.empty()) return true;
    }
    return false;
  }
};
using ScriptedOpen = std::function<Checked<std::unique_ptr<SoundOutput>, std::string>(int)>;
PlayerRun& start_player(ScriptedOpen open) {
  auto* run = new PlayerRun;
  std::thread([run, open] {
    run_sound_player(
        run->work, [run, open] { return open(++run->opens); },
        [run](std::string line) {
          std::lock_guard lock(run->mutex);
          run->lines.push_back(line);
        });
  }).detach();
  return *run;
}

TEST(SoundPlayer, AFailureIsLoggedOnceAndDropsTheWorkAskedMeanwhile) {
  PlayerRun& s = start_player([](int) -> Checked<std::unique_ptr<SoundOutput>, std::string> {
    return std::unexpected(std::string("activate: no device (0x88890004)"));
  });
  for (int i = 0; i < 5; ++i) queue_tone(s.work, 2);
  EXPECT_TRUE(s.dropped());
  EXPECT_EQ(s.logged(), std::vector<std::string>{"activate: no device (0x88890004)"});
  EXPECT_EQ(s.opens.load(), 1);
  // Nothing new asked: no second attempt and no second line.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(s.logged().size(), 1u);
  EXPECT_EQ(s.opens.load(), 1);
}

// The same failure met again and again (a device that is gone) is one log
// line; another failure is a new line, and after a sound has played the
// old failure is news again.
TEST(SoundPlayer, ARepeatedFailureIsLoggedOncePerStreak) {
  PlayerRun& s = start_player([](int n) -> Checked<std::unique_ptr<SoundOutput>, std::string> {
    if (n == 4) return std::make_unique<ClockedOutput>(steady_sound_clock());
    return std::unexpected(std::string(n <= 2 ? "default output: Element not found." : "activate: busy"));
  });
  for (int attempt = 1; attempt <= 5; ++attempt) {
    queue_tone(s.work, 2);
    const auto give_up = Clock::now() + 5s;
    while (s.opens.load() < attempt && Clock::now() < give_up) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(s.opens.load(), attempt);
    // Past the attempt's own handling (a failure drops what was queued), or
    // the played tone and its quiet tail.
    if (attempt == 4)
      std::this_thread::sleep_for(2500ms);
    else
      ASSERT_TRUE(s.dropped());
  }
  EXPECT_EQ(s.logged(), (std::vector<std::string>{"default output: Element not found.", "activate: busy",
                                                   "activate: busy"}));
}

}  // namespace
}  // namespace velka
