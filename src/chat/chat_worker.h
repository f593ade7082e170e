#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "chat/chat_types.h"

namespace velka {

// Where the worker's reports go; the app routes them to the interface thread.
struct ChatSink {
  std::function<void(ChatEvent)> chat;
  std::function<void(ModelListEvent)> models;
};

// The chat endpoint setting when it is a whole http or https URL (one
// parse_http_url takes), else nothing: "http://" alone or a port past 65535
// is no address to send to.
std::optional<std::string> usable_chat_endpoint(std::string_view setting);

// The body of "velka-chat": serves requests one after the other until every
// sender is gone. The endpoint is absent when the setting is not a usable
// address.
void run_chat_worker(Receiver<ChatRequest> requests, std::optional<std::string> endpoint, ChatSink sink);

}  // namespace velka
