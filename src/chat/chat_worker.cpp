#include "chat/chat_worker.h"

namespace velka {

void run_chat_worker(Receiver<ChatRequest> requests, std::optional<std::string> endpoint, ChatSink sink) {
  (void)endpoint;
  (void)sink;
  // Quick chat has no connection yet: requests are taken in order and let
  // go, so senders never pile up work, and the thread ends with the App.
  while (auto request = requests.recv()) {
  }
}

}  // namespace velka
