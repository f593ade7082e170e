#pragma once
// Stopping a streamed turn from the interface thread. The worker publishes
// the request of the round in flight here; a cancel takes it out and closes
// it, which makes the worker's blocked send or read fail. Exactly one side
// closes a given request: whoever takes it out of the slot.
//
// Cancels are by turn: a cancel covers its turn and every earlier one, so a
// Stop pressed while the turn still waits in the queue is not lost, and a
// turn asked for after the Stop is not touched by it.

#include <cstdint>

namespace velka {

// How a request that a cancel took out is closed; set once by the worker
// before it publishes anything.
using ChatRequestCloser = void (*)(void* request);
void set_chat_request_closer(ChatRequestCloser closer);

// Interface thread: cancels `turn_id` and every turn before it.
void cancel_chat_request(uint64_t turn_id);

// Worker thread.
bool chat_turn_cancelled(uint64_t turn_id);
void publish_chat_request(void* request);
// The published request, or null when a cancel has taken it.
void* take_chat_request();

}  // namespace velka
