#pragma once
// The local bridge's TCP listener on 127.0.0.1 (Windows sockets). One poll
// loop on the listener's thread reads every open connection (at most
// kBridgeMaxConnections; more wait in the system's queue, and while the
// slots are full a held connection that has not sent its whole request
// gives way to one of them, as give_way.h chooses) and writes the answers;
// a few workers check complete requests and post their events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "claude/bridge/bridge_request.h"
#include "claude/bridge/bridge_trouble.h"

namespace velka {

class BridgeListener {
 public:
  // Binds 127.0.0.1 at the port (0 lets the system choose one). Nothing when
  // the port is taken or sockets are unavailable; then `failure` (when
  // given) says why, with the system's error code, and `trouble` (when
  // given) what the Claude views say of it.
  static std::unique_ptr<BridgeListener> bind(uint16_t port, std::string* failure = nullptr,
                                              BridgeTrouble* trouble = nullptr);
  ~BridgeListener();
  BridgeListener(const BridgeListener&) = delete;
  BridgeListener& operator=(const BridgeListener&) = delete;

  uint16_t port() const { return port_; }
  // Serves forever; a failed accept or a worker that cannot be started
  // never ends the loop (without workers the loop answers by itself).
  [[noreturn]] void run(BridgeSink sink);

 private:
  BridgeListener(uintptr_t socket, uint16_t port) : socket_(socket), port_(port) {}
  uintptr_t socket_;
  uint16_t port_;
};

// The body of the thread "velka-bridge". A port that cannot be bound is
// tried again every `retry` until it can, so a port another program held
// is taken as soon as it comes free; one log line and one status per streak
// of the same failure, and a line and a cleared status once it listens.
// Returns only for port 0, which no hook can post to (nothing is bound).
void run_bridge_listener(uint16_t port, BridgeSink sink, const BridgeLog& log, const BridgeStatusSink& status = {},
                         std::chrono::milliseconds retry = kBridgeRetryInterval);

// Starts "velka-bridge" detached; false when the thread could not be made
// (the program then runs without the bridge).
bool spawn_bridge_listener_thread(uint16_t port, BridgeSink sink, BridgeLog log, BridgeStatusSink status);

}  // namespace velka
