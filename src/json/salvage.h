#pragma once
// Reading back the records of a damaged file, and telling a damaged one from
// a whole one: what every state file of records shares.

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace velka::json {

// The records of a damaged text, wherever they sit in it: each record is
// written as an object whose first key is `first_key`, in compact form, so
// a record may begin only where `{"first_key":` stands, and nowhere inside a
// written string, whose quotes are all escaped. Each such place is read as
// one whole value (nesting bounded by `max_depth`) and kept when `take`
// accepts its text; the search goes on after a kept record, and one byte on
// after any other place. So damage costs only the record it sits in,
// wherever it is (in a record, between two, in the text around them, a
// stray bracket that closes the list early included), and `take`, which
// must accept only a record whole in the form its writer writes, sees that
// none is invented. Records come in the order of the text, in time linear in
// it, as only a record's own start is read from.
std::vector<std::string_view> salvage_records(std::string_view text, std::string_view first_key, unsigned max_depth,
                                              const std::function<bool(std::string_view record)>& take);

// Whether the value is an object holding each of these keys (others may be
// there too, in any order). A record that lacks a key its writer always
// writes is a damaged one, as one damaged byte in a key gives: its value is
// then read as the default and the record comes back altered.
bool holds_keys(const Value& value, std::span<const std::string_view> keys);

}  // namespace velka::json
