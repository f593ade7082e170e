/*
 * Exercises a cache of fixed capacity: which entry leaves when it is full, when get calls the
 * maker, and how long a returned reference holds.
 */
#include "base/bounded_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace velka {
namespace {

// Inserts N + 1 keys, one too many, so just key 0 must go: with N = 4, keys 0 to 4 go in and 1 to
// 4 stay.
template <size_t N>
void fill_past_capacity() {
  BoundedCache<int, std::string, N> cache;
  for (int i = 0; i <= static_cast<int>(N); ++i) cache.insert(i, std::to_string(i));
  EXPECT_EQ(cache.size(), N);
  EXPECT_EQ(cache.find(0), nullptr) << "the oldest goes first, capacity " << N;
  for (int i = 1; i <= static_cast<int>(N); ++i) {
    const std::string* hit = cache.find(i);
    ASSERT_NE(hit, nullptr) << i << " of capacity " << N;
    EXPECT_EQ(*hit, std::to_string(i));
  }
}

TEST(BoundedCache, KeepsTheNewestUpToItsCapacity) {
  fill_past_capacity<1>();
  fill_past_capacity<4>();
  fill_past_capacity<16>();
  fill_past_capacity<24>();
}

TEST(BoundedCache, MakesAValueOnceAndCountsHitsAndMisses) {
  BoundedCache<std::string, int, 4> cache;
  int made = 0;
  // Each call returns a new number, so a value tells which call made it.
  auto make = [&] { return ++made; };
  EXPECT_EQ(cache.get("a", make), 1);
  EXPECT_EQ(cache.get("a", make), 1);
  EXPECT_EQ(cache.get("b", make), 2);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(cache.misses(), 2u);
  EXPECT_EQ(cache.hits(), 1u);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.get("a", make), 3) << "a cleared cache makes its values anew";
}

// Painters hold a found value while they insert others; the value must stay
// where it is until it is the one let go.
TEST(BoundedCache, AFoundValueStaysValidWhileOthersComeIn) {
  BoundedCache<int, std::string, 8> cache;
  const std::string& first = cache.insert(0, std::string(64, 'x'));
  // Seven more entries fill the capacity of 8 exactly, so nothing is evicted and key 0 must not
  // have moved.
  for (int i = 1; i < 8; ++i) cache.insert(i, std::string(64, static_cast<char>('a' + i)));
  EXPECT_EQ(first, std::string(64, 'x'));
  EXPECT_EQ(&first, cache.find(0));
}

}  // namespace
}  // namespace velka
