#pragma once
// What a thread under test writes down, read by the test once that thread
// has done what a step expects. The clock alone never decides that the
// thread is done, since a loaded machine may take its time over any step: a
// step first waits for what it expects (so many entries, or a condition), up
// to a bound only a hang reaches, and only then for a short quiet spell, so
// that an entry too many still shows. A step that expects nothing waits the
// quiet spell alone; an entry that comes later shows in the next step.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velka::test {

class NoteLog {
 public:
  using Log = std::vector<std::string>;

  explicit NoteLog(std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) : quiet_(quiet) {}

  void note(std::string s) {
    {
      std::lock_guard lock(mutex_);
      log_.push_back(std::move(s));
    }
    changed_.notify_all();
  }

  // Everything noted, taken out, once `count` entries have come and then
  // nothing more for the quiet spell.
  Log take(size_t count = 0) {
    return take_when([&] { return log_.size() >= count; });
  }

  // The same once `done` holds: it is asked again every few milliseconds, so
  // it may read counters of its own besides the log.
  Log take_when(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up)
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    size_t seen = log_.size();
    while (changed_.wait_for(lock, quiet_, [&] { return log_.size() != seen; })) seen = log_.size();
    return std::exchange(log_, {});
  }

  // Whether the step noted just `want`, in that order.
  testing::AssertionResult noted(const Log& want) {
    Log got = take(want.size());
    if (got == want) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "noted " << testing::PrintToString(got) << "\nexpected "
                                       << testing::PrintToString(want);
  }

 private:
  const std::chrono::milliseconds quiet_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Log log_;
};

}  // namespace velka::test
