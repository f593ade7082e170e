#pragma once
// Whether a value read from a file follows the form the writer gives a
// record of the table-driven engine.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/record_engine.h"
#include "json/salvage.h"

namespace velka::json::engine {

// How closely a value read from a file follows what the writer writes for
// its kind. Holds: every record given as an object holds every key of its
// table (others may be there too; a record in array form, which no writer
// writes and no damaged byte makes, is let be but for the records in it). A
// file whose value does not is a damaged one: a damaged byte in a key leaves
// that key's value at its default and the record altered. Exact: every
// record is an object of exactly its table's keys in their order, as
// written, which is what a record taken back from past damage must be.
enum class Form : uint8_t { Holds, Exact };

template <typename T>
struct IsSequence : std::false_type {};
template <typename T>
struct IsSequence<std::vector<T>> : std::true_type {};

template <typename T>
bool in_form(const json::Value& v, Form form) {
  if constexpr (IsOptional<T>::value) {
    return v.is_null() || in_form<typename T::value_type>(v, form);
  } else if constexpr (IsSequence<T>::value) {
    if (!v.is_array()) return form == Form::Holds;  // of another kind: the reader's to refuse
    return std::ranges::all_of(v.as_array(), [&](const json::Value& e) { return in_form<typename T::value_type>(e, form); });
  } else if constexpr (TextMap<T>) {
    if (!v.is_object()) return form == Form::Holds;
    return std::ranges::all_of(v.as_object(), [&](const json::Member& m) { return in_form<typename T::mapped_type>(m.second, form); });
  } else if constexpr (Described<T>) {
    auto field_in_form = [&](const auto& field, const json::Value& value) {
      using F = std::remove_cvref_t<decltype(field)>;
      using M = std::remove_cvref_t<decltype(std::declval<T&>().*(field.member))>;
      if constexpr (!std::is_same_v<typename F::codec, ByKind>)
        return true;  // read by a codec: a kind of its own
      else
        return in_form<M>(value, form);
    };
    if (v.is_array()) {
      if (form == Form::Exact) return false;
      const json::Array& elements = v.as_array();
      size_t i = 0;
      bool ok = true;
      std::apply([&](const auto&... f) { ((ok = ok && (i >= elements.size() || field_in_form(f, elements[i])), ++i), ...); },
                 Table<T>::fields);
      return ok;
    }
    if (!v.is_object()) return form == Form::Holds;
    static constexpr auto keys = field_keys<T>();
    if (form == Form::Exact ? !json::has_exactly_keys(v, keys) : !json::holds_keys(v, keys)) return false;
    return std::apply([&](const auto&... f) { return (field_in_form(f, *v.find(f.key)) && ...); }, Table<T>::fields);
  } else {
    return true;
  }
}

}  // namespace velka::json::engine
