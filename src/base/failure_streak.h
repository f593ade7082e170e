#pragma once
// A failure that repeats is logged once per streak: the first time it is
// met, and again only when another failure takes its place or a success
// ends the streak. A background worker that retries the same broken thing
// every few seconds then says so once, not once a try.

#include <optional>
#include <utility>

namespace velka {

template <typename Failure>
class FailureStreak {
 public:
  // True when this failure starts a streak (the caller logs it); false
  // while it repeats the one before.
  bool starts(Failure failure) {
    if (last_ == failure) return false;
    last_ = std::move(failure);
    return true;
  }
  // A success: the next failure is news again, even the same one.
  void end() { last_.reset(); }

 private:
  std::optional<Failure> last_;
};

}  // namespace velka
