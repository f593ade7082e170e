/*
 * Hands digest work to the shared detached-thread starter and returns its result.
 */
#include "digest/threads.h"

#include "base/threads.h"

namespace velka::digest {

bool start_digest_worker(const wchar_t* name, std::function<void()> body) {
  return start_detached_thread(name, std::move(body));
}

}  // namespace velka::digest
