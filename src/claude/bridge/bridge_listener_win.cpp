#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <thread>
#include <vector>

#include "claude/bridge/bridge_listener.h"
#include "claude/bridge/peer_owner_win.h"
#include "base/thread_name.h"

namespace velka {

namespace {

bool start_winsock() {
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

// The user a process runs as, compared through the token's SID.
std::vector<unsigned char> token_user_sid(HANDLE process) {
  std::vector<unsigned char> sid;
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    PSID s = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
    if (IsValidSid(s)) {
      auto* p = static_cast<unsigned char*>(s);
      sid.assign(p, p + GetLengthSid(s));
    }
  }
  CloseHandle(token);
  return sid;
}

class SocketStream final : public BridgeStream {
 public:
  SocketStream(SOCKET s, const sockaddr_in& peer, uint16_t port) : s_(s), peer_(peer), port_(port) {}

  std::optional<size_t> receive(char* buf, size_t max, std::chrono::milliseconds timeout) override {
    DWORD ms = static_cast<DWORD>(timeout.count());
    setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    int got = recv(s_, buf, static_cast<int>(max), 0);
    if (got < 0) return std::nullopt;
    return static_cast<size_t>(got);
  }

  void send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      int n = send(s_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 2147483647u)), 0);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  PeerOwner peer_owner() override { return lookup_peer_owner(peer_, port_); }

 private:
  SOCKET s_;
  sockaddr_in peer_;
  uint16_t port_;
};

// Closing a socket with unread bytes resets the connection, which can make
// the client lose the answer already sent; so the sending side is shut first
// and what the client still sends is read and dropped, for a short while.
void linger_and_close(SOCKET c) {
  shutdown(c, SD_SEND);
  const ULONGLONG deadline = GetTickCount64() + 500;
  char scratch[4096];
  for (size_t total = 0; total < kBridgeBodyLimit;) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    DWORD ms = static_cast<DWORD>(deadline - now);
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    int n = recv(c, scratch, sizeof scratch, 0);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  closesocket(c);
}

BridgeSlots& connection_slots() {
  static BridgeSlots slots(kBridgeMaxConnections);
  return slots;
}

}  // namespace

PeerOwner lookup_peer_owner(const sockaddr_in& peer, uint16_t port) {
  ULONG size = 0;
  std::vector<unsigned char> buf;
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buf.resize(size ? size : 16384);
    size = static_cast<ULONG>(buf.size());
    rc = GetExtendedTcpTable(buf.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  }
  if (rc != NO_ERROR) return PeerOwner::Unknown;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
  PeerFacts facts;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const auto& row = table->table[i];
    if (row.dwLocalAddr == peer.sin_addr.s_addr && static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
        static_cast<u_short>(row.dwRemotePort) == htons(port)) {
      facts.pid = row.dwOwningPid;
      facts.row_found = true;
      break;
    }
  }
  facts.is_self = facts.pid == GetCurrentProcessId();
  if (facts.row_found && facts.pid != 0 && facts.pid != 4 && !facts.is_self) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, facts.pid);
    if (!process) {
      facts.open = GetLastError() == ERROR_ACCESS_DENIED ? PeerFacts::Open::AccessDenied : PeerFacts::Open::Failed;
    } else {
      facts.open = PeerFacts::Open::Opened;
      std::vector<unsigned char> theirs = token_user_sid(process);
      CloseHandle(process);
      std::vector<unsigned char> ours = token_user_sid(GetCurrentProcess());
      if (!theirs.empty() && !ours.empty()) facts.same_user = theirs == ours;
    }
  }
  return classify_peer_owner(facts);
}

std::unique_ptr<BridgeListener> BridgeListener::bind(uint16_t port) {
  if (!start_winsock()) return nullptr;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return nullptr;
  // Another program on the port must make the bind fail, not share it.
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, SOMAXCONN) != 0) {
    closesocket(s);
    return nullptr;
  }
  int len = sizeof addr;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    closesocket(s);
    return nullptr;
  }
  return std::unique_ptr<BridgeListener>(new BridgeListener(static_cast<uintptr_t>(s), ntohs(addr.sin_port)));
}

BridgeListener::~BridgeListener() { closesocket(static_cast<SOCKET>(socket_)); }

void BridgeListener::run(BridgeSink sink) {
  auto shared_sink = std::make_shared<const BridgeSink>(std::move(sink));
  const uint16_t port = port_;
  for (;;) {
    sockaddr_in peer{};
    int len = sizeof peer;
    SOCKET c = accept(static_cast<SOCKET>(socket_), reinterpret_cast<sockaddr*>(&peer), &len);
    if (c == INVALID_SOCKET) {
      Sleep(20);  // a persistent failure must not spin a core
      continue;
    }
    if (!connection_slots().try_acquire()) {
      closesocket(c);
      continue;
    }
    try {
      std::thread([c, peer, port, shared_sink] {
        SocketStream stream(c, peer, port);
        serve_bridge_exchange(stream, port, *shared_sink);
        linger_and_close(c);
        connection_slots().release();
      }).detach();
    } catch (...) {
      closesocket(c);
      connection_slots().release();
    }
  }
}

void run_bridge_listener(uint16_t port, BridgeSink sink) {
  auto listener = BridgeListener::bind(port);
  if (!listener) return;
  listener->run(std::move(sink));
}

bool spawn_bridge_listener_thread(uint16_t port, BridgeSink sink) {
  try {
    std::thread t([port, sink = std::move(sink)]() mutable {
      name_this_thread(L"velka-bridge");
      run_bridge_listener(port, std::move(sink));
    });
    t.detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace velka
