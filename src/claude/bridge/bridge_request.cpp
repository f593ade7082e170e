/*
 * Turns the bytes of one local HTTP request into a decision, an event for the sink where there is
 * one, and the response text. serve_bridge_exchange feeds reads to BridgeRequestReader, which
 * parses the head, learns the body length from it and reports when both are in.
 * answer_bridge_request then decides, posts the event and formats the reply. A second group judges
 * who owns the client's end: read_peer_rows sifts the TCP rows and peer_owner_from weighs the
 * processes they name. Socket, clock and process queries come in as parameters, so nothing here
 * keeps global state.
 */
#include "claude/bridge/bridge_request.h"

#include <algorithm>
#include <vector>

#include "base/utf.h"

namespace velka {

namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through and no locale
// plays a part.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Narrower than trim: form feed and vertical tab are not JSON white space. An empty view passes,
// so a body may end right after its event.
bool only_json_space(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// Views of literals, so a BridgeDecision can carry them out of the function that made it.
constexpr std::string_view kOk = "200 OK";
constexpr std::string_view kBadRequest = "400 Bad Request";
constexpr std::string_view kForbidden = "403 Forbidden";
constexpr std::string_view kNotFound = "404 Not Found";
constexpr std::string_view kEmptyBody = "{}";

}  // namespace

// The name must be given in lower case, since it is looked up as it stands. The pointer refers
// into the map and lasts only as long as that entry.
const std::string* BridgeHead::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? nullptr : &it->second;
}

std::optional<BridgeHead> parse_bridge_head(std::string_view head) {
  if (!is_valid_utf8(head)) return std::nullopt;
  BridgeHead out;
  bool first = true;
  size_t pos = 0;
  while (pos <= head.size()) {
    size_t end = head.find("\r\n", pos);
    std::string_view line = head.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Without a further CR LF, pos goes one past the size and ends the loop. A head that ends in
    // CR LF leaves pos equal to the size, which yields one last empty line; it has no colon and is
    // skipped.
    pos = end == std::string_view::npos ? head.size() + 1 : end + 2;
    if (first) {
      first = false;
      size_t sp = line.find(' ');
      if (sp == std::string_view::npos) return std::nullopt;
      out.method = std::string(line.substr(0, sp));
      std::string_view rest = line.substr(sp + 1);
      // "GET /v1/health HTTP/1.1" gives the path "/v1/health"; the version is not looked at. With
      // no second space, find returns npos and the whole rest is the path.
      out.path = std::string(rest.substr(0, rest.find(' ')));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Splitting at the first colon keeps the port in a value such as "localhost:8123". A repeated
    // name overwrites the earlier value.
    out.headers[ascii_lower(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
  }
  return out;
}

uint64_t bridge_content_length(const BridgeHead& head) {
  const std::string* v = head.header("content-length");
  if (!v) return 0;
  std::string_view s = *v;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so n never wraps: with n at 1844674407370955161 a next digit of 5
    // still fits, exactly UINT64_MAX, and 6 does not.
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

PeerOwner classify_process(const ProcessFacts& f) {
  switch (f.open) {
    case ProcessFacts::Open::AccessDenied: return PeerOwner::OtherUser;
    case ProcessFacts::Open::Failed: return PeerOwner::Unnamed;
    case ProcessFacts::Open::Opened: break;
  }
  // An empty optional must be caught here, before the next line dereferences it.
  if (!f.same_user) return PeerOwner::Unnamed;
  return *f.same_user ? PeerOwner::SameUser : PeerOwner::OtherUser;
}

PeerRowReading read_peer_rows(std::span<const TcpConnectionRow> rows, uint32_t peer_addr, uint16_t peer_port,
                              uint16_t port) {
  constexpr uint32_t kLoopback = 0x7f000001;
  // MIB_TCP_STATE. Our ends that a socket holds: every accepted connection
  // before we answer it, established or with the client's side shut.
  constexpr uint32_t kEstablished = 5, kCloseWait = 8;
  bool names_us = false, names_none = false;
  PeerRowReading out;
  for (const TcpConnectionRow& row : rows) {
    if ((row.state == kEstablished || row.state == kCloseWait) && row.local_addr == kLoopback &&
        row.local_port == port && row.remote_addr == kLoopback) {
      // Only this process holds sockets on the bridge's address and port, so
      // any such end tells whether the table names owners.
      (row.pid == 0 ? names_none : names_us) = true;
    }
    // The same connection seen from the client, so local and remote swap places: a client on port
    // 50000 of a bridge on 8123 has local port 50000 and remote port 8123. Each pid is kept once,
    // which spares repeated process lookups.
    if (row.local_addr == peer_addr && row.local_port == peer_port && row.remote_addr == kLoopback &&
        row.remote_port == port && row.pid != 0 && row.pid != 4 &&
        std::find(out.pids.begin(), out.pids.end(), row.pid) == out.pids.end()) {
      out.pids.push_back(row.pid);
    }
  }
  // A single row of ours with an owner outweighs any number without one.
  out.table = names_us ? PeerRowReading::Table::NamesOwners
              : names_none ? PeerRowReading::Table::NamesNoOwner
                           : PeerRowReading::Table::Unsure;
  return out;
}

PeerOwner peer_owner_from(const PeerRowReading& reading, uint32_t self_pid, const ProcessLookup& process) {
  if (reading.table == PeerRowReading::Table::NamesNoOwner) return PeerOwner::Unknown;
  // Starts false for an empty list, so a client that no row names ends as Unnamed and not as
  // SameUser.
  bool all_ours = !reading.pids.empty();
  for (uint32_t pid : reading.pids) {
    if (pid == self_pid) continue;
    PeerOwner owner = process ? classify_process(process(pid)) : PeerOwner::Unnamed;
    if (owner == PeerOwner::OtherUser) return owner;
    // An Unnamed process does not end the loop, because a later pid may still prove to be another
    // user's.
    all_ours = all_ours && owner == PeerOwner::SameUser;
  }
  return all_ours ? PeerOwner::SameUser : PeerOwner::Unnamed;
}

BridgeDecision decide_bridge_request(const BridgeHead& head, std::string_view body, uint16_t port,
                                     const PeerOwnerLookup& owner) {
  // A page in a browser can reach a loopback port, but it always sends
  // Origin, and a rebound DNS name shows in Host.
  if (head.header("origin")) return {kForbidden, kEmptyBody, {}};
  const std::string* host = head.header("host");
  std::string port_text = std::to_string(port);
  // The whole value must match, port included: on port 8123 a bare "localhost" is refused.
  if (!host || (*host != "127.0.0.1:" + port_text && *host != "localhost:" + port_text))
    return {kForbidden, kEmptyBody, {}};
  if (head.method == "GET") {
    if (head.path == "/v1/health") return {kOk, kBridgeHealthBody, {}};
    return {kNotFound, kEmptyBody, {}};
  }
  if (head.method == "POST") {
    const std::string* type = head.header("content-type");
    // A prefix test, so "application/json; charset=utf-8" passes too.
    if (!type || !type->starts_with("application/json")) return {kForbidden, kEmptyBody, {}};
    if (head.path != "/v1/event") return {kNotFound, kEmptyBody, {}};
    // Any local process can connect to a loopback port; one that runs as
    // another user of this machine may not post events. The lookup walks
    // the system's TCP table, so it is left for the one route that needs it
    // (health tells nothing about the user).
    if (owner && !peer_may_post(owner())) return {kForbidden, kEmptyBody, {}};
    json::Reader reader(body);
    auto event = read_bridge_event(reader);
    // What follows the event must be blank: a second JSON value after it makes the request a 400.
    if (!event || !only_json_space(body.substr(reader.offset()))) return {kBadRequest, kEmptyBody, {}};
    return {kOk, kEmptyBody, std::move(*event)};
  }
  return {kForbidden, kEmptyBody, {}};
}

std::string format_bridge_response(std::string_view status, std::string_view body) {
  std::string out;
  // The 96 is a size hint for the status line and headers; the string grows if they need more.
  out.reserve(96 + body.size());
  out += "HTTP/1.1 ";
  out += status;
  out += "\r\nContent-Type: application/json\r\nContent-Length: ";
  out += std::to_string(body.size());
  out += "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

std::string answer_bridge_request(const BridgeRequest& request, uint16_t port, const BridgeSink& sink,
                                  const PeerOwnerLookup& owner) {
  BridgeDecision decision = decide_bridge_request(request.head, request.body, port, owner);
  if (decision.event && sink) sink(std::move(*decision.event));
  return format_bridge_response(decision.status, decision.body);
}

BridgeRequestReader::BridgeRequestReader(TimePoint start) : deadline_(start + kBridgeReadTimeout) {
  buf_.reserve(2048);
}

BridgeRequestReader::Progress BridgeRequestReader::take(std::string_view bytes, TimePoint now) {
  // Complete and Drop are final: later bytes are not even buffered.
  if (progress_ != Progress::More) return progress_;
  started_ = started_ || !bytes.empty();
  const size_t before = buf_.size();
  buf_.append(bytes);
  if (!head_) {
    // The end may straddle two reads, so the search starts 3 bytes back.
    size_t end = buf_.find("\r\n\r\n", before < 3 ? 0 : before - 3);
    if (end == std::string::npos) {
      if (buf_.size() > kBridgeHeadLimit) progress_ = Progress::Drop;
      return progress_;
    }
    head_size_ = end + 4;
    // Needed besides the check above, because one read can bring the end of the head and cross the
    // limit: 16,000 bytes buffered, then a head that ends at 18,000.
    if (head_size_ > kBridgeHeadLimit) return progress_ = Progress::Drop;
    // A complete head that does not parse never will: more bytes only add
    // to the body.
    head_ = parse_bridge_head(std::string_view(buf_).substr(0, head_size_));
    if (!head_) return progress_ = Progress::Drop;
    uint64_t length = bridge_content_length(*head_);
    // Checked before the cast to size_t and the sum below, so neither can overflow.
    if (length > kBridgeBodyLimit) return progress_ = Progress::Drop;
    body_size_ = static_cast<size_t>(length);
    // Set once, when the head is done; further body reads do not extend it.
    deadline_ = now + kBridgeReadTimeout;
  }
  // Also reached in the call that finished the head, so a request without a body completes at
  // once.
  if (buf_.size() >= head_size_ + body_size_) progress_ = Progress::Complete;
  return progress_;
}

BridgeRequest BridgeRequestReader::take_request() {
  BridgeRequest out;
  if (progress_ != Progress::Complete || !head_) return out;
  out.head = std::move(*head_);
  out.body = buf_.substr(head_size_, body_size_);
  // A moved-from optional still holds a value; the reset makes a second call return an empty
  // request.
  head_.reset();
  buf_.clear();
  buf_.shrink_to_fit();
  return out;
}

void serve_bridge_exchange(BridgeStream& stream, uint16_t port, const BridgeSink& sink, const BridgeClock& clock) {
  auto now = [&] { return clock ? clock() : std::chrono::steady_clock::now(); };
  BridgeRequestReader reader(now());
  char chunk[kBridgeReadChunk];
  for (;;) {
    // The cast drops fractions, so less than one millisecond left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(reader.deadline() - now());
    if (left <= std::chrono::milliseconds(0)) return;
    auto got = stream.receive(chunk, sizeof chunk, std::min(left, kBridgeReadTimeout));
    if (!got || *got == 0) return;
    auto progress = reader.take(std::string_view(chunk, *got), now());
    if (progress == BridgeRequestReader::Progress::Drop) return;
    if (progress == BridgeRequestReader::Progress::Complete) break;
  }
  // The only place that sends: a time-out, a closed peer or a dropped request returns earlier
  // without a response. The owner is asked through the lambda, and so only if the decision gets
  // that far.
  stream.send_all(answer_bridge_request(reader.take_request(), port, sink, [&] { return stream.peer_owner(); }));
}

}  // namespace velka
