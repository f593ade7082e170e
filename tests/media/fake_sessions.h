/*
 * Plays the platform's side of media playback: a test stores answers while the code under test
 * reads them, possibly from another thread. The scripted answers and the change callbacks are
 * guarded by a mutex, and the call counters are atomic so that a test can read them at any moment.
 * FakeManager hands out the very FakeSession objects the test keeps, so a later set on one shows
 * in the next read.
 */
#pragma once
// Scripted media sessions for the media thread's tests: every value a test
// sets is what the "platform" answers, every call is counted, and a test can
// fire the change events as the system would.

#include <atomic>
#include <cstdio>
#include <mutex>

#include "media/sessions.h"

namespace velka::test {

class FakeSession final : public MediaSession {
 public:
  explicit FakeSession(std::string app) : app_(std::move(app)) {}

  // What the session answers (none: the read fails).
  void set(std::optional<SessionProperties> p, std::optional<SessionPlayback> pb, std::optional<SessionTimeline> t) {
    std::lock_guard lock(mutex_);
    // The three values change under one lock but are read by three separate calls, so a reader can
    // get properties from before a set and a timeline from after it.
    props_ = std::move(p), playback_ = pb, timeline_ = t;
  }
  void set_thumbnail(std::optional<CoverImage> image) {
    std::lock_guard lock(mutex_);
    thumb_ = std::move(image);
  }
  void fail_app(bool fail) { fail_app_ = fail; }
  // The change event, as the platform fires it on one of its threads.
  void fire() {
    // The callback is copied under the lock and called after its release. It may then read this
    // session or call unwatch, which would deadlock on the mutex if it were still held. A copy
    // already taken can still run after unwatch has returned.
    std::function<void()> f;
    {
      std::lock_guard lock(mutex_);
      f = changed_;
    }
    if (f) f();
  }

  std::optional<std::string> source_app() override {
    if (fail_app_) return std::nullopt;
    return app_;
  }
  std::optional<SessionProperties> properties() override {
    // Counts readings by properties() alone, failed ones included; playback() and timeline() leave
    // it as it is.
    ++reads;
    std::lock_guard lock(mutex_);
    return props_;
  }
  std::optional<SessionPlayback> playback() override {
    std::lock_guard lock(mutex_);
    return playback_;
  }
  std::optional<SessionTimeline> timeline() override {
    std::lock_guard lock(mutex_);
    return timeline_;
  }
  std::optional<CoverImage> thumbnail() override {
    ++thumbnail_asks;
    std::lock_guard lock(mutex_);
    return thumb_;
  }
  void toggle_play_pause() override { ++toggles; }
  void skip_next() override { ++nexts; }
  void skip_previous() override { ++previouses; }
  void watch(std::function<void()> changed) override {
    std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
    ++watches;
  }
  void unwatch() override {
    std::lock_guard lock(mutex_);
    changed_ = nullptr;
    ++unwatches;
  }

  std::atomic<int> reads{0}, thumbnail_asks{0}, toggles{0}, nexts{0}, previouses{0}, watches{0}, unwatches{0};

 private:
  std::mutex mutex_;
  std::string app_;
  std::atomic<bool> fail_app_{false};
  std::optional<SessionProperties> props_;
  std::optional<SessionPlayback> playback_;
  std::optional<SessionTimeline> timeline_;
  std::optional<CoverImage> thumb_;
  std::function<void()> changed_;
};

class FakeManager final : public MediaSessionManager {
 public:
  void set_sessions(std::vector<std::shared_ptr<FakeSession>> list, std::shared_ptr<FakeSession> current) {
    std::lock_guard lock(mutex_);
    list_ = std::move(list);
    current_ = std::move(current);
  }
  void fire() {
    std::function<void()> f;
    {
      std::lock_guard lock(mutex_);
      f = changed_;
    }
    if (f) f();
  }

  std::vector<std::shared_ptr<MediaSession>> sessions() override {
    std::lock_guard lock(mutex_);
    return {list_.begin(), list_.end()};
  }
  std::shared_ptr<MediaSession> current_session() override {
    std::lock_guard lock(mutex_);
    return current_;
  }
  bool watch_sessions(std::function<void()> changed) override {
    std::lock_guard lock(mutex_);
    // The callback is kept even when watchable is false, so fire still reaches it.
    changed_ = std::move(changed);
    return watchable;
  }
  // "IMG:W:H" decodes to a W × H cover of grey pixels; anything else fails.
  std::optional<CoverImage> decode_image(std::string_view bytes) override {
    unsigned w = 0, h = 0;
    // The view need not end in a null, which sscanf needs, hence the string copy. "IMG:300" fills
    // one number and fails, as does a zero side.
    if (std::sscanf(std::string(bytes).c_str(), "IMG:%u:%u", &w, &h) != 2 || !w || !h) return std::nullopt;
    // The cover's sides come from cover_size_for, and the buffer holds four bytes for each pixel
    // of that size.
    CoverSize size = cover_size_for(w, h);
    return CoverImage{std::vector<uint8_t>(size_t{size.width} * size.height * 4, 0x80), size.width, size.height};
  }

  // A plain bool read by watch_sessions, so set it before the thread that calls that starts.
  bool watchable = true;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<FakeSession>> list_;
  std::shared_ptr<FakeSession> current_;
  std::function<void()> changed_;
};

}  // namespace velka::test
