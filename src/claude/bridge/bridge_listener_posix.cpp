#include "claude/bridge/bridge_listener.h"

#include <cstdlib>

namespace velka {

// The listener is a Windows-sockets program; the native build carries the
// exchange logic only, tested through BridgeStream.
std::unique_ptr<BridgeListener> BridgeListener::bind(uint16_t, std::string*, BridgeTrouble*) { return nullptr; }
BridgeListener::~BridgeListener() = default;
void BridgeListener::run(BridgeSink) { std::abort(); }  // bind never succeeds here
void run_bridge_listener(uint16_t, BridgeSink, const BridgeLog&, const BridgeStatusSink&, std::chrono::milliseconds) {}
bool spawn_bridge_listener_thread(uint16_t, BridgeSink, BridgeLog, BridgeStatusSink) { return false; }

}  // namespace velka
