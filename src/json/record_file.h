#pragma once
// A state file of records: how every file the program keeps a list in
// (clipboard.json, mood_history.json, limits.json, warnings-off.json,
// urgent-dismissed.json) is read back. A file of described records states
// its record's form in its table (keys, which are required, the defaults,
// json::RecordRules) and where its list sits (ListForm); the two files of
// texts have a reader each here. Every reader gives the records in the
// order of the text and sets `lost` when it left anything of the file
// behind, so that its loader sets the file aside (appfiles/state_file.h).
//
// - A file that reads whole is read as its form says, in one pass: keys a
//   record does not know are skipped and a key it leaves out takes its
//   default, and a record that does not read (a value of another kind, a
//   required key absent) costs only itself.
// - A keyed file whose list stands only under other keys (its own key
//   damaged) keeps the records found there and is set aside, so that the
//   next save does not write its history away; one with no records under
//   any key is an empty file of its form. A list given twice is damage, the
//   records of both kept.
// - A text that is one whole JSON value of another form (an object where a
//   list belongs) is no file of this kind: nothing of it is taken.
// - Past damage (a text that is not one whole JSON value), the records read
//   before it are kept, and the list is followed on from them, a damaged
//   element costing itself where its brackets still show its end and a
//   stray byte between two costing nothing; where it can no longer be
//   followed, the records are taken up again where the text reads on as the
//   rest of the list, to the file's end or to the next damage: every record
//   standing where the file's records stand, between damages as after them,
//   never one inside another record (an editor's undo list, a tool's note)
//   nor in a list under another key, nor two run together. The work is
//   linear in the text times how deep its objects nest.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "json/record_engine.h"

namespace velka::json::records {

// Where a file keeps its list of records.
struct ListForm {
  // Empty: the file is the list. Otherwise the key of the object that holds
  // it (other keys skipped, no such key no records), an array whose one
  // element is the list reading as that object does.
  std::string_view key;
};

namespace detail {

// Whether an object opens at `at`, and where the next one opens at or
// after `from` (npos when none does): a `{` followed by
// white space and a quote that begins a key. In a whole JSON text no string
// holds such a place (a quote inside a string is escaped, and one that ends
// a string is followed by white space or by `,` `:` `}` `]`), so each is an
// object of the file itself, whatever its layout.
bool opens_object(std::string_view text, size_t at);
size_t next_object(std::string_view text, size_t from);

// Whether the text is one whole JSON value.
bool is_whole_json(std::string_view text);

// The nesting a record of the file is read under: the bound it has where
// the file's records stand, one level down in a list, two in a keyed file.
unsigned record_depth(ListForm form);

// Whether the reader's text is the file's list, whole and given once, each
// element read through `element`, which must read or skip it.
bool reads_whole(Reader& reader, ListForm form, const std::function<Result<void>(Reader&)>& element);

template <typename R>
constexpr bool later_key_wins = [] {
  if constexpr (requires { engine::Table<R>::rules; })
    return engine::Table<R>::rules.later_key_wins;
  else
    return false;
}();

// Whether the object `text`, which reads whole, gives a key twice (as
// written: damage makes no escapes of a key's letters).
bool repeats_a_key(std::string_view text);

// A record read alone at a place of the text.
struct Read {
  size_t end = std::string_view::npos;  // where it ends; npos: no record reads there
  bool partial = false;                 // it lacks a key of its form
  bool leads = true;                    // an object: its first key the one its form writes first
};

// Whether the object at `at` begins with the key `first`, as written.
bool begins_with_key(std::string_view text, size_t at, std::string_view first);
struct RecordAccess {
  std::function<Read(size_t at)> read;  // only looks
  std::function<void(size_t at)> take;  // reads the record there into the file's list
};

// The records of a text that is not the file's list whole, taken in text
// order through `records`; gives whether anything of the file was left
// behind.
bool take_records(std::string_view text, ListForm form, const RecordAccess& records);

}  // namespace detail

// The records of a state file of described records R.
template <engine::Described R>
std::vector<R> read_record_file(std::string_view text, ListForm form, bool* lost) {
  std::vector<R> records;
  // One pass: each record straight into its value.
  auto read_in_place = [&](Reader& r) -> Result<void> {
    R record{};
    if (auto ok = engine::read_into(r, record); !ok) return ok;
    records.push_back(std::move(record));
    return {};
  };
  Reader reader(text);
  if (detail::reads_whole(reader, form, read_in_place)) return records;
  records.clear();
  const unsigned depth = detail::record_depth(form);
  auto read_at = [&](size_t at, R& record) {
    Reader one(text.substr(at), depth);
    const bool read = engine::read_into(one, record).has_value();
    const bool partial = one.partial_records() != 0;
    // Every record the program writes begins with its first field: one
    // that lacks keys and begins with another is, past damage, the tail of
    // a record or a record nested in one.
    const bool leads = !partial || detail::begins_with_key(text, at, engine::field_keys<R>()[0]);
    return detail::Read{read ? at + one.offset() : std::string_view::npos, partial, leads};
  };
  const detail::RecordAccess access{
      [&](size_t at) {
        R record{};
        return read_at(at, record);
      },
      [&](size_t at) {
        R record{};
        const size_t end = read_at(at, record).end;
        if (end == std::string_view::npos) return;
        // Past damage a key given twice, where the later counts, is no
        // record: the record and one inside it run together give it, the
        // later's values in place of its own.
        if constexpr (detail::later_key_wins<R>)
          if (detail::repeats_a_key(text.substr(at, end - at))) return;
        records.push_back(std::move(record));
      }};
  if (detail::take_records(text, form, access) && lost) *lost = true;
  return records;
}

// warnings-off.json: a list of texts. An element of another kind costs
// itself.
std::vector<std::string> read_text_list(std::string_view text, bool* lost);

// urgent-dismissed.json: an object of texts by key, a key given twice
// keeping its later value. A member of another kind costs itself.
std::map<std::string, std::string> read_text_map(std::string_view text, bool* lost);

}  // namespace velka::json::records
