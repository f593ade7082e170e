/*
 * Pulls typed values out of JSON text on request, building no tree: the caller names the kind it
 * expects and the Reader moves a single position, pos_, across the text. Typed reads go through
 * peek, which skips whitespace and tells the kind from one byte, and then through a scanner that
 * checks the grammar. Containers are opened with begin_object or begin_array, then next_key or
 * next_element alternates with reading or skipping one value until the close is reported. depth_
 * and started_ carry the state of the open containers and must change together. Failures come back
 * as an Error with line and column, and read_record builds on these calls to fill a record field
 * by field.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/utf.h"
#include "json/json.h"

namespace velka::json {

std::string Error::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The names carry their article because callers drop them straight into messages such as "invalid
// type: a string, expected null".
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  return "a value";
}

// ---- Number ----

namespace {

bool has_fraction_or_exponent(std::string_view t) { return t.find_first_of(".eE") != std::string_view::npos; }

// The decimal exponent of the first significant digit is positive: an
// overflow rather than an underflow when the conversion is out of range.
// Far beyond any double's exponent and far from overflowing a long long when
// added to a digit count.
constexpr long long kExponentCap = 1'000'000'000'000LL;

// Tells overflow from underflow by order of magnitude, without converting. It finds the power of
// ten of the first nonzero digit and adds the written exponent. It is only meaningful for text
// that from_chars has already reported as out of range, where the sum is far from zero.
bool magnitude_is_large(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  long long int_digits = 0;
  bool leading = true;
  long long leading_frac_zeros = 0;
  bool in_frac = false;
  long long exp = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.') {
      in_frac = true;
    } else if (c == 'e' || c == 'E') {
      // Read saturated: an exponent of any length still tells the direction.
      size_t k = i + 1;
      bool negative = k < t.size() && t[k] == '-';
      if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
      for (; k < t.size(); ++k) {
        // Before each step exp is below 10^12, so the result stays below 10^13 and cannot
        // overflow. Once the cap is reached, further digits are ignored, and the clamp below evens
        // out the overshoot.
        if (exp < kExponentCap) exp = exp * 10 + (t[k] - '0');
      }
      if (exp > kExponentCap) exp = kExponentCap;
      if (negative) exp = -exp;
      break;
    } else if (!in_frac) {
      // Leading zeros of the integer part carry no magnitude, so the 0 in "0.5" leaves int_digits
      // at 0 and the fraction decides.
      if (!(leading && c == '0')) {
        leading = false;
        ++int_digits;
      }
    } else if (leading) {
      if (c == '0')
        ++leading_frac_zeros;
      else
        leading = false;
    }
  }
  // "123.4" has three integer digits and gives 2; "0.004" has two zeros after the point and gives
  // -3. So "1e400" sums to 400 and counts as large, while "0.004e-400" sums to -403 and does not.
  long long e10 = int_digits > 0 ? int_digits - 1 : -(leading_frac_zeros + 1);
  return e10 + exp > 0;
}

// On a range error from_chars leaves value untouched and does not say in which direction it
// failed, so the text itself is examined: too large becomes an infinity, too small a zero, both
// keeping the sign. Callers that must refuse infinities test for them afterwards, as scan_number
// does.
template <typename F>
F convert_floating(std::string_view t) {
  F value = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    bool negative = !t.empty() && t[0] == '-';
    if (magnitude_is_large(t)) return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? F(-0.0) : F(0.0);
  }
  return value;
}

}  // namespace

// Judged by spelling, not by value: "1.0" and "1e3" are not integers here although both are whole.
bool Number::is_integer() const { return !has_fraction_or_exponent(text); }

// Gives nothing for a fraction, an exponent, a minus sign (so "-0" too) or a value above the
// 64-bit range. The end pointer is compared as well, because from_chars stops quietly at the first
// character it cannot use.
std::optional<uint64_t> Number::as_u64() const {
  if (!is_integer() || text.empty() || text[0] == '-') return std::nullopt;
  uint64_t v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// Unlike as_u64 this takes a minus sign, so "-0" reads as 0. Values from 2^63 upwards give nothing
// even where as_u64 would accept them.
std::optional<int64_t> Number::as_i64() const {
  if (!is_integer()) return std::nullopt;
  int64_t v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

double Number::as_f64() const { return convert_floating<double>(text); }
// Converted from the text directly rather than through a double, so the value is rounded only
// once.
float Number::as_f32() const { return convert_floating<float>(text); }

// Replaces an infinity with the largest finite float of the same sign. Other values, NaN included,
// pass through unchanged.
float finite_f32(float value) {
  return std::isinf(value) ? std::copysign(std::numeric_limits<float>::max(), value) : value;
}

// ---- Reader ----

Reader::Reader(std::string_view text, unsigned max_depth) : text_(text), max_depth_(max_depth) {}

Error Reader::error_at(size_t offset, std::string message) const {
  Error e;
  e.message = std::move(message);
  e.offset = offset;
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  e.line = line;
  e.column = static_cast<uint32_t>(offset - line_start + 1);
  return e;
}

Error Reader::error_here(std::string message) const { return error_at(pos_, std::move(message)); }

void Reader::skip_ws() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

// Consumes whitespace but not the value, so after success pos_ is on the value's first byte, which
// the scanners rely on. Calling it again changes nothing. The kind is a guess from that one byte:
// "tru" is reported as a boolean and fails only when the literal is read.
Result<Kind> Reader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(error_here("unexpected end of text, expected a value"));
  switch (text_[pos_]) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Bool;
    case 'n': return Kind::Null;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return Kind::Number;
    default: return std::unexpected(error_here("expected a value"));
  }
}

Result<void> Reader::read_literal(std::string_view word) {
  // substr clips at the end of the text, so a cut-off word compares unequal instead of being read
  // past the end. What follows the word is not examined: in "nullx" the x is left for the next
  // structural call or expect_end to refuse.
  if (text_.substr(pos_, word.size()) != word) return std::unexpected(error_here("invalid literal"));
  pos_ += word.size();
  return {};
}

// On a wrong kind nothing but whitespace has been consumed, so the value can still be read as
// something else. The other typed reads share this.
Result<void> Reader::read_null() {
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  if (*k != Kind::Null)
    return std::unexpected(error_here(std::string("invalid type: ") + kind_name(*k) + ", expected null"));
  return read_literal("null");
}

Result<bool> Reader::read_bool() {
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  if (*k != Kind::Bool)
    return std::unexpected(error_here(std::string("invalid type: ") + kind_name(*k) + ", expected a boolean"));
  if (text_[pos_] == 't') {
    if (auto r = read_literal("true"); !r) return std::unexpected(r.error());
    return true;
  }
  if (auto r = read_literal("false"); !r) return std::unexpected(r.error());
  return false;
}

// Checks the JSON number grammar by hand, since from_chars is not a check of that grammar. The
// work is done on a local index and pos_ moves only on success. Needs pos_ on the first byte of
// the number, as peek leaves it.
Result<std::string_view> Reader::scan_number() {
  size_t start = pos_;
  auto digit = [&](size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
  size_t i = pos_;
  if (i < text_.size() && text_[i] == '-') ++i;
  if (!digit(i)) return std::unexpected(error_at(i, "invalid number"));
  if (text_[i] == '0') {
    ++i;
    // A zero must stand alone before the point or exponent: "0.5" and "-0" pass, "012" is refused
    // at the 1.
    if (digit(i)) return std::unexpected(error_at(i, "invalid number: leading zero"));
  } else {
    while (digit(i)) ++i;
  }
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    if (!digit(i)) return std::unexpected(error_at(i, "invalid number: no digit after the point"));
    while (digit(i)) ++i;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    ++i;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (!digit(i)) return std::unexpected(error_at(i, "invalid number: no digit in the exponent"));
    while (digit(i)) ++i;
  }
  std::string_view t = text_.substr(start, i - start);
  // Plain integers of at most 19 characters lie below 10^19, well inside a double's range, so the
  // common case skips the conversion.
  if (has_fraction_or_exponent(t) || t.size() > 19) {
    // Numbers beyond the range of a 64-bit float are not JSON we accept.
    Number n{t};
    if (!n.is_integer() || !n.as_i64()) {
      // Only overflow is refused: "1e400" fails, whereas "1e-400" becomes zero and passes.
      // Integers too long for 64 bits are accepted here as long as a double can hold their
      // magnitude; the integer reads refuse them later.
      if (!n.as_u64() && std::isinf(n.as_f64())) return std::unexpected(error_at(start, "number out of range"));
    }
  }
  pos_ = i;
  return t;
}

Result<Number> Reader::read_number() {
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  if (*k != Kind::Number)
    return std::unexpected(error_here(std::string("invalid type: ") + kind_name(*k) + ", expected a number"));
  auto t = scan_number();
  if (!t) return std::unexpected(t.error());
  return Number{*t};
}

namespace {

// Shared by the unsigned reads. max must be no greater than T's largest value, or the final cast
// would cut bits off. For a u16, "1.0" fails as a wrong type, while "70000" and "-1" fail as wrong
// values.
template <typename T>
Result<T> integer_from(Reader& r, const char* what, uint64_t max) {
  // Taken before reading because read_number moves past the number, and the checks that may fail
  // come after it.
  size_t at = r.offset();
  auto n = r.read_number();
  if (!n) return std::unexpected(n.error());
  if (!n->is_integer())
    return std::unexpected(
        r.error_at(at, std::string("invalid type: floating point `") + std::string(n->text) + "`, expected " + what));
  auto v = n->as_u64();
  if (!v || *v > max)
    return std::unexpected(
        r.error_at(at, std::string("invalid value: integer `") + std::string(n->text) + "`, expected " + what));
  return static_cast<T>(*v);
}

}  // namespace

Result<uint64_t> Reader::read_u64() { return integer_from<uint64_t>(*this, "u64", UINT64_MAX); }
Result<uint32_t> Reader::read_u32() { return integer_from<uint32_t>(*this, "u32", UINT32_MAX); }
Result<uint16_t> Reader::read_u16() { return integer_from<uint16_t>(*this, "u16", UINT16_MAX); }

Result<int64_t> Reader::read_i64() {
  size_t at = offset();
  auto n = read_number();
  if (!n) return std::unexpected(n.error());
  if (!n->is_integer())
    return std::unexpected(error_at(at, "invalid type: floating point `" + std::string(n->text) + "`, expected i64"));
  auto v = n->as_i64();
  if (!v) return std::unexpected(error_at(at, "invalid value: integer `" + std::string(n->text) + "`, expected i64"));
  return *v;
}

Result<double> Reader::read_f64() {
  auto n = read_number();
  if (!n) return std::unexpected(n.error());
  return n->as_f64();
}

// A number within a double's range but beyond a float's, such as 1e39, comes back as an infinity;
// a caller that needs a finite value passes it through finite_f32.
Result<float> Reader::read_f32() {
  auto n = read_number();
  if (!n) return std::unexpected(n.error());
  return n->as_f32();
}

// Checks a string and, if out is not null, appends its decoded bytes. With null the same checks
// run without storing, which is how values are skipped. pos_ moves past the closing quote only on
// success; after a failure out may already hold the beginning of the string.
Result<void> Reader::scan_string(std::string* out) {
  // pos_ is at the opening quote.
  size_t i = pos_ + 1;
  const size_t n = text_.size();
  for (;;) {
    // Bytes that need no decoding are gathered into a run and appended in one go. The run ends at
    // a quote, a backslash, a control character or a non-ASCII byte, each handled below.
    size_t run = i;
    while (i < n) {
      auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++i;
    }
    if (out) out->append(text_.data() + run, i - run);
    if (i >= n) return std::unexpected(error_at(i, "unexpected end of text in a string"));
    auto c = static_cast<unsigned char>(text_[i]);
    if (c == '"') {
      pos_ = i + 1;
      return {};
    }
    if (c < 0x20) return std::unexpected(error_at(i, "control character in a string"));
    if (c >= 0x80) {
      size_t p = i;
      char32_t cp = next_code_point(text_, p);
      // U+FFFD is taken as the mark of a decoding failure, but it may also be written in the text
      // itself. Only its own three-byte encoding is accepted as genuine; anything else giving this
      // code point is an error.
      if (cp == 0xFFFD && !(p - i == 3 && text_.substr(i, 3) == "\xEF\xBF\xBD"))
        return std::unexpected(error_at(i, "invalid UTF-8 in a string"));
      if (out) out->append(text_.data() + i, p - i);
      i = p;
      continue;
    }
    // An escape.
    if (i + 1 >= n) return std::unexpected(error_at(i, "unexpected end of text in a string"));
    char e = text_[i + 1];
    char simple = 0;
    switch (e) {
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      case '/': simple = '/'; break;
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      case 'u': break;
      default: return std::unexpected(error_at(i, "invalid escape"));
    }
    if (simple) {
      if (out) out->push_back(simple);
      i += 2;
      continue;
    }
    // Reads exactly four hex digits, in either case, and fails if fewer than four bytes remain. v
    // may be left half built on failure, so it is used only after a true result.
    auto hex4 = [&](size_t at, char32_t& v) {
      if (at + 4 > n) return false;
      v = 0;
      for (size_t k = 0; k < 4; ++k) {
        char h = text_[at + k];
        v <<= 4;
        if (h >= '0' && h <= '9')
          v |= static_cast<char32_t>(h - '0');
        else if (h >= 'a' && h <= 'f')
          v |= static_cast<char32_t>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F')
          v |= static_cast<char32_t>(h - 'A' + 10);
        else
          return false;
      }
      return true;
    };
    char32_t cp;
    if (!hex4(i + 2, cp)) return std::unexpected(error_at(i, "invalid \\u escape"));
    i += 6;
    // A low half cannot come first. i has already moved past the escape, hence the -6 to report
    // where it began.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error_at(i - 6, "lone surrogate in a string"));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      char32_t lo;
      // The order of the tests matters: the bounds come before the indexing, and hex4 must succeed
      // before lo is compared.
      if (i + 1 >= n || text_[i] != '\\' || text_[i + 1] != 'u' || !hex4(i + 2, lo) || lo < 0xDC00 || lo > 0xDFFF)
        return std::unexpected(error_at(i - 6, "lone surrogate in a string"));
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      i += 6;
    }
    if (out) append_utf8(*out, cp);
  }
}

Result<std::string> Reader::read_string() {
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  if (*k != Kind::String)
    return std::unexpected(error_here(std::string("invalid type: ") + kind_name(*k) + ", expected a string"));
  std::string out;
  if (auto r = scan_string(&out); !r) return std::unexpected(r.error());
  return out;
}

// Opens the container whose bracket is at pos_; callers have already checked the kind. The limit
// is tested before anything changes, so a refusal leaves the state as it was. It also bounds the
// recursion of skip_value. Each open container has one entry in started_, telling whether a member
// has been seen and a comma is therefore due.
Result<void> Reader::enter() {
  if (depth_ >= max_depth_)
    return std::unexpected(error_here("nesting deeper than " + std::to_string(max_depth_) + " levels"));
  ++depth_;
  started_.push_back(false);
  ++pos_;
  return {};
}

Result<void> Reader::begin_object() {
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  if (*k != Kind::Object)
    return std::unexpected(error_here(std::string("invalid type: ") + kind_name(*k) + ", expected an object"));
  return enter();
}

Result<void> Reader::begin_array() {
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  if (*k != Kind::Array)
    return std::unexpected(error_here(std::string("invalid type: ") + kind_name(*k) + ", expected an array"));
  return enter();
}

// Returns the next key with pos_ just after its colon, or an empty optional once the closing brace
// has been consumed. The caller must read or skip exactly one value between calls, and an object
// must be open, since started_.back() is used unchecked. For {"a":1} the first call gives "a" and,
// after the 1 is read, the second finds the brace and closes the object.
Result<std::optional<std::string>> Reader::next_key() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(error_here("unexpected end of text in an object"));
  char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    --depth_;
    started_.pop_back();
    return std::optional<std::string>();
  }
  if (started_.back()) {
    if (c != ',') return std::unexpected(error_here("expected `,` or `}`"));
    ++pos_;
    skip_ws();
    // The closing brace was ruled out above, before the comma, so one found here can only follow a
    // comma.
    if (pos_ < text_.size() && text_[pos_] == '}') return std::unexpected(error_here("trailing comma"));
  }
  if (pos_ >= text_.size() || text_[pos_] != '"') return std::unexpected(error_here("expected a key"));
  std::string key;
  if (auto r = scan_string(&key); !r) return std::unexpected(r.error());
  skip_ws();
  if (pos_ >= text_.size() || text_[pos_] != ':') return std::unexpected(error_here("expected `:`"));
  ++pos_;
  started_.back() = true;
  return std::optional<std::string>(std::move(key));
}

// True means a value should follow, not that one does: for "[1,,2]" the second call returns true
// and the peek of the next read refuses the extra comma. False means the bracket has been consumed
// and the array closed, so next_element must not be called for it again.
Result<bool> Reader::next_element() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(error_here("unexpected end of text in an array"));
  char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    --depth_;
    started_.pop_back();
    return false;
  }
  if (started_.back()) {
    if (c != ',') return std::unexpected(error_here("expected `,` or `]`"));
    ++pos_;
    skip_ws();
    if (pos_ < text_.size() && text_[pos_] == ']') return std::unexpected(error_here("trailing comma"));
  }
  started_.back() = true;
  return true;
}

// Consumes one value with full checking, so malformed text inside an ignored value is still an
// error. Nested containers recurse through enter and count towards the depth limit like those
// being read. Numbers and strings go directly to their scanners because peek has already placed
// pos_.
Result<void> Reader::skip_value() {
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  switch (*k) {
    case Kind::Null: return read_literal("null");
    case Kind::Bool: {
      auto b = read_bool();
      if (!b) return std::unexpected(b.error());
      return {};
    }
    case Kind::Number: {
      auto t = scan_number();
      if (!t) return std::unexpected(t.error());
      return {};
    }
    case Kind::String: return scan_string(nullptr);
    case Kind::Array: {
      if (auto r = enter(); !r) return r;
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto r = skip_value(); !r) return r;
      }
    }
    case Kind::Object: {
      if (auto r = enter(); !r) return r;
      // Repeats the steps of next_key so that keys need not be built as strings. The handling of
      // depth_, started_ and commas has to stay in step with it.
      for (;;) {
        skip_ws();
        // Keys are validated but not decoded.
        if (pos_ < text_.size() && text_[pos_] == '}') {
          ++pos_;
          --depth_;
          started_.pop_back();
          return {};
        }
        if (started_.back()) {
          if (pos_ >= text_.size() || text_[pos_] != ',') return std::unexpected(error_here("expected `,` or `}`"));
          ++pos_;
          skip_ws();
          if (pos_ < text_.size() && text_[pos_] == '}') return std::unexpected(error_here("trailing comma"));
        }
        if (pos_ >= text_.size() || text_[pos_] != '"') return std::unexpected(error_here("expected a key"));
        if (auto r = scan_string(nullptr); !r) return r;
        skip_ws();
        if (pos_ >= text_.size() || text_[pos_] != ':') return std::unexpected(error_here("expected `:`"));
        ++pos_;
        started_.back() = true;
        if (auto r = skip_value(); !r) return r;
      }
    }
  }
  return {};
}

// Lets a caller tolerate a value of the wrong kind: a non-string is consumed and gives an empty
// optional. other_kind may be null and is only ever set to true, so the caller must initialise it;
// one flag can gather the outcome of several calls.
Result<std::optional<std::string>> Reader::read_string_or_skip(bool* other_kind) {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::String) {
    auto s = read_string();
    if (!s) return std::unexpected(s.error());
    return std::optional<std::string>(std::move(*s));
  }
  if (other_kind) *other_kind = true;
  if (auto skipped = skip_value(); !skipped) return std::unexpected(skipped.error());
  return std::optional<std::string>();
}

Result<std::string_view> Reader::skip_value_raw() {
  skip_ws();
  // Whitespace is skipped first so that the returned slice begins at the value itself. The slice
  // is the source spelling, with escapes left undecoded.
  size_t start = pos_;
  if (auto r = skip_value(); !r) return std::unexpected(r.error());
  return text_.substr(start, pos_ - start);
}

// Meant for after the outermost value, since the other reads do not look at what follows them.
Result<void> Reader::expect_end() {
  skip_ws();
  if (pos_ != text_.size()) return std::unexpected(error_here("trailing characters"));
  return {};
}

// Reads a record from an object, or from an array whose elements stand in the order of keys, and
// returns which keys were given. read_field(i) must consume exactly one value, or the container
// calls lose their place. Absent fields are no error here: the caller decides from the result
// which were required. With keys a and b, the array [1] returns true, false.
Result<std::vector<bool>> read_record(Reader& r, std::span<const std::string_view> keys, std::string_view what,
                                      const std::function<Result<void>(size_t)>& read_field, RecordRules rules) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  std::vector<bool> seen(keys.size(), false);
  if (*kind == Kind::Array && !rules.objects_only) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    for (size_t i = 0;; ++i) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      // Checked before read_field and seen are used, as both are indexed by i.
      if (i >= keys.size())
        return std::unexpected(r.error_here("trailing characters, expected " + std::string(what) + " with " +
                                            std::to_string(keys.size()) + " elements"));
      if (auto v = read_field(i); !v) return std::unexpected(v.error());
      seen[i] = true;
    }
    // A short array is accepted but noted on the reader; an empty one for a record with keys
    // counts as short too.
    if (std::ranges::find(seen, false) != seen.end()) r.note_partial_record();
    return seen;
  }
  if (*kind != Kind::Object)
    return std::unexpected(
        r.error_here(std::string("invalid type: ") + kind_name(*kind) + ", expected " + std::string(what)));
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  bool unknown = false;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    size_t i = 0;
    while (i < keys.size() && keys[i] != **key) ++i;
    // An unknown key is not refused, but its value must still be consumed before the next call to
    // next_key.
    if (i == keys.size()) {
      unknown = true;
      if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
      continue;
    }
    // With later_key_wins the field is read again, so read_field must be able to replace what it
    // stored the first time.
    if (seen[i] && !rules.later_key_wins) return std::unexpected(r.error_here("duplicate field `" + **key + "`"));
    if (auto v = read_field(i); !v) return std::unexpected(v.error());
    seen[i] = true;
  }
  // Unknown keys alone are not noted. Only together with an absent field do they make the record
  // doubtful as well as partial.
  if (std::ranges::find(seen, false) != seen.end()) {
    r.note_partial_record();
    if (unknown) r.note_doubtful_record();
  }
  return seen;
}

// The position is wherever the reader stands. Called after read_record has returned, that is just
// past the record's closing bracket, not its start.
Error missing_field(const Reader& r, std::string_view key) {
  return r.error_here("missing field `" + std::string(key) + "`");
}

}  // namespace velka::json
