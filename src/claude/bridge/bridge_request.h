#pragma once
// One exchange of the local bridge, independent of the socket layer: reading
// a request head and body within fixed limits, the header checks, routing,
// and the exact response bytes. The Winsock listener only moves bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "claude/bridge/bridge_event.h"

namespace velka {

inline constexpr size_t kBridgeReadChunk = 4096;
inline constexpr size_t kBridgeHeadLimit = 16384;
inline constexpr size_t kBridgeBodyLimit = 262144;
inline constexpr std::chrono::milliseconds kBridgeReadTimeout{5000};
// Connections the listener holds open at once; further ones wait in the
// system's queue of pending connections until one of these ends. A held
// connection costs a buffer, not a thread.
inline constexpr unsigned kBridgeMaxConnections = 256;
// Threads that check and answer complete requests (the owner lookup walks
// the system's TCP table), so that reading never waits for them.
inline constexpr unsigned kBridgeWorkers = 4;

inline constexpr std::string_view kBridgeHealthBody = R"({"app":"velka"})";

// Hands one accepted event to the interface thread.
using BridgeSink = std::function<void(BridgeEvent)>;
// Writes one line to the program's log.
using BridgeLog = std::function<void(std::string_view)>;

struct BridgeHead {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in ASCII lower case
  const std::string* header(std::string_view name) const;
};

// The head is everything up to and including the first CR LF CR LF.
std::optional<BridgeHead> parse_bridge_head(std::string_view head);

// An unsigned decimal (optional leading '+'); anything else counts as 0.
uint64_t bridge_content_length(const BridgeHead& head);

// Who owns the client's end of the connection, as far as the system tells.
enum class PeerOwner : uint8_t {
  Unknown,    // the system's table names no owner for any connection (Wine's)
  SameUser,   // every owner named for the client's end is this user's
  OtherUser,  // one of them is another user's
  Unnamed,    // the table names owners, but none that is this user's (the client has gone, say)
};

// Whether a client may post events: only where its owner is this user, or
// where the system can tell nobody's.
inline bool peer_may_post(PeerOwner owner) { return owner == PeerOwner::SameUser || owner == PeerOwner::Unknown; }

// What the system tells of a process named as the owner of the client's end
// (never this process).
struct ProcessFacts {
  enum class Open : uint8_t {
    Opened,        // opened for a limited query
    AccessDenied,  // refused: the process belongs to someone else
    Failed,        // any other failure (gone meanwhile, ...)
  };
  Open open = Open::Failed;
  // Once opened: whether the tokens' users are equal, or nothing when either
  // user could not be read.
  std::optional<bool> same_user;
};

// The user's own processes can always be opened for a limited query,
// elevated or not, so a process that refuses to open belongs to another
// user; one that is gone or whose user cannot be read is nobody's this user
// can vouch for (Unnamed).
PeerOwner classify_process(const ProcessFacts& facts);

// One row of the system's table of TCP connections, in host byte order; the
// state as the system numbers it (MIB_TCP_STATE).
struct TcpConnectionRow {
  uint32_t state = 0;
  uint32_t local_addr = 0;
  uint16_t local_port = 0;
  uint32_t remote_addr = 0;
  uint16_t remote_port = 0;
  uint32_t pid = 0;  // the owning process, 0 when the table names none
};

// What one walk of the table tells of the connection from the peer's address
// and port to the bridge's port on 127.0.0.1.
struct PeerRowReading {
  // Whether the table names owners, from the bridge's own ends (an end of
  // ours that a socket holds always names this process on Windows): Unsure
  // when no such end is in the table (the connection was reset), which
  // counts as naming them.
  enum class Table : uint8_t { NamesOwners, NamesNoOwner, Unsure };
  Table table = Table::Unsure;
  // Each process named by a row of the client's end, in any state and
  // order; 0 (none) and 4 (the system) name nobody.
  std::vector<uint32_t> pids;
};

PeerRowReading read_peer_rows(std::span<const TcpConnectionRow> rows, uint32_t peer_addr, uint16_t peer_port,
                              uint16_t port);

// What one process the client's end names tells of its owner.
using ProcessLookup = std::function<ProcessFacts(uint32_t pid)>;

// The owner of the client's end from one reading of the table: Unknown only
// where the table names no owner; on one that names owners a client no row
// names is Unnamed, and one row naming another user's process outweighs
// every other row. `process` is asked of each process named but this one.
PeerOwner peer_owner_from(const PeerRowReading& reading, uint32_t self_pid, const ProcessLookup& process);

struct BridgeDecision {
  std::string_view status;
  std::string_view body;
  std::optional<BridgeEvent> event;  // to be posted before the answer is sent
};

// Asked only for an event, once the request has passed every check before
// its body is read (the listener answers what it found as it accepted the
// connection).
using PeerOwnerLookup = std::function<PeerOwner()>;

// The checks and routes, in order, for a request read in full.
BridgeDecision decide_bridge_request(const BridgeHead& head, std::string_view body, uint16_t port,
                                     const PeerOwnerLookup& owner);

// "HTTP/1.1 <status>", Content-Type, Content-Length, Connection: close, the body.
std::string format_bridge_response(std::string_view status, std::string_view body);

// One request read in full.
struct BridgeRequest {
  BridgeHead head;
  std::string body;
};

// Decides a request, posts its event when it carries one (before the answer
// exists, so "200 OK" always means queued), and returns the response bytes.
std::string answer_bridge_request(const BridgeRequest& request, uint16_t port, const BridgeSink& sink,
                                  const PeerOwnerLookup& owner);

// Assembles one request from what each read brings, within the limits: the
// head (up to and including the first CR LF CR LF) at most 16,384 bytes
// wherever its end falls, the body at most 262,144 bytes. The head must
// arrive within 5 s of the start, the body within 5 s of the head; a head
// that is complete but does not parse ends the exchange at once. (A socket
// that holds a slot without sending its whole request is the listener's to
// end: it gives way while every slot is held.)
class BridgeRequestReader {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class Progress { More, Complete, Drop };

  explicit BridgeRequestReader(TimePoint start);
  // The bytes of one read; after Complete or Drop nothing more is taken.
  Progress take(std::string_view bytes, TimePoint now);
  // When the part being read must be complete; past it the exchange ends.
  TimePoint deadline() const { return deadline_; }
  // Whether any byte has come yet.
  bool started() const { return started_; }
  // Whether the whole head has come.
  bool head_read() const { return head_.has_value() || progress_ == Progress::Complete; }
  // Once complete: the request, moved out.
  BridgeRequest take_request();

 private:
  Progress progress_ = Progress::More;
  std::string buf_;
  std::optional<BridgeHead> head_;
  size_t head_size_ = 0;
  size_t body_size_ = 0;
  TimePoint deadline_;
  bool started_ = false;
};

// The socket as the exchange sees it.
class BridgeStream {
 public:
  virtual ~BridgeStream() = default;
  // Bytes received (at most max), 0 when the peer closed, nothing on a
  // failure or when the time-out passed.
  virtual std::optional<size_t> receive(char* buf, size_t max, std::chrono::milliseconds timeout) = 0;
  // Sends everything or stops silently at the first failure.
  virtual void send_all(std::string_view bytes) = 0;
  // Asked at most once, once the request has been read.
  virtual PeerOwner peer_owner() = 0;
};

using BridgeClock = std::function<std::chrono::steady_clock::time_point()>;

// One exchange over a blocking stream, read with BridgeRequestReader and
// answered at most once: each read waits at most until the reader's
// deadline. The listener drives the same reader from its poll loop.
void serve_bridge_exchange(BridgeStream& stream, uint16_t port, const BridgeSink& sink, const BridgeClock& clock = {});

}  // namespace velka
