#include "json/record_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace velka::json::records {

namespace {

constexpr size_t kNone = std::string_view::npos;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skip_space(std::string_view text, size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

Error form_error(const Reader& r, std::string_view expected) {
  return r.error_here("the file is not " + std::string(expected));
}

// What a walk of the file's list saw.
struct ListWalk {
  bool found = false;    // the list, in a keyed file: its key or the array that holds it
  bool twice = false;    // its key given more than once, each list walked
  bool unknown = false;  // another key beside it
};

// Where a walk of the file's list stood when it stopped.
struct WalkPlace {
  size_t opened = 0;       // just past the bracket of the list it walked last
  size_t element_end = 0;  // just past the last element of that list it read whole, or `opened`
  bool in_list = false;    // it stopped inside that list
  bool closed = false;     // that list's bracket closed: the file's head and list read as they stand
  bool past_list = false;  // then a key read whole: the list ended where the file's does
};

Result<void> walk_array(Reader& r, const std::function<Result<void>(Reader&)>& element, WalkPlace* place) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Array) return std::unexpected(form_error(r, "a list"));
  if (auto b = r.begin_array(); !b) return b;
  if (place) *place = {r.offset(), r.offset(), true, false, false};
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) {
      if (place) place->in_list = false, place->closed = true;
      return {};
    }
    if (auto ok = element(r); !ok) return ok;
    if (place) place->element_end = r.offset();
  }
}

// Walks the file's list, calling `element` with the reader before each
// element, which it must read or skip; an error ends the walk, and `place`
// says where it stood. A keyed file's list given twice is walked twice.
Result<ListWalk> walk_list(Reader& r, ListForm form, const std::function<Result<void>(Reader&)>& element,
                           WalkPlace* place = nullptr) {
  ListWalk walk;
  if (form.key.empty()) {
    if (auto ok = walk_array(r, element, place); !ok) return std::unexpected(ok.error());
    return walk;
  }
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Object) {
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    for (;;) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      if (**key != form.key) {
        walk.unknown = true;
        if (walk.found && place) place->past_list = true;
        if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
        continue;
      }
      walk.twice = walk.twice || walk.found;
      walk.found = true;
      if (auto ok = walk_array(r, element, place); !ok) return std::unexpected(ok.error());
    }
  } else if (*kind == Kind::Array) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) {
      walk.found = true;
      if (auto ok = walk_array(r, element, place); !ok) return std::unexpected(ok.error());
      auto after = r.next_element();
      if (!after) return std::unexpected(after.error());
      if (*after) return std::unexpected(form_error(r, "its list alone"));
    }
  } else {
    return std::unexpected(form_error(r, "an object"));
  }
  return walk;
}

// A quote that no backslash escapes: in a whole text, one that begins or
// ends a string.
bool is_bare_quote(std::string_view text, size_t at) {
  size_t slashes = 0;
  while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
  return text[at] == '"' && slashes % 2 == 0;
}

size_t next_bare_quote(std::string_view text, size_t from) {
  for (size_t at = text.find('"', from); at != kNone; at = text.find('"', at + 1))
    if (is_bare_quote(text, at)) return at;
  return kNone;
}

size_t previous_bare_quote(std::string_view text, size_t before) {
  for (size_t at = text.rfind('"', before == 0 ? 0 : before - 1); before > 0 && at != kNone;
       at = at == 0 ? kNone : text.rfind('"', at - 1))
    if (is_bare_quote(text, at)) return at;
  return kNone;
}

// Whether a record that lacks a key ends at `at`: a comma and the next
// object's opening follow, or the list's end and then nothing but the keyed
// file's own end. One cut short by a stray quote in one of its strings
// lacks the keys after it, and the words after the quote (a copied text's
// braces) follow it: a quote in a string is escaped, so no string's words
// hold the first, and the others end the text.
bool ends_record(std::string_view text, size_t at) {
  at = skip_space(text, at);
  if (at == text.size()) return true;
  if (text[at] == ',') return detail::opens_object(text, skip_space(text, at + 1));
  if (text[at] != ']') return false;
  at = skip_space(text, at + 1);
  if (at < text.size() && text[at] == '}') at = skip_space(text, at + 1);
  return at == text.size();
}

// How many bytes must change to spell one key as the other (keys are
// short: a long one is taken as far from any).
size_t edits(std::string_view a, std::string_view b) {
  constexpr size_t kLongest = 64;
  if (a.size() > kLongest || b.size() > kLongest) return std::max(a.size(), b.size());
  std::array<size_t, kLongest + 1> row{};
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The key that ends just before the colon at `colon`, white space between,
// as written between its quotes, and where its quote opens (npos when no
// key reads there).
std::optional<std::string> key_before(std::string_view text, size_t colon, size_t* open = nullptr) {
  size_t i = colon;
  while (i > 0 && is_json_space(text[i - 1])) --i;
  const size_t quote = i > 0 && is_bare_quote(text, i - 1) ? previous_bare_quote(text, i - 1) : kNone;
  if (open) *open = quote;
  if (quote == kNone) return std::nullopt;
  Reader key_reader(text.substr(quote, i - quote));
  if (!key_reader.read_string() || !key_reader.expect_end()) return std::nullopt;
  // As written: a byte damaged in it may have made an escape of it.
  return std::string(text.substr(quote + 1, i - quote - 2));
}

// The keyed file's own key, or that key with a byte of it damaged.
bool is_list_key(std::string_view key, ListForm form) { return !form.key.empty() && edits(key, form.key) <= 1; }

// Whether a value ends just before `at`, white space between: a number or
// a literal, a container's end, or a string after a colon (a key's string
// follows a comma or an object's opening instead).
bool value_ends_before(std::string_view text, size_t at) {
  while (at > 0 && is_json_space(text[at - 1])) --at;
  if (at == 0) return false;
  const char c = text[at - 1];
  if (c == '}' || c == ']' || std::isalnum(static_cast<unsigned char>(c))) return true;
  if (!is_bare_quote(text, at - 1)) return false;
  size_t open = previous_bare_quote(text, at - 1);
  while (open != kNone && open > 0 && is_json_space(text[open - 1])) --open;
  return open != kNone && open > 0 && text[open - 1] == ':';
}

// Whether a member's value ends just before `at`, white space between: a
// container's end, or a number, a literal or a string after the member's
// colon (not the letters of a key or of a string).
bool member_ends_before(std::string_view text, size_t at) {
  while (at > 0 && is_json_space(text[at - 1])) --at;
  if (at == 0) return false;
  const char c = text[at - 1];
  if (c == '}' || c == ']' || c == '"') return value_ends_before(text, at);
  size_t from = at;
  while (from > 0 && (std::isalnum(static_cast<unsigned char>(text[from - 1])) || text[from - 1] == '.' ||
                      text[from - 1] == '-' || text[from - 1] == '+'))
    --from;
  const std::string_view word = text.substr(from, at - from);
  const bool number = !word.empty() && (std::isdigit(static_cast<unsigned char>(word.back())) != 0);
  if (!number && word != "true" && word != "false" && word != "null") return false;
  while (from > 0 && is_json_space(text[from - 1])) --from;
  return from > 0 && text[from - 1] == ':';
}

// Where an object at `at` stands as far as the text before it shows.
enum class Stand {
  kInList,     // where the file's records stand
  kValue,      // the value of another key than the list's own: a member of a record
  kOtherList,  // in an array that is the value of another key: a list not the file's
};

// Whether a key as written is a plain word: one that holds a bracket, a
// comma, a colon or white space is the text between two strings' quotes.
bool is_plain_key(std::string_view key) {
  return !key.empty() && key.find_first_of("\"{}[],: \t\r\n") == std::string_view::npos;
}

// The word just before the quote at `quote`: what is left of a key whose
// opening quote was lost.
std::string_view word_before(std::string_view text, size_t quote) {
  size_t from = quote;
  while (from > 0 && is_plain_key(text.substr(from - 1, 1))) --from;
  return text.substr(from, quote - from);
}

// The key just before an object at `at` whose `":[` or `":` damage
// changed in one byte (one replaced, lost or stray): a plain word after a
// quote, then those bytes. None where a `}` or a comma stands among them,
// which separate records, nor where they are whole, nor after a value.
std::string_view damaged_key_before(std::string_view text, size_t at, bool* in_list = nullptr) {
  std::string gap;
  for (size_t i = at; i > 0 && gap.size() < 4; --i) {
    const char c = text[i - 1];
    if (is_json_space(c)) continue;
    if (c == '}' || (c == ',' && gap != "[")) return {};  // but a comma for the colon before a list
    gap.insert(gap.begin(), c);
    if (gap == "\":[" || gap == "\":") return {};
    if (edits(gap, "\":[") > 1 && edits(gap, "\":") > 1) continue;
    const std::string_view word = word_before(text, i - 1);
    const size_t from = i - 1 - word.size();
    if (word.empty() || from == 0 || !is_bare_quote(text, from - 1)) continue;
    // A key follows a comma or an object's brace; a word after a colon is
    // a value, a stray byte after it.
    size_t before = from - 1;
    while (before > 0 && is_json_space(text[before - 1])) --before;
    if (before == 0 || (text[before - 1] != ',' && text[before - 1] != '{')) continue;
    if (in_list) *in_list = gap.find('[') != std::string::npos;
    return word;
  }
  return {};
}

// Where the walk read a keyed file's list to its end (`closed`), an array
// opened after it is another's, and what stands after a colon and a quote
// is a member's whatever the key, as in a list file, whose records stand
// under no key. Before, a damaged head may show a key that is none, and
// only a whole one that a comma or an object's brace begins counts (or one
// stray byte after them). A stray byte after the colon, or a key whose
// opening quote was lost, still shows a member.
Stand stands(std::string_view text, size_t at, ListForm form, bool closed, size_t list_open) {
  bool in_array = false;
  auto back = [&](size_t i) {
    for (; i > 0 && (is_json_space(text[i - 1]) || text[i - 1] == '['); --i) in_array = in_array || text[i - 1] == '[';
    return i;
  };
  size_t i = back(at);
  bool stray = false;
  if (i > 0 && text[i - 1] != ':') {
    const bool was = in_array;
    const size_t past = back(i - 1);
    if (past > 0 && text[past - 1] == ':')
      i = past, stray = true;
    else
      in_array = was;
  }
  // Just inside the list the walk opened: the file's first record.
  if (list_open != kNone && i <= list_open && list_open < at) return Stand::kInList;
  if (closed && in_array) return Stand::kOtherList;
  const Stand other = in_array ? Stand::kOtherList : Stand::kValue;
  bool under_list = false;
  std::string_view damaged = damaged_key_before(text, at, &under_list);
  if (size_t bracket = at; damaged.empty()) {
    // A stray bracket between it and the key.
    while (bracket > 0 && is_json_space(text[bracket - 1])) --bracket;
    if (bracket > 0 && (text[bracket - 1] == '{' || text[bracket - 1] == '['))
      damaged = damaged_key_before(text, bracket - 1, &under_list);
  }
  if (!damaged.empty())
    return is_list_key(damaged, form) ? Stand::kInList : under_list ? Stand::kOtherList : Stand::kValue;
  if (i == 0 || text[i - 1] != ':') return Stand::kInList;
  size_t open = kNone;
  const std::optional<std::string> key = key_before(text, i - 1, &open);
  if (key && is_list_key(*key, form)) return Stand::kInList;
  // Past a stray byte only a key as a writer spells one: a string of other
  // words before the colon is a value, the colon stray in its turn.
  if (stray && !(key && is_plain_key(*key))) return Stand::kInList;
  if (key && is_plain_key(*key)) {
    if (form.key.empty() || closed) return other;
    size_t before = open;
    while (before > 0 && is_json_space(text[before - 1])) --before;
    auto begins = [&](size_t end) { return end > 0 && (text[end - 1] == ',' || text[end - 1] == '{'); };
    bool begins_member = begins(before);
    if (!begins_member && before > 0 && text[before - 1] != '"') {
      size_t past = before - 1;
      while (past > 0 && is_json_space(text[past - 1])) --past;
      begins_member = begins(past);
    }
    // Or a member's value before it, the comma between lost or a byte in
    // its place: the key then stands in a record.
    begins_member = begins_member || member_ends_before(text, before) ||
                    (before > 0 && member_ends_before(text, before - 1));
    return begins_member ? other : Stand::kInList;
  }
  size_t quote = i - 1;
  while (quote > 0 && is_json_space(text[quote - 1])) --quote;
  const std::string_view word = quote > 0 && text[quote - 1] == '"' ? word_before(text, quote - 1) : "";
  if (!word.empty()) return is_list_key(word, form) ? Stand::kInList : other;
  if (form.key.empty() || closed) return open != kNone ? other : Stand::kInList;
  return Stand::kInList;
}

// Where a damaged element that opens at `at` with a bracket ends, by its
// brackets alone: each closing the one it pairs with, strings read from
// quote to quote. A bracket of the wrong kind, an object whose opening or
// comma is followed by no key, a string that holds a line end or an
// object's opening (which none of a whole text holds: its quote was lost or
// is a stray one), or the text's end give npos. Damage that
// leaves an element's brackets and quotes as they were (a comma or a colon
// lost, a stray letter) thus costs that element alone. `budget` bounds the
// bytes all such scans of one text read, so that the work stays linear in
// the text however many elements fail to close.
size_t bracket_end(std::string_view text, size_t at, size_t& budget) {
  std::string closers;
  for (size_t i = at; i < text.size(); ++i) {
    if (budget == 0) return kNone;
    --budget;
    const char c = text[i];
    if (c == '"') {
      for (++i;; ++i) {
        if (i >= text.size() || budget == 0) return kNone;
        --budget;
        const char s = text[i];
        if (s == '\\') {
          ++i;
        } else if (s == '"') {
          break;
        } else if (s == '\n' || s == '\r' || (s == '{' && detail::opens_object(text, i))) {
          return kNone;
        }
      }
    } else if (c == '{' || c == '[') {
      closers.push_back(c == '{' ? '}' : ']');
      const size_t next = skip_space(text, i + 1);
      if (c == '{' && next < text.size() && text[next] != '"' && text[next] != '}') return kNone;
    } else if (c == ',' && !closers.empty() && closers.back() == '}') {
      // In an object a key follows a comma: where an element follows one,
      // the object closed before it, and the brackets are not as written.
      const size_t next = skip_space(text, i + 1);
      if (next < text.size() && text[next] != '"') return kNone;
    } else if (c == '}' || c == ']') {
      if (closers.empty() || closers.back() != c) return kNone;
      closers.pop_back();
      if (closers.empty()) return i + 1;
    }
  }
  return kNone;
}

// Whether an object at `at` follows what precedes an element of the file's
// list: a comma (or the value before it, the comma lost), or the list's
// opening bracket where it stands (the text's start, or after a key), or
// one stray byte in place of a separator or beside one. Between damages
// only such a one begins a run of records: one after stray bytes may be the
// value of a member whose key the damage took.
bool after_separator(std::string_view text, size_t at, ListForm form, bool stray = true) {
  while (at > 0 && is_json_space(text[at - 1])) --at;
  if (at == 0) return false;
  const char c = text[at - 1];
  // Beside a stray byte only a record's end shows a comma's place.
  if (c == ',') {
    size_t end = at - 1;
    while (end > 0 && is_json_space(text[end - 1])) --end;
    return stray || (end > 0 && text[end - 1] == '}');
  }
  if (c == '}' && value_ends_before(text, at - 1)) return true;
  if (c == '[') {
    size_t open = at - 1;
    while (open > 0 && is_json_space(text[open - 1])) --open;
    if (form.key.empty() ? open == 0 : open > 0 && text[open - 1] == ':') {
      // Beside a stray byte, which stands would not see past, the list's key.
      if (stray || form.key.empty()) return true;
      const auto key = key_before(text, open - 1);
      return key && is_list_key(*key, form);
    }
  }
  return stray && after_separator(text, at - 1, form, false);
}

// The rest of a damaged file's list: from which places the text reads on as
// its rest, to the file's end. An element is a record, any other whole
// value (which costs itself), or a record in arrays more deeply nested than
// a reader goes (as many brackets closing after it as open before it);
// commas between them, then the list's end and the file's: nothing more
// for a list, other keys (never the list's own) and the object's end for a
// keyed file. Each place is read once.
class ListRest {
 public:
  ListRest(std::string_view text, ListForm form, const std::function<detail::Read(size_t)>& read)
      : text_(text),
        form_(form),
        read_(read),
        depth_(detail::record_depth(form)),
        budget_(16 * text.size() + 65536),
        last_quote_(text.rfind('"')) {}

  // How the list read from `at`, where an element begins, ends: at the
  // list's end and the file's (kToEnd), where it closes into what holds it
  // (kElsewhere: a list inside a record), or at damage (kAtDamage, `at`
  // there): an element that reads in no way, a separator that is none, the
  // text's end.
  struct Outcome {
    enum Way : uint8_t { kToEnd, kAtDamage, kElsewhere } way = kElsewhere;
    size_t at = kNone;
  };
  Outcome outcome(size_t at) {
    std::vector<size_t> path;
    Outcome out;
    for (size_t place = at;;) {
      if (auto known = outcomes_.find(place); known != outcomes_.end()) {
        out = known->second;
        break;
      }
      path.push_back(place);
      const Element& e = element(place);
      if (e.end == kNone) {
        out = {Outcome::kAtDamage, place};
        break;
      }
      if (e.next == kEnds || e.next == kBroken) {
        const size_t separator = skip_space(text_, e.end);
        if (e.next == kEnds)
          out.way = Outcome::kToEnd;
        else if (!closes(separator))
          out = {Outcome::kAtDamage, separator};
        break;
      }
      place = e.next;
    }
    for (size_t place : path) outcomes_[place] = out;
    return out;
  }

  // Whether a list closes at `at` into what holds it: a `}` (unless what
  // follows an element of the file's list or the list's end follows it, a
  // stray one), or a `]` followed by what follows a value in a list file,
  // and in a keyed file one after which the object that holds it reads on
  // to its end (a list inside a record, or one beside the file's own);
  // where the file's own list closes, the file ends as it does, or damage
  // shows before that object's end.
  bool closes(size_t at) {
    if (at >= text_.size() || (text_[at] != ']' && text_[at] != '}')) return false;
    if (text_[at] == '}') {
      const size_t next = after(at + 1);
      const size_t object = skip_space(text_, at + 1);
      return !(next == kEnds || (next != kBroken && detail::opens_object(text_, next)) ||
               detail::opens_object(text_, object) || ends_file(at + 1));
    }
    at = skip_space(text_, at + 1);
    // A list file's own list ends the file: a list that is followed by
    // what follows a value is another.
    if (form_.key.empty()) return at < text_.size() && (text_[at] == ',' || text_[at] == ']' || text_[at] == '}');
    if (at < text_.size() && text_[at] == ']') return true;  // in a list of lists
    while (at < text_.size() && text_[at] == ',') {
      Reader member(text_.substr(at + 1), depth_);
      if (!member.read_string()) return false;
      const size_t colon = skip_space(text_, at + 1 + member.offset());
      if (colon == text_.size() || text_[colon] != ':') return false;
      Reader value(text_.substr(colon + 1), depth_);
      if (!value.skip_value()) return false;
      at = skip_space(text_, colon + 1 + value.offset());
    }
    if (at == text_.size() || text_[at] != '}') return false;
    // A keyed file's list closes into the object that ends the file, where
    // only damage may follow it, and no text (a string).
    const size_t next = skip_space(text_, at + 1);
    if (next == text_.size() || text_[next] == ',' || text_[next] == ']' || text_[next] == '}') return true;
    return last_quote_ != kNone && last_quote_ > at;
  }

  // Whether the text from `at`, where an element begins, reads on as the
  // rest of the list.
  bool reads_on(size_t at) { return outcome(at).way == Outcome::kToEnd; }

  // The records of the list from `at` to `to` (npos: to its end), in order.
  std::vector<size_t> records(size_t at, size_t to = kNone) {
    std::vector<size_t> found;
    for (size_t place = at; place != kEnds && place != kBroken && place != to;) {
      const Element& e = element(place);
      if (e.record != kNone) found.push_back(e.record);
      place = e.next;
    }
    return found;
  }

  // Where the element after one that ends at `end` begins, kEnds when the
  // list and the file end there, kBroken when the text does not read on.
  size_t after(size_t end) {
    const size_t at = skip_space(text_, end);
    if (at < text_.size() && text_[at] == ',') {
      const size_t next = skip_space(text_, at + 1);
      return next < text_.size() ? next : kBroken;
    }
    if (at < text_.size() && text_[at] == ']') return ends_file(at + 1) ? kEnds : kBroken;
    return kBroken;
  }

  static constexpr size_t kEnds = kNone - 1;
  static constexpr size_t kBroken = kNone - 2;

  // An element of the list read at a place.
  struct Element {
    size_t record = kNone;  // where the record it is begins, if it is one
    size_t end = kNone;     // where it ends, if anything reads there
    size_t next = kBroken;
    bool whole = false;    // the record holds every key of its form
    bool damaged = false;  // it reads in no way, its brackets show its end
  };

  const Element& element(size_t at) {
    if (auto known = elements_.find(at); known != elements_.end()) return known->second;
    Element e;
    size_t end = kNone;
    bool partial = false, leads = true;
    if (const detail::Read r = read_(at); r.end != kNone) {
      e.record = at;
      end = r.end;
      partial = r.partial;
      leads = r.leads;
    } else if (Reader value(text_.substr(at), depth_); value.skip_value()) {
      end = at + value.offset();
      // A list of objects where a record stands: a stray bracket opened
      // it, and the list goes on inside it.
      if (text_[at] == '[' && detail::opens_object(text_, skip_space(text_, at + 1))) {
        e.end = at + 1;
        e.next = skip_space(text_, at + 1);
        return elements_.emplace(at, e).first->second;
      }
    } else {
      // Wrapped deeper than a reader goes: the brackets around the record.
      size_t object = at, brackets = 0;
      for (; object < text_.size() && text_[object] == '['; ++brackets) object = skip_space(text_, object + 1);
      const detail::Read r = brackets && detail::opens_object(text_, object) ? read_(object) : detail::Read{};
      for (end = r.end; end != kNone && brackets; --brackets) {
        end = skip_space(text_, end);
        end = end < text_.size() && text_[end] == ']' ? end + 1 : kNone;
      }
      if (end != kNone) {
        e.record = object;
        partial = r.partial;
        leads = r.leads;
      } else if (text_[at] == '{' || text_[at] == '[') {
        // Damaged, costing itself where its brackets show its end: a whole
        // record follows it, or the list's end. Damage to a bracket or a
        // quote shows another end, which what follows seldom bears out.
        end = bracket_end(text_, at, budget_);
        const size_t next = end != kNone ? after(end) : kBroken;
        const bool borne_out = next == kEnds || (next != kBroken && detail::opens_object(text_, next) &&
                                                 read_(next).end != kNone && !read_(next).partial);
        if (!borne_out) end = kNone;
        e.damaged = end != kNone;
      }
    }
    e.end = end;
    e.whole = e.record != kNone && !partial;
    if (end != kNone) e.next = after(end);
    if (partial && e.next != kEnds && (e.next == kBroken || !detail::opens_object(text_, e.next)))
      e.record = kNone;  // perhaps cut short by a stray quote, its words read as what follows
    if (!leads) e.record = kNone, e.whole = false;  // a fragment, which costs itself
    return elements_.emplace(at, e).first->second;
  }

 private:
  // Whether the file ends as its list's does from `at`, just past the
  // list's closing bracket.
  bool ends_file(size_t at) {
    at = skip_space(text_, at);
    if (form_.key.empty()) return ends_here(at);
    if (at < text_.size() && text_[at] == ']') return ends_here(at + 1);  // [[...]]
    for (;;) {
      at = skip_space(text_, at);
      if (at == text_.size()) return false;
      if (text_[at] == '}') return ends_here(at + 1);
      // A stray byte in the place of the object's end.
      if (text_[at] != ',') return skip_space(text_, at + 1) == text_.size();
      Reader key_reader(text_.substr(at + 1));
      auto key = key_reader.read_string();
      if (!key || *key == form_.key) return false;
      const size_t colon = skip_space(text_, at + 1 + key_reader.offset());
      if (colon == text_.size() || text_[colon] != ':') return false;
      Reader value(text_.substr(colon + 1), ParseOptions{}.max_depth - 1);
      if (!value.skip_value()) return false;
      at = colon + 1 + value.offset();
    }
  }

  // Whether the text ends at `at`, or one stray byte after it.
  bool ends_here(size_t at) const {
    at = skip_space(text_, at);
    return at == text_.size() || skip_space(text_, at + 1) == text_.size();
  }

  std::string_view text_;
  ListForm form_;
  const std::function<detail::Read(size_t)>& read_;
  unsigned depth_;
  size_t budget_;  // of bracket_end's scans
  size_t last_quote_;
  std::unordered_map<size_t, Element> elements_;
  std::unordered_map<size_t, Outcome> outcomes_;
};

// How deep the text before `walked`, which the walk of the file read
// without fault, nests objects: whether one that opens there stands deeper
// than the file's records, read in text order.
class Nesting {
 public:
  Nesting(std::string_view text, size_t walked, unsigned record_depth)
      : text_(text), walked_(walked), deeper_(ParseOptions{}.max_depth - record_depth) {}

  bool within(size_t at) {
    if (at >= walked_ || at < at_) return false;
    for (; at_ < at; ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        for (++at_; at_ < at && text_[at_] != '"'; ++at_) at_ += text_[at_] == '\\';
      } else if (c == '{' || c == '[') {
        ++depth_;
      } else if (c == '}' || c == ']') {
        depth_ -= depth_ > 0;
      }
    }
    return depth_ > deeper_;
  }

 private:
  std::string_view text_;
  size_t walked_;
  unsigned deeper_;  // the containers around a record of the file
  size_t at_ = 0;
  unsigned depth_ = 0;
};

// Past damage: the rest of the list after the last record the walk of it
// took (`from`). From the last element the walk read whole (or the list's
// first, when it read none) the list goes on element by element, a damaged
// one costing itself where its brackets still show where it ends: each
// record there stands where the file's records stand, between damages as
// after them. Where the list can no longer be followed, the reading takes
// up again at an object that stands where the list's records stand: the
// first from which the text reads on as the rest of the list to the file's
// end, with the records from it; and before it each whole record that
// follows a comma (or the place where the list broke) and from which the
// list reads on to damage, with the records up to the damage. A list
// inside a record reads on only to its own end, its first element stands
// after its key, and one beside the file's list gives up the rest of it;
// so none of them gives an entry that was never one.
void take_rest(std::string_view text, ListForm form, const WalkPlace& place, size_t from, size_t walked,
               size_t last_whole, const detail::RecordAccess& access) {
  ListRest rest(text, form, access.read);
  size_t resumes = kNone;  // where the last run of records taken broke, its comma lost or damaged
  if (place.in_list) {
    size_t at = place.element_end > place.opened ? rest.after(place.element_end) : skip_space(text, place.opened);
    if (at == ListRest::kBroken) resumes = skip_space(text, place.element_end);
    while (at < text.size()) {
      const ListRest::Element& step = rest.element(at);
      if (step.record != kNone) access.take(step.record);
      if (step.next == ListRest::kEnds) return;
      if (step.next == ListRest::kBroken) {
        from = std::max(from, step.record != kNone ? step.end : at + 1);
        resumes = step.end != kNone ? skip_space(text, step.end) : at;
        break;
      }
      at = step.next;
    }
  }
  // Damage in the file's head: the list's records from where it was met.
  if (!place.in_list) resumes = walked;
  // The list left open at the text's end just after an element the walk
  // read whole: damage inside it that opened what it closed (a list's `]`
  // become a `{`) has the rest of the file read as a part of it, the
  // records after it whole among its members.
  const bool swallowed = place.in_list && last_whole != kNone && skip_space(text, place.element_end) == text.size();
  if (swallowed) from = last_whole + 1;
  const bool closed = !form.key.empty() && place.closed;
  const size_t list_open = place.opened > 0 ? place.opened - 1 : kNone;
  Nesting nested(text, walked, detail::record_depth(form));
  std::unordered_set<size_t> refused;  // where the lists of objects refused break
  bool head = !place.in_list && !place.closed;  // no record read yet where the head was damaged
  for (size_t at = detail::next_object(text, from), after = 0; at != kNone; at = detail::next_object(text, after)) {
    after = at + 1;
    const ListRest::Outcome out = rest.outcome(at);
    const Stand stand = stands(text, at, form, closed, list_open);
    if (out.way == ListRest::Outcome::kToEnd) {
      // A member of a record that damage left open reads on through the
      // records after it, which the next object begins; a list of another
      // key reads on to the file's end.
      if (stand == Stand::kOtherList) {
        // Unless damage opened what the list closed, so that the rest of
        // the file reads as the rest of a list inside a record: a list
        // the reading went into deeper than the file's records stand.
        if (rest.element(at).damaged || nested.within(at)) continue;
        return;
      }
      if (stand != Stand::kInList || (swallowed && !rest.element(at).whole)) continue;
      for (size_t record : rest.records(at)) access.take(record);
      return;
    }
    // Between damages: a whole record standing where the list's do, and
    // those after it up to an object the damage broke. A list inside a
    // record ends in its bracket instead, and its elements stand after a
    // key, or lack keys of the file's records.
    if (out.way != ListRest::Outcome::kAtDamage || refused.contains(out.at)) continue;
    if (stand == Stand::kOtherList && !nested.within(at)) refused.insert(out.at);  // the rest of that list too
    const bool whole = rest.element(at).whole;
    // Damage in the head: the first whole record is the list's first.
    const bool first = head && whole;
    head = head && !whole;
    const bool goes_on = resumes != kNone && (skip_space(text, resumes) == at || skip_space(text, resumes + 1) == at);
    if (stand != Stand::kInList || !whole || !(first || goes_on || after_separator(text, at, form))) continue;
    for (size_t record : rest.records(at, out.at)) access.take(record);
    after = resumes = out.at;  // where a record may begin, its comma lost
  }
}

// An element of a list read alone, so that one that does not read costs
// only itself.
struct Alone {
  size_t at, end;
  detail::Read read;
  bool is_record() const { return read.end == end; }
};

Result<void> read_alone(Reader& r, const detail::RecordAccess& access, std::vector<Alone>& elements) {
  if (auto kind = r.peek(); !kind) return std::unexpected(kind.error());
  const size_t at = r.offset();
  if (auto s = r.skip_value(); !s) return s;
  elements.push_back({at, r.offset(), access.read(at)});
  return {};
}

// A keyed file without its key: the records of the lists under the other
// keys spelt nearest to it (its own key, damaged, where a whole file can
// only have it). Gives whether there were any.
bool take_from_other_keys(std::string_view text, ListForm form, const detail::RecordAccess& access) {
  struct List {
    size_t edits;
    std::vector<Alone> elements;
  };
  std::vector<List> lists;
  Reader r(text);
  if (!r.begin_object()) return false;
  for (;;) {
    auto key = r.next_key();
    if (!key || !*key) break;
    auto kind = r.peek();
    if (!kind) break;
    if (*kind != Kind::Array) {
      if (!r.skip_value()) break;
      continue;
    }
    List list{edits(**key, form.key), {}};
    if (!walk_array(r, [&](Reader& e) { return read_alone(e, access, list.elements); }, nullptr)) break;
    if (std::ranges::any_of(list.elements, &Alone::is_record)) lists.push_back(std::move(list));
  }
  if (lists.empty()) return false;
  const size_t nearest = std::ranges::min(lists, {}, &List::edits).edits;
  for (const List& list : lists)
    for (const Alone& e : list.elements)
      if (list.edits == nearest && e.is_record()) access.take(e.at);
  return true;
}

}  // namespace

namespace detail {

bool begins_with_key(std::string_view text, size_t at, std::string_view first) {
  if (at >= text.size() || text[at] != '{') return true;  // a record in its array form
  const size_t quote = skip_space(text, at + 1);
  const size_t close = quote + 1 + first.size();
  return close < text.size() && text[quote] == '"' && text.substr(quote + 1, first.size()) == first &&
         text[close] == '"';
}

bool opens_object(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '{') return false;
  const size_t quote = skip_space(text, at + 1);
  if (quote + 1 >= text.size() || text[quote] != '"') return false;
  const char c = text[quote + 1];
  return !is_json_space(c) && c != ',' && c != ':' && c != '}' && c != ']';
}

size_t next_object(std::string_view text, size_t from) {
  for (size_t at = text.find('{', from); at != kNone; at = text.find('{', at + 1))
    if (opens_object(text, at)) return at;
  return kNone;
}

bool repeats_a_key(std::string_view text) {
  // A record's keys are few: a vector only for a record of many.
  std::array<std::string_view, 16> few;
  std::vector<std::string_view> many;
  size_t count = 0;
  unsigned depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t open = i;
      i = next_bare_quote(text, i + 1);
      if (i == kNone) break;
      if (depth != 1) continue;
      const size_t colon = skip_space(text, i + 1);
      if (colon == text.size() || text[colon] != ':') continue;
      const std::string_view key = text.substr(open, i + 1 - open);
      if (count < few.size()) {
        if (std::find(few.begin(), few.begin() + count, key) != few.begin() + count) return true;
        few[count] = key;
      } else {
        if (count == few.size()) many.assign(few.begin(), few.end());
        many.push_back(key);
      }
      ++count;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      depth -= depth > 0;
    }
  }
  std::ranges::sort(many);
  return std::ranges::adjacent_find(many) != many.end();
}

bool is_whole_json(std::string_view text) {
  Reader r(text);
  return r.skip_value() && r.expect_end();
}

unsigned record_depth(ListForm form) { return ParseOptions{}.max_depth - (form.key.empty() ? 1 : 2); }

bool reads_whole(Reader& reader, ListForm form, const std::function<Result<void>(Reader&)>& element) {
  auto walk = walk_list(reader, form, element);
  return walk && reader.expect_end() && !walk->twice && (walk->found || !walk->unknown);
}

bool take_records(std::string_view text, ListForm form, const RecordAccess& access) {
  std::vector<Alone> elements;
  Reader reader(text);
  WalkPlace place;
  const auto walk = walk_list(reader, form, [&](Reader& r) { return read_alone(r, access, elements); }, &place);
  const bool whole = walk && reader.expect_end();
  if (!walk && is_whole_json(text)) return true;  // of another form
  bool left = !whole;
  size_t taken_to = place.opened;
  for (const Alone& e : elements) {
    // Past damage, one that lacks a key is taken only where what follows
    // is what follows a record in a list.
    if (e.is_record() && (whole || !e.read.partial || (e.read.leads && ends_record(text, e.end)))) {
      access.take(e.at);
      taken_to = std::max(taken_to, e.end);
    } else {
      left = true;
    }
  }
  if (walk && !form.key.empty()) {
    left = left || walk->twice;
    if (!walk->found && walk->unknown && take_from_other_keys(text, form, access)) left = true;
  }
  const size_t last_whole = !elements.empty() && elements.back().end == place.element_end ? elements.back().at : kNone;
  if (!whole && !place.past_list) take_rest(text, form, place, taken_to, reader.offset(), last_whole, access);
  return left;
}

}  // namespace detail

namespace {

// Read from the quote that ends a string, a "string" holds what stood
// between it and the next one: the gap between two elements or between a
// key and its value, which no element of a whole file is taken for.
bool is_gap(std::string_view s) {
  size_t marks = 0;
  for (char c : s) {
    if (c == ',' || c == ':')
      ++marks;
    else if (c != ' ')
      return false;
  }
  return marks <= 1;
}

// Whether what follows an element ends it: the end of its container, a
// comma, the next element's quote (its comma lost), the end of the text, or
// one of these after one stray byte.
bool ends_element(std::string_view text, size_t at) {
  for (int stray = 0; stray < 2; ++stray) {
    at = skip_space(text, at);
    if (at == text.size() || text[at] == ',' || text[at] == ']' || text[at] == '}' || text[at] == '"') return true;
    ++at;
  }
  return false;
}

// Past damage in a file of texts: each element read whole from wherever a
// string may begin, `take(quote)` reading one there and saying where it
// ended (npos when none reads there).
void take_texts(std::string_view text, const std::function<size_t(size_t quote)>& take) {
  for (size_t at = next_bare_quote(text, 0); at != kNone;) {
    const size_t end = take(at);
    at = next_bare_quote(text, end != kNone ? end : at + 1);
  }
}

// A file of texts: read whole through `whole`, or, past damage, element by
// element through `take` from each place a string may begin.
template <class T>
T read_texts(std::string_view text, bool* lost, const std::function<Result<void>(Reader&, T&, bool& left)>& whole,
             const std::function<size_t(size_t quote, T&)>& take) {
  T texts;
  Reader r(text);
  bool left = false;
  if (whole(r, texts, left) && r.expect_end()) {
    if (left && lost) *lost = true;
    return texts;
  }
  if (lost) *lost = true;
  texts = T{};
  if (detail::is_whole_json(text)) return texts;  // of another form
  take_texts(text, [&](size_t quote) { return take(quote, texts); });
  return texts;
}

}  // namespace

std::vector<std::string> read_text_list(std::string_view text, bool* lost) {
  using Texts = std::vector<std::string>;
  return read_texts<Texts>(
      text, lost,
      [](Reader& r, Texts& texts, bool& left) {
        return walk_array(r,
                          [&](Reader& e) -> Result<void> {
                            auto s = e.read_string_or_skip(&left);
                            if (!s) return std::unexpected(s.error());
                            if (*s) texts.push_back(std::move(**s));
                            return {};
                          },
                          nullptr);
      },
      [&](size_t quote, Texts& texts) -> size_t {
        Reader r(text.substr(quote));
        auto s = r.read_string();
        if (!s || is_gap(*s) || !ends_element(text, quote + r.offset())) return kNone;
        texts.push_back(std::move(*s));
        return quote + r.offset();
      });
}

std::map<std::string, std::string> read_text_map(std::string_view text, bool* lost) {
  using Texts = std::map<std::string, std::string>;
  return read_texts<Texts>(
      text, lost,
      [](Reader& r, Texts& texts, bool& left) -> Result<void> {
        auto kind = r.peek();
        if (!kind) return std::unexpected(kind.error());
        if (*kind != Kind::Object) return std::unexpected(form_error(r, "an object"));
        if (auto b = r.begin_object(); !b) return b;
        for (;;) {
          auto key = r.next_key();
          if (!key) return std::unexpected(key.error());
          if (!*key) return {};
          auto value = r.read_string_or_skip(&left);
          if (!value) return std::unexpected(value.error());
          if (*value) texts.insert_or_assign(std::move(**key), std::move(**value));
        }
      },
      [&](size_t quote, Texts& texts) -> size_t {
        Reader key_reader(text.substr(quote));
        auto key = key_reader.read_string();
        if (!key || is_gap(*key)) return kNone;
        const size_t colon = skip_space(text, quote + key_reader.offset());
        if (colon == text.size() || text[colon] != ':') return kNone;
        Reader value_reader(text.substr(colon + 1), ParseOptions{}.max_depth - 1);
        bool other_kind = false;
        auto value = value_reader.read_string_or_skip(&other_kind);
        const size_t end = colon + 1 + value_reader.offset();
        if (!value || !ends_element(text, end)) return kNone;
        // A member of another kind reads whole and costs itself: what it
        // holds is no member of the file.
        if (*value) texts.insert_or_assign(std::move(*key), std::move(**value));
        return end;
      });
}

}  // namespace velka::json::records
