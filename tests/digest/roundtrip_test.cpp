// Property: every record, written and read back, is the record that was
// written; so is its array form, and an object form with its keys shuffled,
// unknown keys added and white space around everything.
//
// Values are generated from the same field tables the reader and the writer
// use, so every field of every record is covered, and a field added to a
// table is covered without touching this file.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "digest/record_io.h"
#include "digest/record_tables.h"

namespace velka::digest {
namespace {

using engine::Described;
using engine::Table;

class Gen {
 public:
  explicit Gen(uint64_t seed) : rng_(seed) {}

  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(size_t one_in) { return below(one_in) == 0; }

  void fill(std::string& out) {
    // Pieces that stress the escaping rules and UTF-8 handling.
    static const std::string pieces[] = {"a",
                                         "Z",
                                         "0",
                                         " ",
                                         "\"",
                                         "\\",
                                         "/",
                                         "\n",
                                         "\t",
                                         "\r",
                                         "\b",
                                         "\f",
                                         std::string(1, '\0'),
                                         "\x01",
                                         "\x1f",
                                         "\x7f",
                                         "\xC3\xA9",
                                         "\xE6\x97\xA5",
                                         "\xF0\x9F\x98\x80",
                                         "u00",
                                         "2026-12-16T08:00:00Z",
                                         "{}",
                                         "[,]"};
    out.clear();
    size_t n = below(6);
    for (size_t i = 0; i < n; ++i) out += pieces[below(std::size(pieces))];
  }
  void fill(bool& out) { out = chance(2); }
  void fill(uint8_t& out) { out = static_cast<uint8_t>(pick<uint64_t>({0, 1, 2, 255}, UINT8_MAX)); }
  void fill(uint32_t& out) { out = static_cast<uint32_t>(pick<uint64_t>({0, 1, 4294967295u}, UINT32_MAX)); }
  void fill(uint64_t& out) { out = pick<uint64_t>({0, 3, UINT64_MAX}, UINT64_MAX); }
  void fill(int64_t& out) {
    out = static_cast<int64_t>(pick<uint64_t>(
        {0, static_cast<uint64_t>(INT64_MIN), INT64_MAX, static_cast<uint64_t>(int64_t{-4})}, UINT64_MAX));
  }
  void fill(float& out) {
    switch (below(4)) {
      case 0: {
        static const float special[] = {0.0f,
                                        -0.0f,
                                        1.1f,
                                        0.1f,
                                        3.0f,
                                        1e13f,
                                        1e-7f,
                                        std::numeric_limits<float>::max(),
                                        std::numeric_limits<float>::denorm_min(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        std::numeric_limits<float>::quiet_NaN()};
        out = special[below(std::size(special))];
        break;
      }
      case 1: out = static_cast<float>(below(100000)) / 4.0f; break;
      default:  // any bit pattern: every exponent, subnormals, NaNs
        out = std::bit_cast<float>(static_cast<uint32_t>(rng_()));
    }
  }
  template <typename T>
  void fill(std::optional<T>& out) {
    if (chance(3)) {
      out.reset();
      return;
    }
    T value{};
    fill(value);
    out = std::move(value);
  }
  template <typename T>
  void fill(std::vector<T>& out) {
    out.clear();
    // Fewer elements deeper down keeps a whole state a few kilobytes.
    size_t n = depth_ > 4 ? below(2) : below(4);
    ++depth_;
    for (size_t i = 0; i < n; ++i) fill(out.emplace_back());
    --depth_;
  }
  template <Described R>
  void fill(R& out) {
    std::apply([&](const auto&... f) { (fill(out.*(f.member)), ...); }, Table<R>::fields);
  }

 private:
  template <typename T>
  T pick(std::initializer_list<T> special, T max) {
    if (chance(2)) return special.begin()[below(special.size())];
    return std::uniform_int_distribution<T>(0, max)(rng_);
  }

  std::mt19937_64 rng_;
  int depth_ = 0;
};

// What a value reads back as: a points value that is not finite is written
// null and so comes back as none.
struct Normalise {
  void operator()(std::string&) {}
  void operator()(bool&) {}
  void operator()(uint8_t&) {}
  void operator()(uint32_t&) {}
  void operator()(uint64_t&) {}
  void operator()(int64_t&) {}
  void operator()(std::optional<float>& v) {
    if (v && !std::isfinite(*v)) v.reset();
  }
  template <typename T>
  void operator()(std::optional<T>& v) {
    if (v) (*this)(*v);
  }
  template <typename T>
  void operator()(std::vector<T>& v) {
    for (T& e : v) (*this)(e);
  }
  template <Described R>
  void operator()(R& r) {
    std::apply([&](const auto&... f) { ((*this)(r.*(f.member)), ...); }, Table<R>::fields);
  }
};

template <typename R>
std::string written(const R& record) {
  json::Writer w;
  write_record(w, record);
  return w.take();
}

// Every object of the tree (all of them are records) as the array of its
// values, which is the array form since every key is written in order.
json::Value to_array_form(const json::Value& v) {
  if (v.is_object()) {
    json::Array out;
    for (const auto& [key, value] : v.as_object()) out.push_back(to_array_form(value));
    return out;
  }
  if (v.is_array()) {
    json::Array out;
    for (const auto& e : v.as_array()) out.push_back(to_array_form(e));
    return out;
  }
  return v;
}

// Keys in another order, plus keys the records do not know (one differing
// from a real key only in case), holding values of every kind.
json::Value shuffled(const json::Value& v, Gen& gen) {
  if (v.is_object()) {
    json::Object out;
    for (const auto& [key, value] : v.as_object()) out.emplace_back(key, shuffled(value, gen));
    if (!out.empty()) {
      std::string upper = out[0].first;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper != out[0].first) out.emplace_back(upper, json::Value(json::Array{1, "x", nullptr}));
    }
    out.emplace_back("zz_unknown", json::Value(json::Object{{"a", json::Array{json::Object{}, 1.5, true}}}));
    for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[gen.below(i)]);
    return out;
  }
  if (v.is_array()) {
    json::Array out;
    for (const auto& e : v.as_array()) out.push_back(shuffled(e, gen));
    return out;
  }
  return v;
}

template <typename R>
class DigestRoundTrip : public ::testing::Test {};

using RecordTypes = ::testing::Types<Counts, Work, Announcement, ChatLine, TestPrep, Sections, Sources, Stat, Due,
                                     FileKey, ViewItem, More, Group, View, Report, DigestChatItem, AssignmentAlert,
                                     Digest, Alert, Chat, Ask, Material, Request, Scanned, Search, Status, Saved>;
TYPED_TEST_SUITE(DigestRoundTrip, RecordTypes);

TYPED_TEST(DigestRoundTrip, WrittenRecordsReadBackEqual) {
  using R = TypeParam;
  for (uint64_t seed = 1; seed <= 150; ++seed) {
    Gen gen(seed);
    R record{};
    gen.fill(record);
    R want = record;
    Normalise{}(want);

    const std::string text = written(record);
    auto back = read_record_document<R>(text);
    ASSERT_TRUE(back) << "seed " << seed << ": " << back.error().text() << "\n" << text;
    ASSERT_EQ(*back, want) << "seed " << seed << "\n" << text;
    // Writing what was read gives the same bytes.
    ASSERT_EQ(written(*back), text) << "seed " << seed;

    auto tree = json::parse(text);
    ASSERT_TRUE(tree) << tree.error().text();

    const std::string arrays = json::write(to_array_form(*tree));
    auto from_arrays = read_record_document<R>(arrays);
    ASSERT_TRUE(from_arrays) << "seed " << seed << ": " << from_arrays.error().text() << "\n" << arrays;
    ASSERT_EQ(*from_arrays, want) << "seed " << seed << "\n" << arrays;

    json::WriteOptions pretty;
    pretty.pretty = true;
    const std::string mixed = json::write(shuffled(*tree, gen), pretty);
    auto from_mixed = read_record_document<R>("\r\n\t " + mixed + " \n");
    ASSERT_TRUE(from_mixed) << "seed " << seed << ": " << from_mixed.error().text() << "\n" << mixed;
    ASSERT_EQ(*from_mixed, want) << "seed " << seed << "\n" << mixed;
  }
}

// Any record cut short anywhere fails to read: there are no partial results.
TYPED_TEST(DigestRoundTrip, CutShortNeverReads) {
  using R = TypeParam;
  Gen gen(7);
  R record{};
  gen.fill(record);
  const std::string text = written(record);
  // Every cut of a small record; a few hundred spread over a large one.
  const size_t step = std::max<size_t>(1, text.size() / 400);
  for (size_t cut = 0; cut < text.size(); cut += step)
    ASSERT_FALSE(read_record_document<R>(std::string_view(text).substr(0, cut))) << text.substr(0, cut);
}

}  // namespace
}  // namespace velka::digest
