#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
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

// What a listener's thread told, kept on the heap: the thread outlives the
// test once it listens.
struct Told {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::optional<BridgeTrouble>> statuses;
  template <typename F>
  auto read(F f) {
    std::lock_guard lock(mutex);
    return f(*this);
  }
};

template <typename F>
bool wait_until(F f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return f();
}

// Another program holds the port: one log line that names the port and the
// reason and one status for the Claude views, however many times it is
// tried again; once the port is free the listener takes it, says so, and
// serves.
TEST(BridgeListenerWin, TakenPortIsToldOnceAndTakenWhenFree) {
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

  std::string why;
  BridgeTrouble trouble;
  EXPECT_FALSE(BridgeListener::bind(port, &why, &trouble));
  EXPECT_EQ(why, "the port is in use by another program (10048)");
  EXPECT_EQ(trouble, (BridgeTrouble{BridgeTrouble::Kind::Taken, port}));

  auto* told = new Told;
  std::thread([port, told] {
    run_bridge_listener(
        port, [](BridgeEvent) {},
        [told](std::string_view line) { told->read([&](Told& t) { t.lines.emplace_back(line); }); },
        [told](std::optional<BridgeTrouble> t) { told->read([&](Told& r) { r.statuses.push_back(t); }); },
        std::chrono::milliseconds(100));
  }).detach();
  ASSERT_TRUE(wait_until([&] { return told->read([](Told& t) { return !t.lines.empty(); }); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // several tries more
  told->read([&](Told& t) {
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_EQ(t.lines[0], "bridge: couldn't listen on 127.0.0.1:" + std::to_string(port) +
                              ": the port is in use by another program (10048); trying again every 100 ms, and until "
                              "then Claude Code sessions won't report to the island");
    EXPECT_EQ(t.statuses, (std::vector<std::optional<BridgeTrouble>>{BridgeTrouble{BridgeTrouble::Kind::Taken, port}}));
  });

  closesocket(holder);
  ASSERT_TRUE(wait_until([&] { return told->read([](Told& t) { return t.statuses.size() == 2; }); }));
  told->read([&](Told& t) {
    EXPECT_EQ(t.statuses[1], std::nullopt);
    ASSERT_EQ(t.lines.size(), 2u);
    EXPECT_EQ(t.lines[1], "bridge: listening on 127.0.0.1:" + std::to_string(port) +
                              " now; Claude Code sessions report to the island");
  });
  EXPECT_EQ(round_trip(port, "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"),
            format_bridge_response("200 OK", kBridgeHealthBody));
}

// Port 0 names no port a hook could post to: said once, nothing bound.
TEST(BridgeListenerWin, PortZeroIsNoPort) {
  std::vector<std::string> lines;
  std::vector<std::optional<BridgeTrouble>> statuses;
  run_bridge_listener(
      0, [](BridgeEvent) {}, [&](std::string_view line) { lines.emplace_back(line); },
      [&](std::optional<BridgeTrouble> t) { statuses.push_back(t); });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "bridge: bridge_port is 0 in config.json, so Claude Code has no port to report to"}));
  EXPECT_EQ(statuses, (std::vector<std::optional<BridgeTrouble>>{BridgeTrouble{BridgeTrouble::Kind::NoPort, 0}}));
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
  // client may post.
  PeerOwner owner = lookup_peer_owner(peer, port);
  EXPECT_TRUE(owner == PeerOwner::SameUser || owner == PeerOwner::Unknown) << static_cast<int>(owner);
  // The live connection's rows read as such: on Windows the client's end
  // names this process, and under Wine our own end names no owner, so the
  // table is not walked again for every event.
  std::vector<unsigned char> buf;
  std::vector<TcpConnectionRow> rows;
  ASSERT_TRUE(walk_tcp_table(buf, rows));
  PeerRowReading reading = read_peer_rows(rows, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), port);
  EXPECT_TRUE(reading.table == PeerRowReading::Table::NamesNoOwner ||
              (reading.table == PeerRowReading::Table::NamesOwners &&
               reading.pids == std::vector<uint32_t>{GetCurrentProcessId()}))
      << static_cast<int>(reading.table) << " " << reading.pids.size();
  closesocket(accepted);
  closesocket(client);
  closesocket(server);
}

}  // namespace
}  // namespace velka
