/*
 * Each pass asks `next` once and tests the answer before dispatching, so neither a quit nor a
 * failure is dispatched.
 */
#include "shell/message_loop.h"

namespace velka {

bool run_message_loop(const std::function<int32_t()>& next, const std::function<void()>& dispatch,
                      const std::function<void()>& failed) {
  for (;;) {
    const int32_t got = next();
    if (got == 0) return true;
    if (got < 0) {
      failed();
      return false;
    }
    dispatch();
  }
}

}  // namespace velka
