/*
 * Shares the request in flight between the worker and the interface thread through one atomic
 * slot, beside a mark of the highest cancelled turn number.
 */
#include "chat/chat_cancel.h"

#include <atomic>

namespace velka {

namespace {

std::atomic<ChatRequestCloser> g_closer{nullptr};
std::atomic<void*> g_slot{nullptr};
std::atomic<uint64_t> g_cancelled_through{0};

}  // namespace

void set_chat_request_closer(ChatRequestCloser closer) { g_closer.store(closer); }

void cancel_chat_request(uint64_t turn_id) {
  // The mark only rises: a cancel for turn 3 after one for turn 5 leaves it at 5.
  uint64_t seen = g_cancelled_through.load();
  while (seen < turn_id && !g_cancelled_through.compare_exchange_weak(seen, turn_id)) {
  }
  // The mark goes up before the slot is emptied, so a worker that publishes just after this
  // exchange still sees the cancel when it checks again.
  if (void* request = g_slot.exchange(nullptr)) {
    if (ChatRequestCloser close = g_closer.load()) close(request);
  }
}

bool chat_turn_cancelled(uint64_t turn_id) { return turn_id <= g_cancelled_through.load(); }

void publish_chat_request(void* request) { g_slot.exchange(request); }

void* take_chat_request() { return g_slot.exchange(nullptr); }

}  // namespace velka
