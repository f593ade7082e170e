/*
 * Turns a BridgeTrouble into its sentence: Taken and Refused quote the port, NoPort spells out the
 * 0, and Other leaves the switch for the closing return, which quotes the port and points to the
 * log.
 */
#include "claude/bridge/bridge_trouble.h"

namespace velka {

std::string bridge_trouble_sentence(const BridgeTrouble& trouble) {
  const std::string port = std::to_string(trouble.port);
  switch (trouble.kind) {
    case BridgeTrouble::Kind::Taken: return "Another program holds port " + port + "; set bridge_port in config.json.";
    case BridgeTrouble::Kind::Refused:
      return "Windows won't give Halvoran port " + port + "; set bridge_port in config.json.";
    case BridgeTrouble::Kind::NoPort: return "bridge_port is 0, so Claude Code can't report; set it in config.json.";
    case BridgeTrouble::Kind::Other: break;
  }
  return "Claude Code's port " + port + " didn't open; see velka.log.";
}

}  // namespace velka
