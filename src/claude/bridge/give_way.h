#pragma once
// Which held connection of the local bridge gives way while every slot is
// held and another connection waits in the system's queue. The listener
// tells what each held connection has sent and when it came, counted in
// connections accepted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace velka {

// How far a held connection has come with its request. Hooks write their
// requests whole as they connect, so the least begun are the likeliest to
// be sockets held open on purpose.
enum class RequestSent : uint8_t {
  Nothing,     // no byte yet
  PartOfHead,  // some of its head
  PartOfBody,  // its whole head, not yet its whole body
  All,         // read in full, being answered: never gives way
};

// A connection may give way once this many connections have been accepted
// after it: its turn is counted in the arrivals that want a slot, not in
// time, so a client that a loaded machine keeps from writing what it
// connected for keeps its slot as long as the clients that churn are
// slowed too.
inline constexpr uint64_t kGivesWayAfterArrivals = 64;

struct HeldConnection {
  RequestSent sent = RequestSent::Nothing;
  uint64_t arrival = 0;  // how many connections were accepted before it
};

// Reads what has come for held[i] and sets held[i].sent to how far it has
// come then; false when that ended the connection, which frees its slot.
using ReadArrived = std::function<bool(size_t)>;

// Among the held connections (oldest first) whose turn has come, when
// `arrivals` have been accepted in all: the least begun gives way (one that
// has sent nothing before one part-way through its head, and that before one
// part-way through its body), the oldest first. The one chosen is read
// first (`read_arrived`, when given), and judged again by what it has sent
// then: bytes that came late complete a request or set it past the least
// begun, and one whose bytes only keep coming still gives way, however
// slowly the reading goes beside them. The index of the one to close, or
// nothing: none whose turn has come, or a slot came free as one was read.
std::optional<size_t> choose_give_way(std::span<HeldConnection> held, uint64_t arrivals,
                                      const ReadArrived& read_arrived = {});

}  // namespace velka
