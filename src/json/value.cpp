/*
 * Builds a Value tree from JSON text and answers lookups and edits on it. parse sets a Reader over
 * the text, read_value takes one value from it and calls itself for elements and members, and
 * parse then makes sure that nothing follows. An error ends the descent and is handed up through
 * the levels as it is. Objects are vectors of key and value pairs in order of first appearance, so
 * find is a linear scan and set puts a new key at the end.
 */
#include <unordered_map>

#include "json/json.h"

namespace velka::json {

double NumberValue::to_double() const {
  switch (type) {
    case Type::Int: return static_cast<double>(i);
    case Type::Uint: return static_cast<double>(u);
    case Type::Float: return f;
  }
  return 0;
}

// The cases follow the order of the alternatives in data_, so the two must change together.
Kind Value::kind() const {
  switch (data_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Bool;
    case 2: return Kind::Number;
    case 3: return Kind::String;
    case 4: return Kind::Array;
    default: return Kind::Object;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [k, v] : as_object())
    if (k == key) return &v;
  return nullptr;
}

// The cast takes back the const that was added here to share the search; this object itself is not
// const.
Value* Value::find(std::string_view key) { return const_cast<Value*>(static_cast<const Value*>(this)->find(key)); }

void Value::set(std::string_view key, Value value) {
  // Any other kind of value is dropped here and becomes an empty object.
  if (!is_object()) data_ = Object{};
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  as_object().emplace_back(std::string(key), std::move(value));
}

namespace {

// Signed is tried first: 5 is kept as Int, 18446744073709551615 as Uint, and what fits neither
// becomes a double.
NumberValue number_value(const Number& n) {
  if (n.is_integer()) {
    if (auto i = n.as_i64()) return NumberValue::from_int(*i);
    if (auto u = n.as_u64()) return NumberValue::from_uint(*u);
  }
  return NumberValue::from_double(n.as_f64());
}

}  // namespace

Result<Value> read_value(Reader& r, Duplicates duplicates) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case Kind::Null: {
      if (auto n = r.read_null(); !n) return std::unexpected(n.error());
      return Value();
    }
    case Kind::Bool: {
      auto b = r.read_bool();
      if (!b) return std::unexpected(b.error());
      return Value(*b);
    }
    case Kind::Number: {
      auto n = r.read_number();
      if (!n) return std::unexpected(n.error());
      return Value(number_value(*n));
    }
    case Kind::String: {
      auto s = r.read_string();
      if (!s) return std::unexpected(s.error());
      return Value(std::move(*s));
    }
    case Kind::Array: {
      if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
      Array items;
      for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto v = read_value(r, duplicates);
        if (!v) return v;
        items.push_back(std::move(*v));
      }
      return Value(std::move(items));
    }
    case Kind::Object: {
      if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
      Object members;
      // Large objects get an index so duplicate checks stay linear overall.
      std::unordered_map<std::string, size_t> index;
      for (;;) {
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        // Noted before the value is read, so that a duplicate is reported at its key and not
        // behind its value.
        size_t key_end = r.offset();
        auto v = read_value(r, duplicates);
        if (!v) return v;
        std::string& k = **key;
        size_t found = members.size();
        // The index is empty until the object has 16 members; up to then the keys are compared one
        // by one.
        if (!index.empty()) {
          if (auto it = index.find(k); it != index.end()) found = it->second;
        } else {
          for (size_t i = 0; i < members.size(); ++i)
            if (members[i].first == k) {
              found = i;
              break;
            }
        }
        if (found < members.size()) {
          if (duplicates == Duplicates::Reject)
            return std::unexpected(r.error_at(key_end, "duplicate field `" + k + "`"));
          // The last value wins but keeps the first one's place: {"a":1,"b":2,"a":3} gives a = 3,
          // then b = 2.
          members[found].second = std::move(*v);
          continue;
        }
        // Must come before the key is moved into members on the next line, which leaves k without
        // its text.
        if (!index.empty()) index.emplace(k, members.size());
        members.emplace_back(std::move(k), std::move(*v));
        // Repeated keys never get here and members only grows, so the index is filled once, when
        // the 16th member arrives.
        if (members.size() == 16)
          for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
      }
      return Value(std::move(members));
    }
  }
  return Value();
}

Result<Value> parse(std::string_view text, const ParseOptions& options) {
  Reader r(text, options.max_depth);
  auto v = read_value(r, options.duplicates);
  if (!v) return v;
  if (auto end = r.expect_end(); !end) return std::unexpected(end.error());
  return v;
}

}  // namespace velka::json
