#include "digest/threads.h"

#include <system_error>
#include <thread>

#include "base/thread_name.h"

namespace velka::digest {

bool start_digest_worker(const wchar_t* name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      name_this_thread(name);
      body();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace velka::digest
