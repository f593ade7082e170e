#pragma once
// Who owns the client's end of an accepted loopback connection.

#include <winsock2.h>

#include <chrono>
#include <vector>

#include "claude/bridge/bridge_request.h"

namespace velka {

// Asked as the connection is accepted, while the client still holds its
// end: the rows of the TCP table whose local end is the peer's address and
// whose remote end is our port name the owning processes; each one's token's
// user is compared with ours, and a process that refuses even a limited
// query is another user's (peer_owner_from has the rules, and fails closed
// where the table names owners). The table is walked again only when the
// last walk began before the connection was accepted, so one walk serves a
// burst; a table that names no owner for this process's own end of a live
// connection can name nobody's, and from then on every lookup is Unknown
// without a walk.
PeerOwner lookup_peer_owner(const sockaddr_in& peer, uint16_t port,
                            std::chrono::steady_clock::time_point accepted = std::chrono::steady_clock::now());

// One walk of the system's table of IPv4 connections and their owners;
// `buf` keeps its room from one walk to the next. False when it failed.
bool walk_tcp_table(std::vector<unsigned char>& buf, std::vector<TcpConnectionRow>& rows);

}  // namespace velka
