#include "chat/chat_worker.h"

#include "net/url.h"

namespace velka {

std::optional<std::string> usable_chat_endpoint(std::string_view setting) {
  if (!parse_http_url(setting)) return std::nullopt;
  return std::string(setting);
}

void run_chat_worker(Receiver<ChatRequest> requests, std::optional<std::string> endpoint, ChatSink sink) {
  (void)endpoint;
  (void)sink;
  // Quick chat has no connection yet: requests are taken in order and let
  // go, so senders never pile up work, and the thread ends with the App.
  while (auto request = requests.recv()) {
  }
}

}  // namespace velka
