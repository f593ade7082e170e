#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "claude/bridge/bridge_listener.h"
#include "claude/bridge/peer_owner_win.h"

namespace velka {
namespace {

SOCKET connect_to(uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return s;
}

std::string round_trip(uint16_t port, const std::string& request) {
  SOCKET s = connect_to(port);
  send(s, request.data(), static_cast<int>(request.size()), 0);
  DWORD ms = 10000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  std::string got;
  char buf[4096];
  for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  closesocket(s);
  return got;
}

// The listener thread runs until the test program ends, so what it touches
// lives on the heap and is never freed.
struct Recorded {
  std::mutex mutex;
  std::vector<BridgeEvent> events;
};

TEST(BridgeListenerWin, ServesOverRealSockets) {
  auto listener = BridgeListener::bind(0);
  ASSERT_TRUE(listener);
  const uint16_t port = listener->port();
  ASSERT_NE(port, 0);
  EXPECT_FALSE(BridgeListener::bind(port));  // the port is taken: no second listener

  auto* rec = new Recorded;
  std::thread([l = std::move(listener), rec]() mutable {
    l->run([rec](BridgeEvent e) {
      std::lock_guard lock(rec->mutex);
      rec->events.push_back(std::move(e));
    });
  }).detach();

  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  EXPECT_EQ(round_trip(port, "GET /v1/health HTTP/1.1\r\n" + host + "\r\n"),
            format_bridge_response("200 OK", kBridgeHealthBody));
  const std::string body = R"({"type":"turn.start","session_id":"w","text":"hi"})";
  EXPECT_EQ(round_trip(port, "POST /v1/event HTTP/1.1\r\n" + host +
                                 "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n" + body),
            format_bridge_response("200 OK", "{}"));
  std::lock_guard lock(rec->mutex);
  ASSERT_EQ(rec->events.size(), 1u);  // posted before the answer was sent
  EXPECT_EQ(rec->events[0], (BridgeEvent{BridgeEvent::TurnStart{"w", "hi"}}));
}

// Another program holds the port: the listener's thread ends after one log
// line that names the port and the reason, and the caller runs on.
TEST(BridgeListenerWin, TakenPortIsLoggedOnce) {
  ASSERT_TRUE(BridgeListener::bind(0));  // starts Windows sockets
  SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  int len = sizeof addr;
  getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
  const uint16_t port = ntohs(addr.sin_port);

  std::vector<std::string> lines;
  int events = 0;
  run_bridge_listener(port, [&](BridgeEvent) { ++events; }, [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "bridge: couldn't listen on 127.0.0.1:" + std::to_string(port) +
                ": the port is in use by another program (10048); Claude Code sessions won't report to the island "
                "until it starts again");
  EXPECT_EQ(events, 0);

  std::string why;
  EXPECT_FALSE(BridgeListener::bind(port, &why));
  EXPECT_EQ(why, "the port is in use by another program (10048)");
  closesocket(holder);
}

TEST(BridgeListenerWin, PeerInThisProcessIsNotAnotherUser) {
  auto listener = BridgeListener::bind(0);  // also starts Windows sockets
  ASSERT_TRUE(listener);
  SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 1), 0);
  int len = sizeof addr;
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  const uint16_t port = ntohs(addr.sin_port);
  SOCKET client = connect_to(port);
  sockaddr_in peer{};
  len = sizeof peer;
  SOCKET accepted = accept(server, reinterpret_cast<sockaddr*>(&peer), &len);
  ASSERT_NE(accepted, INVALID_SOCKET);
  // On Windows the row names this process; Wine 8 leaves the owner ids of
  // its TCP table at 0, which makes the peer unidentifiable. Either way the
  // client must never be taken for another user.
  PeerOwner owner = lookup_peer_owner(peer, port);
  EXPECT_NE(owner, PeerOwner::OtherUser);
  closesocket(accepted);
  closesocket(client);
  closesocket(server);
}

}  // namespace
}  // namespace velka
