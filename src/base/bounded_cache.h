#pragma once
// A small cache that keeps the last few values it was given, oldest first,
// and lets the oldest go when a new one would pass its capacity. Lookups
// compare keys one by one: it is meant for a handful of entries, such as
// the text fits and geometries of the cards a view shows at once.

#include <cstddef>
#include <deque>
#include <utility>

namespace velka {

template <typename K, typename V, size_t N>
class BoundedCache {
  static_assert(N > 0);

 public:
  using Key = K;
  using Value = V;
  static constexpr size_t kCapacity = N;

  // The value kept under `key`, or null. A value stays where it is until it
  // is let go (by clear, or as the oldest when a later one comes in), so a
  // reference to it outlives the inserts that do not evict it.
  const V* find(const K& key) const {
    for (const Entry& e : entries_)
      if (e.key == key) {
        ++hits_;
        return &e.value;
      }
    return nullptr;
  }

  const V& insert(K key, V value) {
    ++misses_;
    if (entries_.size() >= N) entries_.pop_front();
    entries_.push_back({std::move(key), std::move(value)});
    return entries_.back().value;
  }

  // The value under `key`, made by `make()` when none is kept.
  template <typename Make>
  const V& get(const K& key, Make&& make) {
    if (const V* hit = find(key)) return *hit;
    return insert(key, std::forward<Make>(make)());
  }

  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  size_t hits() const { return hits_; }
  size_t misses() const { return misses_; }  // values made since the cache began

 private:
  struct Entry {
    K key;
    V value;
  };
  std::deque<Entry> entries_;
  mutable size_t hits_ = 0;
  size_t misses_ = 0;
};

}  // namespace velka
