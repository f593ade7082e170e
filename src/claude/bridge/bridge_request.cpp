#include "claude/bridge/bridge_request.h"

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

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool only_json_space(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

constexpr std::string_view kOk = "200 OK";
constexpr std::string_view kBadRequest = "400 Bad Request";
constexpr std::string_view kForbidden = "403 Forbidden";
constexpr std::string_view kNotFound = "404 Not Found";
constexpr std::string_view kEmptyBody = "{}";

}  // namespace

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
    pos = end == std::string_view::npos ? head.size() + 1 : end + 2;
    if (first) {
      first = false;
      size_t sp = line.find(' ');
      if (sp == std::string_view::npos) return std::nullopt;
      out.method = std::string(line.substr(0, sp));
      std::string_view rest = line.substr(sp + 1);
      out.path = std::string(rest.substr(0, rest.find(' ')));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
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
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

PeerOwner classify_peer_owner(const PeerFacts& f) {
  if (!f.row_found || f.pid == 0 || f.pid == 4) return PeerOwner::Unknown;
  if (f.is_self) return PeerOwner::SameUser;
  switch (f.open) {
    case PeerFacts::Open::AccessDenied: return PeerOwner::OtherUser;
    case PeerFacts::Open::Failed: return PeerOwner::Unknown;
    case PeerFacts::Open::Opened: break;
  }
  if (!f.same_user) return PeerOwner::Unknown;
  return *f.same_user ? PeerOwner::SameUser : PeerOwner::OtherUser;
}

BridgeDecision decide_bridge_request(const BridgeHead& head, std::string_view body, uint16_t port,
                                     const PeerOwnerLookup& owner) {
  // A page in a browser can reach a loopback port, but it always sends
  // Origin, and a rebound DNS name shows in Host.
  if (head.header("origin")) return {kForbidden, kEmptyBody, {}};
  const std::string* host = head.header("host");
  std::string port_text = std::to_string(port);
  if (!host || (*host != "127.0.0.1:" + port_text && *host != "localhost:" + port_text))
    return {kForbidden, kEmptyBody, {}};
  if (head.method == "GET") {
    if (head.path == "/v1/health") return {kOk, kBridgeHealthBody, {}};
    return {kNotFound, kEmptyBody, {}};
  }
  if (head.method == "POST") {
    const std::string* type = head.header("content-type");
    if (!type || !type->starts_with("application/json")) return {kForbidden, kEmptyBody, {}};
    if (head.path != "/v1/event") return {kNotFound, kEmptyBody, {}};
    // Any local process can connect to a loopback port; one that runs as
    // another user of this machine may not post events. The lookup walks
    // the system's TCP table, so it is left for the one route that needs it
    // (health tells nothing about the user).
    if (owner && owner() == PeerOwner::OtherUser) return {kForbidden, kEmptyBody, {}};
    json::Reader reader(body);
    auto event = read_bridge_event(reader);
    if (!event || !only_json_space(body.substr(reader.offset()))) return {kBadRequest, kEmptyBody, {}};
    return {kOk, kEmptyBody, std::move(*event)};
  }
  return {kForbidden, kEmptyBody, {}};
}

std::string format_bridge_response(std::string_view status, std::string_view body) {
  std::string out;
  out.reserve(96 + body.size());
  out += "HTTP/1.1 ";
  out += status;
  out += "\r\nContent-Type: application/json\r\nContent-Length: ";
  out += std::to_string(body.size());
  out += "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

void serve_bridge_exchange(BridgeStream& stream, uint16_t port, const BridgeSink& sink, const BridgeClock& clock) {
  auto now = [&] { return clock ? clock() : std::chrono::steady_clock::now(); };
  std::string buf;
  buf.reserve(2048);
  char chunk[kBridgeReadChunk];

  // One read within the phase's deadline; false ends the exchange unanswered.
  auto read_more = [&](std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
    if (left <= std::chrono::milliseconds(0)) return false;
    auto got = stream.receive(chunk, sizeof chunk, std::min(left, kBridgeReadTimeout));
    if (!got || *got == 0) return false;
    buf.append(chunk, *got);
    return true;
  };

  std::optional<BridgeHead> head;
  size_t head_size = 0;
  auto head_deadline = now() + kBridgeReadTimeout;
  while (!head) {
    if (!read_more(head_deadline)) return;
    if (size_t end = buf.find("\r\n\r\n"); end != std::string::npos) {
      head_size = end + 4;
      head = parse_bridge_head(std::string_view(buf).substr(0, head_size));
    }
    if (!head && buf.size() > kBridgeHeadLimit) return;
  }

  uint64_t length = bridge_content_length(*head);
  if (length > kBridgeBodyLimit) return;
  auto body_deadline = now() + kBridgeReadTimeout;
  while (buf.size() < head_size + length)
    if (!read_more(body_deadline)) return;

  std::string_view body = std::string_view(buf).substr(head_size, static_cast<size_t>(length));
  BridgeDecision decision = decide_bridge_request(*head, body, port, [&] { return stream.peer_owner(); });
  if (decision.event && sink) sink(std::move(*decision.event));
  stream.send_all(format_bridge_response(decision.status, decision.body));
}

bool BridgeSlots::try_acquire() {
  std::lock_guard lock(mutex_);
  if (used_ >= capacity_) return false;
  ++used_;
  return true;
}

void BridgeSlots::release() {
  std::lock_guard lock(mutex_);
  if (used_ > 0) --used_;
}

unsigned BridgeSlots::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

}  // namespace velka
