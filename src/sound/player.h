#pragma once
// The interface sound player: one lazily started thread, "velka-sound",
// that opens the default output only while something is to be heard,
// renders card tones and dial clicks (sound/synth.h) in chunks of at most
// 30 ms ahead, places each click on its due instant to the sample, follows
// the master volume so that sounds keep the loudness the user chose, and
// closes the output after half a second of quiet.
//
// The interface thread reaches it through three calls that change the
// shared work under its mutex and wake the player; none waits longer than
// the lock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/checked.h"
#include "sound/sound_levels.h"
#include "sound/synth.h"

namespace velka {

// ---- The process-wide entry points (start the player on first use).
void play_ui_sound(UiSoundKind kind);
void keep_sound_output_open();
// Drops every scheduled click due after `now`, then adds `clicks`; an empty
// list only cancels what is pending.
void schedule_sound_clicks(SoundInstant now, std::vector<ScheduledClick> clicks);

// The master level of the default output in dB, read on a short-lived
// thread while the caller waits (a second at most); none when it cannot be
// read in that time (always none outside Windows).
std::optional<float> read_output_level_db();

// ---- The pieces, for the thread and its tests.

// What the interface thread hands to the player.
struct SoundWork {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<UiSoundKind> tones;
  std::vector<ScheduledClick> clicks;  // sorted by due, stable
  bool activity = false;
};

void queue_tone(SoundWork& work, UiSoundKind kind);
void mark_activity(SoundWork& work);
void replace_future_clicks(SoundWork& work, SoundInstant now, std::vector<ScheduledClick> clicks);

// An open render stream of 32-bit float mono samples at 48 kHz.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual uint32_t buffer_frames() const = 0;
  // Frames written and not yet played.
  virtual Checked<uint32_t, std::string> padding() = 0;
  virtual Checked<float*, std::string> get_buffer(uint32_t frames) = 0;
  virtual Checked<void, std::string> release_buffer(uint32_t frames) = 0;
  // The master level in dB; none without the endpoint's volume or when it
  // cannot be read.
  virtual std::optional<float> master_db() = 0;
  virtual void stop() = 0;
};

using SoundOutputOpener = std::function<Checked<std::unique_ptr<SoundOutput>, std::string>()>;

struct PlayLevels {
  float click = 1, tone = 1;
};

// The click and tone levels for the two gains: at a master level below the
// reference the sounds are played that much louder, up to two limits. A
// reference or master level that is not known (or not finite) leaves the
// gains as they are.
PlayLevels compensated_levels(float click_gain, float tone_gain, std::optional<float> reference_db,
                              std::optional<float> master_db);

// Blocks until there is work: a tone, a click or the activity mark; clears
// the mark.
void wait_for_sound_work(SoundWork& work);

// The time the player reads and waits by: the steady clock in the program;
// the tests give one they move themselves, so that where a click lands
// depends on the player's sums, not on how busy the machine is.
class SoundClock {
 public:
  virtual ~SoundClock() = default;
  virtual SoundInstant now() = 0;
  // Waits on `wake` (with `lock` held on its mutex) until woken or `d` has
  // passed.
  virtual void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                        std::chrono::milliseconds d) = 0;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};
SoundClock& steady_sound_clock();

// One opening of the output: plays until half a second of quiet, stops the
// stream and returns; a failed call returns its text.
Checked<void, std::string> play_until_quiet(SoundWork& work, SoundOutput& output, const SoundLevels& levels,
                                            SoundClock& clock = steady_sound_clock());

// The thread body: wait, open, play; a failure logs "dial sound failed: "
// with its text (once while the same failure repeats, until a sound plays),
// drops the queued work, waits a second. Never returns.
[[noreturn]] void run_sound_player(SoundWork& work, const SoundOutputOpener& open,
                                   const std::function<void(std::string)>& log);

// The platform's default output (Windows); elsewhere none exists.
Checked<std::unique_ptr<SoundOutput>, std::string> open_default_sound_output();
std::optional<float> read_master_volume_db();
// Whether this build has a sound output at all (the thread is started only
// where it has).
bool sound_output_supported();

}  // namespace velka
