#pragma once
// An std::expected whose caller must look at it: a value or an error that is
// dropped on the floor is a compile error, not a failure nobody hears of.
// Where dropping is right, say so with a (void) and the reason beside it.

#include <expected>
#include <utility>

namespace velka {

template <typename U>
concept ExpectedLike = requires {
  typename U::value_type;
  typename U::error_type;
  typename U::unexpected_type;
};

template <typename T, typename E>
class [[nodiscard]] Checked : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
  using Base::Base;
  Checked() = default;
  // A plain std::expected (a callback's, say) becomes a checked one.
  Checked(const Base& b) : Base(b) {}
  Checked(Base&& b) : Base(std::move(b)) {}

  // std::expected's own comparisons take a value of any type, a Checked
  // among them, and then recurse without end when T converts from E; these
  // compare as the plain std::expected does.
  template <typename T2, typename E2>
  friend constexpr bool operator==(const Checked& a, const std::expected<T2, E2>& b) {
    return static_cast<const Base&>(a) == b;
  }
  template <typename T2, typename E2>
  friend constexpr bool operator==(const Checked& a, const Checked<T2, E2>& b) {
    return static_cast<const Base&>(a) == static_cast<const std::expected<T2, E2>&>(b);
  }
  template <typename U>
    requires(!ExpectedLike<U>)
  friend constexpr bool operator==(const Checked& a, const U& b) {
    return static_cast<const Base&>(a) == b;
  }
};

}  // namespace velka
