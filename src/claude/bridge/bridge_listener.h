#pragma once
// The local bridge's TCP listener on 127.0.0.1 (Windows sockets). Each
// accepted connection is served on its own short-lived thread, at most
// kBridgeMaxConnections at once.

#include <cstdint>
#include <memory>
#include <optional>

#include "claude/bridge/bridge_request.h"

namespace velka {

class BridgeListener {
 public:
  // Binds 127.0.0.1 at the port (0 lets the system choose one). Nothing when
  // the port is taken or sockets are unavailable.
  static std::unique_ptr<BridgeListener> bind(uint16_t port);
  ~BridgeListener();
  BridgeListener(const BridgeListener&) = delete;
  BridgeListener& operator=(const BridgeListener&) = delete;

  uint16_t port() const { return port_; }
  // Accepts forever; a failed accept or a thread that cannot be started
  // never ends the loop.
  [[noreturn]] void run(BridgeSink sink);

 private:
  BridgeListener(uintptr_t socket, uint16_t port) : socket_(socket), port_(port) {}
  uintptr_t socket_;
  uint16_t port_;
};

// The body of the thread "velka-bridge": returns only when the port cannot
// be bound.
void run_bridge_listener(uint16_t port, BridgeSink sink);

// Starts "velka-bridge" detached; false when the thread could not be made
// (the program then runs without the bridge).
bool spawn_bridge_listener_thread(uint16_t port, BridgeSink sink);

}  // namespace velka
