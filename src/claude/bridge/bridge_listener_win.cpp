#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "claude/bridge/bridge_listener.h"
#include "claude/bridge/give_way.h"
#include "claude/bridge/peer_owner_win.h"
#include "base/failure_streak.h"
#include "base/threads.h"
#include "base/win_error_win.h"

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

// Why the listener could not start, for the log.
std::string socket_failure_text(int code) {
  switch (code) {
    case WSAEADDRINUSE: return "the port is in use by another program";
    case WSAEACCES: return "the system refused the port (reserved, or held exclusively by another program)";
    default: {
      std::string text = win32_error_text(static_cast<DWORD>(code));
      return text.empty() ? "socket error" : text;
    }
  }
}

BridgeTrouble::Kind socket_trouble_kind(int code) {
  switch (code) {
    case WSAEADDRINUSE: return BridgeTrouble::Kind::Taken;
    case WSAEACCES: return BridgeTrouble::Kind::Refused;
    default: return BridgeTrouble::Kind::Other;
  }
}

void set_nonblocking(SOCKET s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }

using Clock = std::chrono::steady_clock;

// Closing a socket with unread bytes resets the connection, which can make
// the client lose the answer already sent; so after the answer the sending
// side is shut and what the client still sends is read and dropped, for a
// short while.
constexpr std::chrono::milliseconds kDrainTime{500};
// A client that does not take its (small) answer within this is dropped.
constexpr std::chrono::milliseconds kSendTime{5000};

// Complete requests go to the workers; their answers come back to the poll
// loop, which wakes on a datagram to itself.
class Workers {
 public:
  struct Job {
    uint64_t id;
    BridgeRequest request;
    PeerOwner owner;  // as found when the connection was accepted
  };
  struct Answer {
    uint64_t id;
    std::string response;
  };

  // False when no worker or no wake-up could be made: the loop then
  // answers on its own thread.
  bool start(uint16_t port, std::shared_ptr<const BridgeSink> sink) {
    port_ = port;
    sink_ = std::move(sink);
    if (!make_wake_pair()) return false;
    unsigned started = 0;
    for (unsigned i = 0; i < kBridgeWorkers; ++i) {
      if (!start_detached_thread(L"velka-bridge-worker", [this] { work(); })) break;
      ++started;
    }
    return started > 0;
  }

  SOCKET wake_socket() const { return wake_rx_; }

  void submit(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_workers_.notify_one();
  }

  std::vector<Answer> collect() {
    char scratch[64];
    while (recv(wake_rx_, scratch, sizeof scratch, 0) > 0) {
    }
    std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
  }

 private:
  bool make_wake_pair() {
    wake_rx_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    wake_tx_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (wake_rx_ == INVALID_SOCKET || wake_tx_ == INVALID_SOCKET ||
        ::bind(wake_rx_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(wake_rx_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        connect(wake_tx_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      if (wake_rx_ != INVALID_SOCKET) closesocket(wake_rx_);
      if (wake_tx_ != INVALID_SOCKET) closesocket(wake_tx_);
      wake_rx_ = wake_tx_ = INVALID_SOCKET;
      return false;
    }
    set_nonblocking(wake_rx_);
    return true;
  }

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_workers_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::string response = answer_bridge_request(job.request, port_, *sink_, [&] { return job.owner; });
      bool first;
      {
        std::lock_guard lock(mutex_);
        first = answers_.empty();
        answers_.push_back({job.id, std::move(response)});
      }
      // One datagram per batch: the loop takes every answer at once.
      if (first) send(wake_tx_, "!", 1, 0);
    }
  }

  uint16_t port_ = 0;
  std::shared_ptr<const BridgeSink> sink_;
  SOCKET wake_rx_ = INVALID_SOCKET;
  SOCKET wake_tx_ = INVALID_SOCKET;
  std::mutex mutex_;
  std::condition_variable wake_workers_;
  std::deque<Job> jobs_;
  std::vector<Answer> answers_;
};

// Every open connection, read, answered and closed by one poll loop, so a
// client that trickles its bytes holds a buffer and nothing else. While
// every slot is held, a new connection takes the slot of one that has not
// sent its whole request (choose_give_way has which): sockets held open
// with nothing or a few bytes on them, or a body that trickles, cannot
// keep a hook's request waiting in the system's queue, whose requests come
// whole at once. A connection read in full keeps its slot and its time-outs.
class ConnectionLoop {
 public:
  ConnectionLoop(SOCKET listener, uint16_t port, BridgeSink sink)
      : listener_(listener), port_(port), sink_(std::make_shared<const BridgeSink>(std::move(sink))) {
    set_nonblocking(listener_);
    pooled_ = workers_.start(port_, sink_);
  }

  [[noreturn]] void run() {
    std::vector<WSAPOLLFD> fds;
    std::vector<uint64_t> ids;
    for (;;) {
      fds.clear();
      ids.clear();
      auto next = Clock::time_point::max();
      if (pooled_) {
        fds.push_back({workers_.wake_socket(), POLLRDNORM, 0});
        ids.push_back(kWakeId);
      }
      const auto now = Clock::now();
      bool room = connections_.size() < kBridgeMaxConnections;
      for (auto& [id, c] : connections_) {
        if (c.phase == Phase::Deciding || c.phase == Phase::Complete) continue;
        fds.push_back({c.socket, static_cast<SHORT>(c.phase == Phase::Writing ? POLLWRNORM : POLLRDNORM), 0});
        ids.push_back(id);
        next = std::min(next, c.deadline);
      }
      // Whether one would give way changes only with what is read, closed
      // or accepted, each of which ends a round.
      if (!room) room = choose_give_way(held(), next_id_).has_value();
      // Last, so that what the held connections brought is read before a
      // new one may take the slot of one of them.
      if (room) {
        if (now >= accept_pause_until_) {
          fds.push_back({listener_, POLLRDNORM, 0});
          ids.push_back(kListenerId);
        } else {
          next = std::min(next, accept_pause_until_);
        }
      }
      INT timeout = -1;
      if (next != Clock::time_point::max()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        timeout = static_cast<INT>(std::clamp<long long>(left, 0, 60'000));
      }
      if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout) == SOCKET_ERROR) {
        Sleep(20);  // a persistent failure must not spin a core
        continue;
      }
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (ids[i] == kListenerId) accept_pending();
        else if (ids[i] == kWakeId) take_answers();
        else if (auto it = connections_.find(ids[i]); it != connections_.end()) serve(it);
      }
      close_expired();
    }
  }

 private:
  // Complete: read in full as it was accepted, its owner still to be found.
  enum class Phase { Reading, Complete, Deciding, Writing, Draining };
  struct Connection {
    SOCKET socket;
    sockaddr_in peer;
    Clock::time_point accepted;
    PeerOwner owner = PeerOwner::Unnamed;
    Phase phase = Phase::Reading;
    BridgeRequestReader reader;
    Clock::time_point deadline;
    std::string response;
    size_t sent = 0;
    size_t drained = 0;
  };
  // By id, which grows with every connection accepted: oldest first.
  using Entry = std::map<uint64_t, Connection>::iterator;
  static constexpr uint64_t kListenerId = 0, kWakeId = 1;

  static RequestSent sent_of(const Connection& c) {
    if (c.phase != Phase::Reading) return RequestSent::All;
    if (!c.reader.started()) return RequestSent::Nothing;
    return c.reader.head_read() ? RequestSent::PartOfBody : RequestSent::PartOfHead;
  }

  // What the rule reads of every held connection, oldest first (ids count
  // the connections accepted); held_entries_ beside it.
  std::span<HeldConnection> held() {
    held_.clear();
    held_entries_.clear();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      held_.push_back({sent_of(it->second), it->first});
      held_entries_.push_back(it);
    }
    return held_;
  }

  // The one to give way now, or none. What has come for the one chosen is
  // read first: a request it completes is decided (one accepted in this
  // round once its owner is known), and one closed or reset meanwhile frees
  // its slot.
  Entry to_give_way() {
    auto chosen = choose_give_way(held(), next_id_, [&](size_t i) {
      const Entry it = held_entries_[i];
      if (!take_arrived(it)) return false;
      held_[i].sent = sent_of(it->second);
      if (it->second.phase == Phase::Complete && it->first < round_first_) decide(it);
      return true;
    });
    return chosen ? held_entries_[*chosen] : connections_.end();
  }

  void accept_pending() {
    fresh_.clear();
    round_first_ = next_id_;
    // Bounded, so that a flood of connections cannot keep the held ones
    // from being read.
    for (unsigned taken = 0; taken < kBridgeMaxConnections; ++taken) {
      Entry gives_way = connections_.end();
      if (connections_.size() >= kBridgeMaxConnections) {
        gives_way = to_give_way();
        if (gives_way == connections_.end() && connections_.size() >= kBridgeMaxConnections) break;
      }
      sockaddr_in peer{};
      int len = sizeof peer;
      SOCKET c = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &len);
      if (c == INVALID_SOCKET) {
        const int code = WSAGetLastError();
        // A connection reset or given up while it waited in the queue fails
        // its own accept (Wine says WSAENOTCONN): the next one is taken at once.
        if (code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAENOTCONN) continue;
        // A failure that persists must not spin a core; the connections
        // already open are served meanwhile.
        if (code != WSAEWOULDBLOCK) accept_pause_until_ = Clock::now() + std::chrono::milliseconds(20);
        break;
      }
      if (gives_way != connections_.end()) close(gives_way);
      set_nonblocking(c);
      auto now = Clock::now();
      Connection conn{c, peer, now, PeerOwner::Unnamed, Phase::Reading, BridgeRequestReader(now), {}, {}, 0, 0};
      conn.deadline = conn.reader.deadline();
      // A client writes its request as it connects: what has come with the
      // connection is read now, a round of the loop sooner, and tells a
      // socket that sends nothing from one that has begun before the next
      // accept may ask one to give way.
      auto it = connections_.emplace(next_id_++, std::move(conn)).first;
      if (take_arrived(it)) fresh_.push_back(it->first);
    }
    // Those still open learn their owner while the client holds its end,
    // one walk of the table for all of them, and keep it for their request.
    for (uint64_t id : fresh_) {
      auto it = connections_.find(id);
      if (it == connections_.end()) continue;
      it->second.owner = lookup_peer_owner(it->second.peer, port_, it->second.accepted);
      if (it->second.phase == Phase::Complete) decide(it);
    }
  }

  void serve(Entry it) {
    Connection& c = it->second;
    switch (c.phase) {
      case Phase::Reading:
        if (take_arrived(it) && c.phase == Phase::Complete) decide(it);
        return;
      case Phase::Writing: return write_response(it);
      case Phase::Draining: return drain(it);
      case Phase::Complete:
      case Phase::Deciding: return;
    }
  }

  // Reads what has come, all of it (a chunk read whole may leave more, a
  // shorter one was all that waited), so a hook's large body that came at
  // once is read in one go and not a chunk a round, rounds being long
  // beside a flood; the reader's limits bound it. False when that ended the
  // connection.
  bool take_arrived(Entry it) {
    Connection& c = it->second;
    char chunk[kBridgeReadChunk];
    for (;;) {
      int n = recv(c.socket, chunk, sizeof chunk, 0);
      if (n < 0 && would_block()) return true;
      if (n <= 0) return close(it), false;
      switch (c.reader.take(std::string_view(chunk, static_cast<size_t>(n)), Clock::now())) {
        case BridgeRequestReader::Progress::More: c.deadline = c.reader.deadline(); break;
        case BridgeRequestReader::Progress::Drop: return close(it), false;
        case BridgeRequestReader::Progress::Complete: c.phase = Phase::Complete; return true;
      }
      if (n < static_cast<int>(sizeof chunk)) return true;
    }
  }

  void decide(Entry it) {
    Connection& c = it->second;
    if (pooled_) {
      c.phase = Phase::Deciding;
      workers_.submit({it->first, c.reader.take_request(), c.owner});
      return;
    }
    const PeerOwner owner = c.owner;
    std::string response = answer_bridge_request(c.reader.take_request(), port_, *sink_, [owner] { return owner; });
    start_writing(it, std::move(response));
  }

  void take_answers() {
    for (auto& answer : workers_.collect())
      if (auto it = connections_.find(answer.id); it != connections_.end()) start_writing(it, std::move(answer.response));
  }

  void start_writing(Entry it, std::string response) {
    Connection& c = it->second;
    c.phase = Phase::Writing;
    c.response = std::move(response);
    c.deadline = Clock::now() + kSendTime;
    write_response(it);
  }

  void write_response(Entry it) {
    Connection& c = it->second;
    while (c.sent < c.response.size()) {
      int n = send(c.socket, c.response.data() + c.sent,
                   static_cast<int>(std::min<size_t>(c.response.size() - c.sent, 2147483647u)), 0);
      if (n < 0 && would_block()) return;
      if (n <= 0) return close(it);
      c.sent += static_cast<size_t>(n);
    }
    shutdown(c.socket, SD_SEND);
    c.response = {};
    c.phase = Phase::Draining;
    c.deadline = Clock::now() + kDrainTime;
  }

  void drain(Entry it) {
    Connection& c = it->second;
    char scratch[kBridgeReadChunk];
    int n = recv(c.socket, scratch, sizeof scratch, 0);
    if (n < 0 && would_block()) return;
    if (n > 0 && (c.drained += static_cast<size_t>(n)) < kBridgeBodyLimit) return;
    close(it);
  }

  void close_expired() {
    auto now = Clock::now();
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto here = it++;
      if (here->second.phase != Phase::Deciding && here->second.phase != Phase::Complete && here->second.deadline <= now)
        close(here);
    }
  }

  void close(Entry it) {
    closesocket(it->second.socket);
    connections_.erase(it);
  }

  SOCKET listener_;
  uint16_t port_;
  std::shared_ptr<const BridgeSink> sink_;
  Workers workers_;
  bool pooled_ = false;
  uint64_t next_id_ = 2;
  Clock::time_point accept_pause_until_{};
  std::map<uint64_t, Connection> connections_;
  std::vector<uint64_t> fresh_;  // accepted in this round
  uint64_t round_first_ = 0;     // the id of the first one accepted in it
  std::vector<HeldConnection> held_;
  std::vector<Entry> held_entries_;
};
}  // namespace

namespace {

// One walk of the system's TCP table serves every lookup for a connection
// accepted before the walk began: under Wine a walk takes tens of
// milliseconds and more with every connection open, so a burst of events
// must not walk it once per request.
struct TcpTableSnapshot {
  std::mutex mutex;
  // The table gave no owner for this process's own end of a live
  // connection (Wine names none): it can tell nobody's, and is not walked
  // again.
  bool names_no_owner = false;
  bool valid = false;
  std::chrono::steady_clock::time_point taken{};
  std::vector<unsigned char> buf;
  std::vector<TcpConnectionRow> rows;  // of the last walk
};

TcpTableSnapshot& tcp_table_snapshot() {
  static auto* snapshot = new TcpTableSnapshot;  // reached by detached threads until the end
  return *snapshot;
}

}  // namespace

bool walk_tcp_table(std::vector<unsigned char>& buf, std::vector<TcpConnectionRow>& rows) {
  // The table grows between the call that sizes it and the one that fills
  // it while connections come and go (closed ones linger in it for
  // minutes), so the buffer keeps its size from one walk to the next and a
  // retry asks for room to spare: every attempt is a whole walk.
  ULONG size = static_cast<ULONG>(std::max<size_t>(buf.size(), 16384));
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buf.resize(size);
    rc = GetExtendedTcpTable(buf.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    size += size / 2;
  }
  if (rc != NO_ERROR) return false;
  const auto& table = *reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
  rows.clear();
  rows.reserve(table.dwNumEntries);
  for (DWORD i = 0; i < table.dwNumEntries; ++i) {
    const auto& r = table.table[i];
    rows.push_back({r.dwState, ntohl(r.dwLocalAddr), ntohs(static_cast<u_short>(r.dwLocalPort)), ntohl(r.dwRemoteAddr),
                    ntohs(static_cast<u_short>(r.dwRemotePort)), r.dwOwningPid});
  }
  return true;
}

namespace {

ProcessFacts process_facts(uint32_t pid) {
  ProcessFacts facts;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) {
    facts.open = GetLastError() == ERROR_ACCESS_DENIED ? ProcessFacts::Open::AccessDenied : ProcessFacts::Open::Failed;
    return facts;
  }
  facts.open = ProcessFacts::Open::Opened;
  std::vector<unsigned char> theirs = token_user_sid(process);
  CloseHandle(process);
  std::vector<unsigned char> ours = token_user_sid(GetCurrentProcess());
  if (!theirs.empty() && !ours.empty()) facts.same_user = theirs == ours;
  return facts;
}

}  // namespace

PeerOwner lookup_peer_owner(const sockaddr_in& peer, uint16_t port, std::chrono::steady_clock::time_point accepted) {
  PeerRowReading reading;
  {
    TcpTableSnapshot& snap = tcp_table_snapshot();
    std::lock_guard lock(snap.mutex);
    if (snap.names_no_owner) return PeerOwner::Unknown;
    if (!snap.valid || snap.taken < accepted) {
      snap.valid = false;
      snap.taken = std::chrono::steady_clock::now();
      // A table that cannot be read vouches for nobody.
      if (!walk_tcp_table(snap.buf, snap.rows)) return PeerOwner::Unnamed;
      snap.valid = true;
    }
    reading = read_peer_rows(snap.rows, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), port);
    if (reading.table == PeerRowReading::Table::NamesNoOwner) {
      snap.names_no_owner = true;
      return PeerOwner::Unknown;
    }
  }
  return peer_owner_from(reading, GetCurrentProcessId(), process_facts);
}

std::unique_ptr<BridgeListener> BridgeListener::bind(uint16_t port, std::string* failure, BridgeTrouble* trouble) {
  auto fail = [&](int code) {
    if (failure) *failure = socket_failure_text(code) + " (" + std::to_string(code) + ")";
    if (trouble) *trouble = {socket_trouble_kind(code), port};
    return nullptr;
  };
  if (!start_winsock()) return fail(WSASYSNOTREADY);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return fail(WSAGetLastError());
  // Another program on the port must make the bind fail, not share it.
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, SOMAXCONN) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int code = WSAGetLastError();
    closesocket(s);
    return fail(code);
  }
  return std::unique_ptr<BridgeListener>(new BridgeListener(static_cast<uintptr_t>(s), ntohs(addr.sin_port)));
}

BridgeListener::~BridgeListener() { closesocket(static_cast<SOCKET>(socket_)); }

void BridgeListener::run(BridgeSink sink) {
  // The loop lives as long as the thread, which never ends.
  auto* loop = new ConnectionLoop(static_cast<SOCKET>(socket_), port_, std::move(sink));
  loop->run();
}

void run_bridge_listener(uint16_t port, BridgeSink sink, const BridgeLog& log, const BridgeStatusSink& status,
                         std::chrono::milliseconds retry) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  if (port == 0) {
    if (log) log("bridge: bridge_port is 0 in config.json, so Claude Code has no port to report to");
    if (status) status(BridgeTrouble{BridgeTrouble::Kind::NoPort, 0});
    return;
  }
  // A poll of one socket call every few seconds: cheaper than watching
  // for the other program to let go, which Windows has no notice of.
  FailureStreak<std::string> streak;
  bool failed = false;
  for (;;) {
    std::string failure;
    BridgeTrouble trouble;
    if (auto listener = BridgeListener::bind(port, &failure, &trouble)) {
      if (failed) {
        if (log) log("bridge: listening on " + where + " now; Claude Code sessions report to the island");
        if (status) status(std::nullopt);
      }
      listener->run(std::move(sink));
    }
    if (streak.starts(failure)) {
      if (log)
        log("bridge: couldn't listen on " + where + ": " + failure + "; trying again every " +
            (retry.count() % 1000 == 0 ? std::to_string(retry.count() / 1000) + " s"
                                       : std::to_string(retry.count()) + " ms") +
            ", and until then Claude Code sessions won't report to the island");
      if (status) status(trouble);
    }
    failed = true;
    std::this_thread::sleep_for(retry);
  }
}

bool spawn_bridge_listener_thread(uint16_t port, BridgeSink sink, BridgeLog log, BridgeStatusSink status) {
  return start_detached_thread(L"velka-bridge", [port, sink = std::move(sink), log = std::move(log),
                                                 status = std::move(status)]() mutable {
    run_bridge_listener(port, std::move(sink), log, status);
  });
}

}  // namespace velka
