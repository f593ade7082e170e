#include "claude/bridge/give_way.h"

namespace velka {

std::optional<size_t> choose_give_way(std::span<const HeldConnection> held, uint64_t arrivals,
                                      const std::function<bool(size_t)>& has_unread) {
  auto turn_came = [&](const HeldConnection& c) {
    return c.sent != RequestSent::All && c.arrival < arrivals && arrivals - c.arrival > kGivesWayAfterArrivals;
  };
  // Only those whose turn has come set the rank: one that has just come and
  // sent nothing yet does not shield the rest until it has had its turn.
  auto least = RequestSent::All;
  for (const HeldConnection& c : held)
    if (turn_came(c) && c.sent < least) least = c.sent;
  if (least == RequestSent::All) return std::nullopt;
  for (size_t i = 0; i < held.size(); ++i)
    if (held[i].sent == least && turn_came(held[i]) && !(has_unread && has_unread(i))) return i;
  return std::nullopt;
}

}  // namespace velka
