#pragma once
// Why the bridge is not listening, as the Claude views tell it: while it is
// not, Claude Code's events go nowhere (or to whoever holds the port), and
// "No sessions" would read as if nothing ran.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velka {

struct BridgeTrouble {
  enum class Kind : uint8_t {
    Taken,    // another program listens on the port
    Refused,  // the system will not give the port (reserved, or held exclusively)
    NoPort,   // bridge_port is 0: no hook can know where to post
    Other,    // sockets unavailable or another failure; the log has the reason
  };
  Kind kind = Kind::Other;
  uint16_t port = 0;
  friend bool operator==(const BridgeTrouble&, const BridgeTrouble&) = default;
};

// The listener's say on where it stands: a trouble while it cannot listen,
// none once it listens after one.
using BridgeStatusSink = std::function<void(std::optional<BridgeTrouble>)>;

// A port that another program holds is tried again this often, on the
// listener's own thread, until it comes free.
inline constexpr std::chrono::milliseconds kBridgeRetryInterval{5000};

// The one short sentence the Claude views show for it.
std::string bridge_trouble_sentence(const BridgeTrouble& trouble);

}  // namespace velka
