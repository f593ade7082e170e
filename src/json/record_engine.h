#pragma once
// The one table-driven reader and writer of records (the digest's, the
// mood's, the usage index's and the settings'). A record takes part by having
// a field table: a specialisation of Table<R> with its name (the one reading
// errors use) and its fields, each a key and a member pointer, in declaration
// order. The kind of each field follows from the member's C++ type, so a
// table never says how to read; a kind the engine does not know is read and
// written by read_into and write_value overloads found next to the type.
//
// A field may also say:
// - required(key, member): the record is refused when the key is absent
//   (otherwise an absent key keeps the member's default). A record whose
//   every field is required takes its array form only at its exact length.
// - field(key, member, codec): a codec reads and writes the member instead of
//   its kind, for a kind with a reader of its own elsewhere (codec<read,
//   write>) or written another way (float_as_double). A codec of T serves an
//   std::optional<T> member too: null is nothing, anything else the codec's.
// A table may also hold `static constexpr json::RecordRules rules`: the
// record only as an object, or a field given twice taking its later value.
//
// Kinds: strings, booleans, unsigned integers of 8, 16, 32 and 64 bits and
// signed ones of 64 (whole numbers in range only), floats and doubles (any
// number), optionals (null or the value), sequences, maps keyed by text (an
// object; a key given twice keeps its later value) and described records.
//
// The digest's tables live in digest/record_tables.h, the mood's in
// mood/tables.h, the usage index's in claude/usage/usage_index.cpp and the
// settings' in settings/config.cpp.

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/json.h"

namespace velka::json::engine {

using json::Kind;
using json::Reader;
using json::Result;
using json::Writer;

// How a field is read and written when its table names no codec: by the kind
// of its member.
struct ByKind {};

template <typename R, typename T, typename Codec = ByKind>
struct Field {
  using codec = Codec;
  std::string_view key;
  T R::*member;
  bool required = false;
};

template <typename R, typename T, typename Codec = ByKind>
constexpr Field<R, T, Codec> field(std::string_view key, T R::*member, Codec = {}) {
  return {key, member, false};
}

template <typename R, typename T, typename Codec = ByKind>
constexpr Field<R, T, Codec> required(std::string_view key, T R::*member, Codec = {}) {
  return {key, member, true};
}

template <typename R>
struct Table;  // specialised once per record, in record_tables.h

template <typename R>
concept Described = requires {
  { Table<R>::name } -> std::convertible_to<std::string_view>;
  Table<R>::fields;
};

template <typename R>
constexpr size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Table<R>::fields)>>;

// ---- Errors ----

inline json::Error invalid_type(const Reader& r, Kind found, std::string_view expected) {
  std::string message = "invalid type: ";
  message += json::kind_name(found);
  message += ", expected ";
  message += expected;
  return r.error_here(std::move(message));
}

inline Result<Kind> expect_kind(Reader& r, Kind wanted, std::string_view expected) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != wanted) return std::unexpected(invalid_type(r, *kind, expected));
  return *kind;
}

// ---- Reading one value by the kind of its member ----

// An object keyed by text: std::map or std::unordered_map of std::string.
template <typename M>
concept TextMap = std::same_as<M, std::map<std::string, typename M::mapped_type>> ||
                  std::same_as<M, std::unordered_map<std::string, typename M::mapped_type>>;

template <typename T>
Result<void> read_into(Reader& r, std::optional<T>& out);
template <typename T>
Result<void> read_into(Reader& r, std::vector<T>& out);
template <TextMap M>
Result<void> read_into(Reader& r, M& out);
template <Described R>
Result<void> read_into(Reader& r, R& out);

inline Result<void> read_into(Reader& r, std::string& out) {
  if (auto k = expect_kind(r, Kind::String, "a string"); !k) return std::unexpected(k.error());
  auto s = r.read_string();
  if (!s) return std::unexpected(s.error());
  out = std::move(*s);
  return {};
}

inline Result<void> read_into(Reader& r, bool& out) {
  if (auto k = expect_kind(r, Kind::Bool, "a boolean"); !k) return std::unexpected(k.error());
  auto b = r.read_bool();
  if (!b) return std::unexpected(b.error());
  out = *b;
  return {};
}

// A whole number written without sign, fraction or exponent, at most max.
inline Result<uint64_t> read_unsigned(Reader& r, uint64_t max, std::string_view expected) {
  if (auto k = expect_kind(r, Kind::Number, expected); !k) return std::unexpected(k.error());
  size_t at = r.offset();
  auto n = r.read_number();
  if (!n) return std::unexpected(n.error());
  std::string text(n->text);
  if (!n->is_integer())
    return std::unexpected(
        r.error_at(at, "invalid type: floating point `" + text + "`, expected " + std::string(expected)));
  // Any minus sign fails, "-0" included.
  std::optional<uint64_t> v = n->as_u64();
  if (!v || *v > max)
    return std::unexpected(r.error_at(at, "invalid value: integer `" + text + "`, expected " + std::string(expected)));
  return *v;
}

inline Result<void> read_into(Reader& r, uint8_t& out) {
  auto v = read_unsigned(r, UINT8_MAX, "u8");
  if (!v) return std::unexpected(v.error());
  out = static_cast<uint8_t>(*v);
  return {};
}

inline Result<void> read_into(Reader& r, uint16_t& out) {
  auto v = read_unsigned(r, UINT16_MAX, "u16");
  if (!v) return std::unexpected(v.error());
  out = static_cast<uint16_t>(*v);
  return {};
}

inline Result<void> read_into(Reader& r, uint32_t& out) {
  auto v = read_unsigned(r, UINT32_MAX, "u32");
  if (!v) return std::unexpected(v.error());
  out = static_cast<uint32_t>(*v);
  return {};
}

inline Result<void> read_into(Reader& r, uint64_t& out) {
  auto v = read_unsigned(r, UINT64_MAX, "u64");
  if (!v) return std::unexpected(v.error());
  out = *v;
  return {};
}

inline Result<void> read_into(Reader& r, int64_t& out) {
  if (auto k = expect_kind(r, Kind::Number, "i64"); !k) return std::unexpected(k.error());
  auto v = r.read_i64();
  if (!v) return std::unexpected(v.error());
  out = *v;
  return {};
}

// Any JSON number, rounded once to single precision (beyond its range, the
// largest finite float of its sign).
inline Result<void> read_into(Reader& r, float& out) {
  if (auto k = expect_kind(r, Kind::Number, "f32"); !k) return std::unexpected(k.error());
  auto n = r.read_number();
  if (!n) return std::unexpected(n.error());
  out = finite_f32(n->as_f32());
  return {};
}

// Any JSON number, to the nearest double.
inline Result<void> read_into(Reader& r, double& out) {
  if (auto k = expect_kind(r, Kind::Number, "f64"); !k) return std::unexpected(k.error());
  auto n = r.read_number();
  if (!n) return std::unexpected(n.error());
  out = n->as_f64();
  return {};
}

template <typename T>
Result<void> read_into(Reader& r, std::optional<T>& out) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Null) {
    out.reset();
    return r.read_null();
  }
  T value{};
  if (auto res = read_into(r, value); !res) return res;
  out = std::move(value);
  return {};
}

template <typename T>
Result<void> read_into(Reader& r, std::vector<T>& out) {
  if (auto k = expect_kind(r, Kind::Array, "a sequence"); !k) return std::unexpected(k.error());
  if (auto b = r.begin_array(); !b) return b;
  std::vector<T> list;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    T value{};
    if (auto res = read_into(r, value); !res) return res;
    list.push_back(std::move(value));
  }
  out = std::move(list);
  return {};
}

template <TextMap M>
Result<void> read_into(Reader& r, M& out) {
  if (auto k = expect_kind(r, Kind::Object, "a map"); !k) return std::unexpected(k.error());
  if (auto b = r.begin_object(); !b) return b;
  M map;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    typename M::mapped_type value{};
    if (auto res = read_into(r, value); !res) return res;
    map.insert_or_assign(std::move(**key), std::move(value));
  }
  out = std::move(map);
  return {};
}

// ---- Codecs ----

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename Codec, typename T>
Result<void> read_with(Reader& r, T& out) {
  if constexpr (std::is_same_v<Codec, ByKind>) {
    return read_into(r, out);
  } else if constexpr (requires { Codec::read(r, out); }) {
    return Codec::read(r, out);
  } else {
    static_assert(IsOptional<T>::value, "the codec reads neither the member nor what it may hold");
    auto kind = r.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::Null) {
      out.reset();
      return r.read_null();
    }
    typename T::value_type value{};
    if (auto res = Codec::read(r, value); !res) return res;
    out = std::move(value);
    return {};
  }
}

// A codec from a reader that returns the value and a writer of it.
template <auto Read, auto Write>
struct Codec {
  using value_type = typename std::invoke_result_t<decltype(Read), Reader&>::value_type;
  static Result<void> read(Reader& r, value_type& out) {
    auto v = Read(r);
    if (!v) return std::unexpected(v.error());
    out = std::move(*v);
    return {};
  }
  static void write(Writer& w, const value_type& v) { Write(w, v); }
};

template <auto Read, auto Write>
inline constexpr Codec<Read, Write> codec{};

// A float read as any float and written with the shortest digits of its
// double widening (0.1f as 0.10000000149011612), for a file whose other
// writers put down doubles; not finite (never so when read), it is written
// null.
struct FloatAsDouble {
  static Result<void> read(Reader& r, float& out) { return read_into(r, out); }
  static void write(Writer& w, float v) { w.number(static_cast<double>(v), json::kDoubleLayout); }
};
inline constexpr FloatAsDouble float_as_double{};

// Calls fn(field) for the I-th field of R's table, for I = index.
template <typename R, typename Fn, size_t... I>
void visit_field(size_t index, Fn&& fn, std::index_sequence<I...>) {
  ((index == I ? (fn(std::get<I>(Table<R>::fields)), true) : false) || ...);
}

template <typename R>
constexpr auto field_keys() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    Table<R>::fields);
}

template <typename R>
constexpr auto field_required() {
  return std::apply([](const auto&... f) { return std::array<bool, sizeof...(f)>{f.required...}; },
                    Table<R>::fields);
}

// The record's shape (object or array form, unknown keys, duplicates, extra
// elements) is the JSON layer's one record reader; the table only says which
// member each field fills.
template <Described R>
Result<void> read_into(Reader& r, R& out) {
  static constexpr auto keys = field_keys<R>();
  static constexpr auto needed = field_required<R>();
  static const std::string what = "struct " + std::string(Table<R>::name);
  R record{};
  auto read_field = [&](size_t index) {
    Result<void> status;
    visit_field<R>(
        index,
        [&](const auto& f) {
          using F = std::remove_cvref_t<decltype(f)>;
          status = read_with<typename F::codec>(r, record.*(f.member));
        },
        std::make_index_sequence<field_count<R>>{});
    return status;
  };
  constexpr json::RecordRules rules = [] {
    if constexpr (requires { Table<R>::rules; })
      return Table<R>::rules;
    else
      return json::RecordRules{};
  }();
  auto seen = json::read_record(r, keys, what, read_field, rules);
  if (!seen) return std::unexpected(seen.error());
  for (size_t i = 0; i < keys.size(); ++i)
    if (needed[i] && !(*seen)[i]) return std::unexpected(json::missing_field(r, keys[i]));
  out = std::move(record);
  return {};
}

// ---- Writing one value by the kind of its member ----

template <typename T>
void write_value(Writer& w, const std::optional<T>& v);
template <typename T>
void write_value(Writer& w, const std::vector<T>& v);
template <TextMap M>
void write_value(Writer& w, const M& v);
template <Described R>
void write_value(Writer& w, const R& v);

inline void write_value(Writer& w, const std::string& v) { w.string(v); }
inline void write_value(Writer& w, bool v) { w.boolean(v); }
inline void write_value(Writer& w, uint8_t v) { w.unsigned_integer(v); }
inline void write_value(Writer& w, uint16_t v) { w.unsigned_integer(v); }
inline void write_value(Writer& w, uint32_t v) { w.unsigned_integer(v); }
inline void write_value(Writer& w, uint64_t v) { w.unsigned_integer(v); }
inline void write_value(Writer& w, int64_t v) { w.integer(v); }
inline void write_value(Writer& w, float v) { w.number_f32(v, json::kFloatLayout); }
inline void write_value(Writer& w, double v) { w.number(v, json::kDoubleLayout); }

template <typename T>
void write_value(Writer& w, const std::optional<T>& v) {
  if (v)
    write_value(w, *v);
  else
    w.null();
}

template <typename T>
void write_value(Writer& w, const std::vector<T>& v) {
  w.begin_array();
  for (const T& e : v) write_value(w, e);
  w.end_array();
}

// Keys in the map's own order: a std::map's is byte order.
template <TextMap M>
void write_value(Writer& w, const M& v) {
  w.begin_object();
  for (const auto& [key, value] : v) {
    w.key(key);
    write_value(w, value);
  }
  w.end_object();
}

template <typename Codec, typename T>
void write_with(Writer& w, const T& v) {
  if constexpr (std::is_same_v<Codec, ByKind>) {
    write_value(w, v);
  } else if constexpr (requires { Codec::write(w, v); }) {
    Codec::write(w, v);
  } else {
    static_assert(IsOptional<T>::value, "the codec writes neither the member nor what it may hold");
    if (v)
      Codec::write(w, *v);
    else
      w.null();
  }
}

template <Described R>
void write_value(Writer& w, const R& v) {
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        ((w.key(f.key), write_with<typename std::remove_cvref_t<decltype(f)>::codec>(w, v.*(f.member))), ...);
      },
      Table<R>::fields);
  w.end_object();
}

}  // namespace velka::json::engine
