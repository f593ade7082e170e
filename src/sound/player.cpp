#include "sound/player.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include "base/failure_streak.h"
#include "base/threads.h"
#include "appfiles/log.h"

namespace velka {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMaxQueuedFrames = 1440;  // 30 ms ahead at most
constexpr auto kQuietTail = 500ms;
// A device that ran dry plays what it is given from when it is given it,
// not from when its padding was read: the time spent rendering a chunk
// would make every sound in it late. A short lead starts its clock first,
// and what follows is aimed at the audio already queued.
constexpr uint32_t kDryLeadFrames = 96;  // 2 ms
constexpr auto kLevelReadLimit = 1000ms;
constexpr float kClickLevelLimit = 3.1666665f;
constexpr float kToneLevelLimit = 5.5882354f;

Clock::duration frames_to_duration(uint64_t frames) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / kSoundRate));
}

// A wait of `d`, rounded up to whole milliseconds.
std::chrono::milliseconds ceil_ms(Clock::duration d) { return std::chrono::ceil<std::chrono::milliseconds>(d); }

// Never destroyed: the player waits on it until the process ends.
SoundWork& shared_work() {
  static SoundWork* work = new SoundWork;
  return *work;
}

void start_sound_thread() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!sound_output_supported()) return;
    // No thread: no sound is ever heard.
    (void)start_detached_thread(L"velka-sound", [] {
      run_sound_player(shared_work(), open_default_sound_output,
                       [](std::string text) { append_log_line("dial sound failed: " + text); });
    });
  });
}

class SteadySoundClock final : public SoundClock {
 public:
  SoundInstant now() override { return Clock::now(); }
  void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                std::chrono::milliseconds d) override {
    wake.wait_for(lock, d);
  }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

// Never destroyed, as the thread that reads it never ends.
SoundClock& steady_sound_clock() {
  static SoundClock* clock = new SteadySoundClock;
  return *clock;
}

void queue_tone(SoundWork& work, UiSoundKind kind) {
  {
    std::lock_guard lock(work.mutex);
    work.tones.push_back(kind);
  }
  work.wake.notify_all();
}

void mark_activity(SoundWork& work) {
  {
    std::lock_guard lock(work.mutex);
    work.activity = true;
  }
  work.wake.notify_all();
}

void replace_future_clicks(SoundWork& work, SoundInstant now, std::vector<ScheduledClick> clicks) {
  {
    std::lock_guard lock(work.mutex);
    std::erase_if(work.clicks, [&](const ScheduledClick& c) { return c.due > now; });
    work.clicks.insert(work.clicks.end(), clicks.begin(), clicks.end());
    std::stable_sort(work.clicks.begin(), work.clicks.end(),
                     [](const ScheduledClick& a, const ScheduledClick& b) { return a.due < b.due; });
  }
  work.wake.notify_all();
}

void play_ui_sound(UiSoundKind kind) {
  start_sound_thread();
  queue_tone(shared_work(), kind);
}

void keep_sound_output_open() {
  start_sound_thread();
  mark_activity(shared_work());
}

void schedule_sound_clicks(SoundInstant now, std::vector<ScheduledClick> clicks) {
  start_sound_thread();
  replace_future_clicks(shared_work(), now, std::move(clicks));
}

std::optional<float> read_output_level_db() {
  if (!sound_output_supported()) return std::nullopt;
  // The reading runs on a thread of its own in the multithreaded apartment.
  // The caller (the interface thread) waits at most a second: a system that
  // needs the caller's own window messages to answer (Wine does, while its
  // desktop starts) would otherwise freeze the island for good.
  auto reading = std::make_shared<std::promise<std::optional<float>>>();
  auto result = reading->get_future();
  if (!start_detached_thread(L"velka-volume", [reading] { reading->set_value(read_master_volume_db()); }))
    return std::nullopt;
  if (result.wait_for(kLevelReadLimit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

PlayLevels compensated_levels(float click_gain, float tone_gain, std::optional<float> reference_db,
                              std::optional<float> master_db) {
  float t = 1;
  if (reference_db && std::isfinite(*reference_db) && master_db && std::isfinite(*master_db))
    t = std::pow(10.0f, (*reference_db - *master_db) / 20.0f);
  return {std::min(click_gain * t, kClickLevelLimit), std::min(tone_gain * t, kToneLevelLimit)};
}

void wait_for_sound_work(SoundWork& work) {
  std::unique_lock lock(work.mutex);
  work.wake.wait(lock, [&] { return work.activity || !work.clicks.empty() || !work.tones.empty(); });
  work.activity = false;
}

Checked<void, std::string> play_until_quiet(SoundWork& work, SoundOutput& output, const SoundLevels& levels,
                                            SoundClock& clock) {
  SoundSynth synth;
  uint64_t counter = 0;
  Clock::time_point last_activity = clock.now();
  std::vector<UiSoundKind> tones;
  std::vector<ScheduledClick> clicks;
  for (;;) {
    auto padding = output.padding();
    if (!padding) return std::unexpected(padding.error());
    const Clock::time_point now = clock.now();
    const Clock::time_point write_at = now + frames_to_duration(*padding);

    if (!synth.active()) {
      std::unique_lock lock(work.mutex);
      if (work.activity) {
        last_activity = now;
        work.activity = false;
      }
      if (work.tones.empty()) {
        if (!work.clicks.empty()) {
          const auto d = std::max(work.clicks.front().due - write_at, Clock::duration::zero());
          if (d >= 32ms) {
            clock.wait_for(lock, work.wake, ceil_ms(d - 30ms));
            continue;
          }
        } else {
          const auto left = kQuietTail - (now - last_activity);
          if (left <= Clock::duration::zero()) {
            lock.unlock();
            output.stop();
            return {};
          }
          if (left > 2ms) {
            clock.wait_for(lock, work.wake, ceil_ms(left));
            continue;
          }
          // Less than 2 ms left: one more chunk of silence.
        }
      }
    }

    const uint32_t room = output.buffer_frames() > *padding ? output.buffer_frames() - *padding : 0;
    const bool dry = *padding == 0;
    uint32_t frames = std::min(room, *padding < kMaxQueuedFrames ? kMaxQueuedFrames - *padding : 0);
    if (dry) frames = std::min(frames, kDryLeadFrames);
    if (frames == 0) {
      clock.sleep_for(5ms);
      continue;
    }
    const Clock::time_point chunk_end = write_at + frames_to_duration(frames);
    tones.clear();
    clicks.clear();
    {
      std::lock_guard lock(work.mutex);
      auto due = std::find_if(work.clicks.begin(), work.clicks.end(),
                              [&](const ScheduledClick& c) { return c.due >= chunk_end; });
      clicks.assign(work.clicks.begin(), due);
      work.clicks.erase(work.clicks.begin(), due);
      tones.assign(work.tones.begin(), work.tones.end());
      work.tones.clear();
    }
    for (UiSoundKind kind : tones) synth.add_tone(kind, counter);
    for (const ScheduledClick& c : clicks) {
      const double ahead = std::max(std::chrono::duration<double>(c.due - write_at).count(), 0.0);
      synth.add_click(c, counter + static_cast<uint64_t>(ahead * kSoundRate));
    }

    const PlayLevels play = compensated_levels(levels.dial_volume.load(), levels.card_volume.load(),
                                               levels.reference_db.load(), output.master_db());
    auto buffer = output.get_buffer(frames);
    if (!buffer) return std::unexpected(buffer.error());
    for (uint32_t i = 0; i < frames; ++i) (*buffer)[i] = synth.render_sample(counter + i, play.click, play.tone);
    counter += frames;
    synth.remove_finished(counter);
    if (auto ok = output.release_buffer(frames); !ok) return std::unexpected(ok.error());
    if (synth.active()) last_activity = clock.now();
    if (dry) continue;  // the lead plays: the rest goes after it at once
    clock.sleep_for(5ms);
  }
}

void run_sound_player(SoundWork& work, const SoundOutputOpener& open, const std::function<void(std::string)>& log) {
  FailureStreak<std::string> streak;
  for (;;) {
    wait_for_sound_work(work);
    std::expected<void, std::string> played;
    if (auto output = open())
      played = play_until_quiet(work, **output, sound_levels());
    else
      played = std::unexpected(output.error());
    if (played) {
      streak.end();
      continue;
    }
    if (streak.starts(played.error())) log(played.error());
    {
      // What was asked for during the failure would only sound late.
      std::lock_guard lock(work.mutex);
      work.clicks.clear();
      work.tones.clear();
    }
    std::this_thread::sleep_for(1s);
  }
}

}  // namespace velka
