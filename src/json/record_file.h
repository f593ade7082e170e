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
// - A file that reads whole is read in one pass: each record that reads is
//   kept, and one that does not (a value of another kind, a required key
//   absent) costs only itself. A key that is only absent takes its
//   default; an object that lacks a key of its form and holds one the form
//   does not know in its place is a damaged one (one damaged byte in a key
//   gives that, and the record would come back with that key's default),
//   and costs itself, or, for the key that holds the list, is damage.
// - A text that is one whole JSON value of another form (an object where a
//   list belongs) is no file of this kind: nothing of it is taken.
// - Past damage (a text that is not one whole JSON value), every record
//   that reads whole is taken back from wherever it sits, in any layout a
//   whole file may have (white space and line ends anywhere, keys in any
//   order, keys added or left out, records inside it in array form), in
//   time linear in the text: damage costs only the record it is in.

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

// Whether a record ends at `at`: the text ends, or a comma and the next
// object's opening follow, or the list's end and then nothing but the
// keyed file's own end. A quote in a string is escaped, so no string's
// words hold the first, and the others end the text.
bool ends_record(std::string_view text, size_t at);

// Whether the text is one whole JSON value.
bool is_whole_json(std::string_view text);

// Walks the file's list, calling `record` with the reader before each
// record, which it must read or skip; an error ends the walk. Gives whether
// the key that holds the list is damaged (absent, with a key the form does
// not know in the object, or given twice).
Result<bool> walk_list(Reader& reader, ListForm form, const std::function<Result<void>(Reader&)>& record);

}  // namespace detail

// The records of a file of described records R.
template <engine::Described R>
std::vector<R> read_record_list(std::string_view text, ListForm form, bool* lost) {
  constexpr unsigned kDepth = ParseOptions{}.max_depth;
  std::vector<R> records;
  bool left = false;
  // One pass: each record straight into its value.
  auto read_in_place = [&](Reader& r) -> Result<void> {
    const size_t doubtful = r.doubtful_records();
    R record{};
    if (auto ok = engine::read_into(r, record); !ok) return ok;
    if (r.doubtful_records() != doubtful)
      left = true;
    else
      records.push_back(std::move(record));
    return {};
  };
  Reader reader(text);
  auto damaged_key = detail::walk_list(reader, form, read_in_place);
  if (!damaged_key) {
    // A record that did not read: each is read alone, so that one costs only
    // itself.
    records.clear();
    left = false;
    auto read_alone = [&](Reader& r) -> Result<void> {
      const unsigned depth = kDepth - r.depth();
      auto raw = r.skip_value_raw();
      if (!raw) return std::unexpected(raw.error());
      Reader one(*raw, depth);
      R record{};
      if (engine::read_into(one, record) && one.doubtful_records() == 0)
        records.push_back(std::move(record));
      else
        left = true;
      return {};
    };
    Reader again(text);
    damaged_key = detail::walk_list(again, form, read_alone);
  }
  if (damaged_key && !*damaged_key) {
    if (left && lost) *lost = true;
    return records;
  }
  if (lost) *lost = true;
  records.clear();
  if (!damaged_key && detail::is_whole_json(text)) return records;  // of another form
  // Damaged: each record is read whole from wherever an object opens. A
  // record sits one level down in a list, two in a keyed file, and reads
  // under the bound it had there. One that lacks a key may be one cut short
  // by a stray quote in one of its strings, whose words after it (a copied
  // text's braces) read as the record's end: it is taken only where what
  // follows is what follows a record in a list, which no string holds.
  const unsigned depth = kDepth - (form.key.empty() ? 1 : 2);
  for (size_t at = detail::next_object(text, 0); at != std::string_view::npos;) {
    Reader one(text.substr(at), depth);
    R record{};
    if (engine::read_into(one, record) && one.doubtful_records() == 0 &&
        (one.partial_records() == 0 || detail::ends_record(text, at + one.offset()))) {
      records.push_back(std::move(record));
      at = detail::next_object(text, at + one.offset());
    } else {
      at = detail::next_object(text, at + 1);
    }
  }
  return records;
}

// warnings-off.json: a list of texts. An element of another kind costs
// itself.
std::vector<std::string> read_text_list(std::string_view text, bool* lost);

// urgent-dismissed.json: an object of texts by key, a key given twice
// keeping its later value. A member of another kind costs itself.
std::map<std::string, std::string> read_text_map(std::string_view text, bool* lost);

}  // namespace velka::json::records
