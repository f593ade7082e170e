#include "claude/bridge/give_way.h"

namespace velka {

std::optional<size_t> choose_give_way(std::span<HeldConnection> held, uint64_t arrivals,
                                      const ReadArrived& read_arrived) {
  auto turn_came = [&](const HeldConnection& c) {
    return c.sent != RequestSent::All && c.arrival < arrivals && arrivals - c.arrival > kGivesWayAfterArrivals;
  };
  // Each read either leaves the one read where it was, and it gives way, or
  // sets it further on, which each one can be at most three times: bounded.
  for (;;) {
    // Only those whose turn has come set the rank: one that has just come
    // and sent nothing yet does not shield the rest until it has had its turn.
    auto least = RequestSent::All;
    for (const HeldConnection& c : held)
      if (turn_came(c) && c.sent < least) least = c.sent;
    if (least == RequestSent::All) return std::nullopt;
    size_t i = 0;
    while (held[i].sent != least || !turn_came(held[i])) ++i;
    if (!read_arrived) return i;
    if (!read_arrived(i)) return std::nullopt;
    if (held[i].sent <= least) return i;
  }
}

}  // namespace velka
