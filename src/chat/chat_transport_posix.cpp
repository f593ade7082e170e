#include "chat/chat_worker.h"

namespace velka {

// The native build has no HTTP stack: its tests hand the worker a transport
// of their own, and the real one is tested in the Windows build under Wine.
std::unique_ptr<ChatTransport> connect_chat_endpoint(const HttpUrl&) { return nullptr; }

}  // namespace velka
