#include "json/record_file.h"

#include <functional>

namespace velka::json::records {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skip_space(std::string_view text, size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

Error form_error(const Reader& r, std::string_view expected) {
  return r.error_here("the file is not " + std::string(expected));
}

Result<void> walk_array(Reader& r, const std::function<Result<void>(Reader&)>& record) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Array) return std::unexpected(form_error(r, "a list"));
  if (auto b = r.begin_array(); !b) return b;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    if (auto ok = record(r); !ok) return ok;
  }
}

// A quote that no backslash escapes: in a whole text, one that begins or
// ends a string.
size_t next_bare_quote(std::string_view text, size_t from) {
  for (size_t at = text.find('"', from); at != std::string_view::npos; at = text.find('"', at + 1)) {
    size_t slashes = 0;
    while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return at;
  }
  return std::string_view::npos;
}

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
  for (size_t at = next_bare_quote(text, 0); at != std::string_view::npos;) {
    const size_t end = take(at);
    at = next_bare_quote(text, end != std::string_view::npos ? end : at + 1);
  }
}

}  // namespace

namespace detail {

bool opens_object(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '{') return false;
  const size_t quote = skip_space(text, at + 1);
  if (quote + 1 >= text.size() || text[quote] != '"') return false;
  const char c = text[quote + 1];
  return !is_json_space(c) && c != ',' && c != ':' && c != '}' && c != ']';
}

size_t next_object(std::string_view text, size_t from) {
  for (size_t at = text.find('{', from); at != std::string_view::npos; at = text.find('{', at + 1))
    if (opens_object(text, at)) return at;
  return std::string_view::npos;
}

bool ends_record(std::string_view text, size_t at) {
  at = skip_space(text, at);
  if (at == text.size()) return true;
  if (text[at] == ',') {
    return opens_object(text, skip_space(text, at + 1));
  }
  if (text[at] != ']') return false;
  at = skip_space(text, at + 1);
  if (at < text.size() && text[at] == '}') at = skip_space(text, at + 1);
  return at == text.size();
}

bool is_whole_json(std::string_view text) {
  Reader r(text);
  return r.skip_value() && r.expect_end();
}

Result<bool> walk_list(Reader& r, ListForm form, const std::function<Result<void>(Reader&)>& record) {
  bool damaged_key = false;
  if (form.key.empty()) {
    if (auto ok = walk_array(r, record); !ok) return std::unexpected(ok.error());
  } else {
    auto kind = r.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::Object) {
      if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
      bool found = false, unknown = false, twice = false;
      for (;;) {
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        // A list given twice is no list the file can have: its records are
        // taken back as past damage.
        if (**key != form.key || found) {
          unknown = unknown || **key != form.key;
          twice = twice || found;
          if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
          continue;
        }
        found = true;
        if (auto ok = walk_array(r, record); !ok) return std::unexpected(ok.error());
      }
      damaged_key = twice || (!found && unknown);
    } else if (*kind == Kind::Array) {
      if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (*more) {
        if (auto ok = walk_array(r, record); !ok) return std::unexpected(ok.error());
        auto after = r.next_element();
        if (!after) return std::unexpected(after.error());
        if (*after) return std::unexpected(form_error(r, "its list alone"));
      }
    } else {
      return std::unexpected(form_error(r, "an object"));
    }
  }
  if (auto end = r.expect_end(); !end) return std::unexpected(end.error());
  return damaged_key;
}

}  // namespace detail

namespace {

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
        return walk_array(r, [&](Reader& e) -> Result<void> {
          auto s = e.read_string_or_skip(&left);
          if (!s) return std::unexpected(s.error());
          if (*s) texts.push_back(std::move(**s));
          return {};
        });
      },
      [&](size_t quote, Texts& texts) -> size_t {
        Reader r(text.substr(quote));
        auto s = r.read_string();
        if (!s || is_gap(*s) || !ends_element(text, quote + r.offset())) return std::string_view::npos;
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
        if (!key || is_gap(*key)) return std::string_view::npos;
        const size_t colon = skip_space(text, quote + key_reader.offset());
        if (colon == text.size() || text[colon] != ':') return std::string_view::npos;
        Reader value_reader(text.substr(colon + 1), ParseOptions{}.max_depth - 1);
        bool other_kind = false;
        auto value = value_reader.read_string_or_skip(&other_kind);
        const size_t end = colon + 1 + value_reader.offset();
        if (!value || !ends_element(text, end)) return std::string_view::npos;
        // A member of another kind reads whole and costs itself: what it
        // holds is no member of the file.
        if (*value) texts.insert_or_assign(std::move(*key), std::move(**value));
        return end;
      });
}

}  // namespace velka::json::records
