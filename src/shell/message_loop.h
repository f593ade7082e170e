#pragma once
// The interface thread's message loop, apart from the system calls it makes.

#include <cstdint>
#include <functional>

namespace velka {

// Takes messages until the quit message, dispatching each one. `next` is
// the system's answer for the next message: above 0 a message, 0 the quit,
// -1 a failure. A failure would come back at once and for ever, so it ends
// the loop: `failed` is told once and the result is false.
bool run_message_loop(const std::function<int32_t()>& next, const std::function<void()>& dispatch,
                      const std::function<void()>& failed);

}  // namespace velka
