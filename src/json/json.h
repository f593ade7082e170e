#pragma once
// The program's one JSON layer: a strict RFC 8259 pull reader with exact
// positions, a small document tree on top of it, and writers (compact or
// pretty, keys in given or byte order, shortest round-trip floats).
//
// Reading rules every state file and reply shares:
// - UTF-8 only; strings without raw control characters, valid escapes,
//   surrogate pairs joined, no lone surrogates;
// - numbers as RFC 8259 writes them (no leading zeros or plus, no NaN);
// - nesting is bounded (127 levels by default, the outermost value counting
//   as the first), so no input can exhaust the stack;
// - every error carries the line and column (1-based, column in bytes) at
//   which reading stopped.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/checked.h"

namespace velka::json {

struct Error {
  std::string message;
  uint32_t line = 1;
  uint32_t column = 1;
  size_t offset = 0;
  // "message at line L column C"
  std::string text() const;
};

template <typename T>
using Result = Checked<T, Error>;

enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
const char* kind_name(Kind kind);  // "null", "a boolean", "a number", ...

// A JSON number as written in the text (a view into the source).
struct Number {
  std::string_view text;

  // Written without fraction or exponent.
  bool is_integer() const;
  // The value when it is an integer (no fraction, no exponent) in range.
  std::optional<uint64_t> as_u64() const;
  std::optional<int64_t> as_i64() const;
  // The nearest double / float to the decimal text (magnitudes beyond the
  // range become infinite; the float is rounded once, from the text).
  double as_f64() const;
  float as_f32() const;
};

// A float read from a file, an infinity (a number beyond the float's range)
// becoming the largest finite float of its sign: an infinity is written null,
// and the file would not read back as it was.
float finite_f32(float value);

class Reader {
 public:
  explicit Reader(std::string_view text, unsigned max_depth = 127);
  // The reader keeps a view of the text: a temporary would dangle.
  Reader(std::string&&, unsigned = 127) = delete;
  explicit Reader(const char* text, unsigned max_depth = 127) : Reader(std::string_view(text), max_depth) {}

  // The kind of the next value, after skipping white space (space, tab, line
  // feed, carriage return). The end of the text is an error.
  Result<Kind> peek();

  Result<void> read_null();
  Result<bool> read_bool();
  Result<std::string> read_string();
  Result<Number> read_number();

  // Typed numbers: each fails with a message naming what was expected when
  // the value is not a number of that kind (a fraction or exponent for an
  // integer, a negative number or one beyond the range, a string ...).
  Result<uint64_t> read_u64();
  Result<uint32_t> read_u32();
  Result<uint16_t> read_u16();
  Result<int64_t> read_i64();
  Result<double> read_f64();
  Result<float> read_f32();

  // Objects: begin_object consumes "{"; next_key returns the next decoded
  // key (and consumes its ":"), or nothing once "}" has been consumed.
  Result<void> begin_object();
  Result<std::optional<std::string>> next_key();

  // Arrays: begin_array consumes "["; next_element returns true when a value
  // follows (its comma consumed) and false once "]" has been consumed.
  Result<void> begin_array();
  Result<bool> next_element();

  // Skips one whole value of any kind; the raw form returns its source text.
  Result<void> skip_value();
  Result<std::string_view> skip_value_raw();
  // A text where one belongs; a value of another kind is skipped (checked,
  // so a broken text still fails) and gives nothing, with `other_kind` set.
  Result<std::optional<std::string>> read_string_or_skip(bool* other_kind = nullptr);

  // Succeeds when nothing but white space is left.
  Result<void> expect_end();

  // An error at the reader's current position.
  Error error_here(std::string message) const;
  Error error_at(size_t offset, std::string message) const;

  size_t offset() const { return pos_; }
  unsigned depth() const { return depth_; }
  std::string_view source() const { return text_; }

  // How many records read so far were objects that lack a key of theirs
  // and hold one they do not know in its place: what one damaged byte in a
  // key gives, where a key that is only absent takes its default. A reader
  // that had rather fetch a state again than keep it altered (digest.json)
  // refuses such a record; others let it be.
  size_t doubtful_records() const { return doubtful_records_; }
  void note_doubtful_record() { ++doubtful_records_; }
  // How many records read so far lack a key of theirs, whatever else they
  // hold.
  size_t partial_records() const { return partial_records_; }
  void note_partial_record() { ++partial_records_; }

 private:
  void skip_ws();
  Result<void> enter();
  Result<void> read_literal(std::string_view word);
  Result<std::string_view> scan_number();
  Result<void> scan_string(std::string* out);

  std::string_view text_;
  size_t pos_ = 0;
  unsigned depth_ = 0;
  unsigned max_depth_;
  size_t doubtful_records_ = 0;
  size_t partial_records_ = 0;
  // Per open container: whether an element or member has been read yet.
  std::vector<bool> started_;
};

// Reads an optional value: null gives nothing, anything else is read by fn.
template <typename F>
auto read_optional(Reader& r, F&& fn) -> Result<std::optional<typename decltype(fn(r))::value_type>> {
  using T = typename decltype(fn(r))::value_type;
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Null) {
    if (auto n = r.read_null(); !n) return std::unexpected(n.error());
    return std::optional<T>();
  }
  auto v = fn(r);
  if (!v) return std::unexpected(v.error());
  return std::optional<T>(std::move(*v));
}

// Reads one record given either as an object (fields matched by key, byte
// for byte; unknown keys skipped with their values; a field given twice is an
// error) or as an array (fields in declaration order; an element beyond the
// last field is an error). read_field(i) reads the value of field i from the
// reader. Any other value is an error naming `what` (e.g. "struct Rule").
// Returns, per field, whether it was given. A record that lacks a field is
// noted on the reader (partial_records), and so is an object that lacks one
// and holds a key none of them has (doubtful_records).
struct RecordRules {
  bool objects_only = false;    // the array form is an error
  bool later_key_wins = false;  // a field given twice takes its later value
};
Result<std::vector<bool>> read_record(Reader& reader, std::span<const std::string_view> keys, std::string_view what,
                                      const std::function<Result<void>(size_t)>& read_field, RecordRules rules = {});

// The error for a required field that was not given.
Error missing_field(const Reader& reader, std::string_view key);

// ---- Document tree ----

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;  // members in document (or insertion) order

// A number kept in the form it was written: integers as integers, anything
// else as a double.
struct NumberValue {
  enum class Type : uint8_t { Int, Uint, Float } type = Type::Int;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  static NumberValue from_int(int64_t v) { return {Type::Int, v, 0, 0}; }
  static NumberValue from_uint(uint64_t v) { return {Type::Uint, 0, v, 0}; }
  static NumberValue from_double(double v) { return {Type::Float, 0, 0, v}; }
  // Integers that fit are kept signed, so equal values compare equal.
  static NumberValue from_unsigned(uint64_t v) {
    return v <= static_cast<uint64_t>(INT64_MAX) ? from_int(static_cast<int64_t>(v)) : from_uint(v);
  }
  double to_double() const;
  bool operator==(const NumberValue&) const = default;
};

class Value {
 public:
  using Data = std::variant<std::nullptr_t, bool, NumberValue, std::string, Array, Object>;

  Value() : data_(nullptr) {}
  Value(std::nullptr_t) : data_(nullptr) {}
  Value(bool b) : data_(b) {}
  Value(int v) : data_(NumberValue::from_int(v)) {}
  Value(long v) : data_(NumberValue::from_int(v)) {}
  Value(long long v) : data_(NumberValue::from_int(v)) {}
  Value(unsigned v) : data_(NumberValue::from_int(v)) {}
  Value(unsigned long v) : data_(NumberValue::from_unsigned(v)) {}
  Value(unsigned long long v) : data_(NumberValue::from_unsigned(v)) {}
  Value(double v) : data_(NumberValue::from_double(v)) {}
  Value(NumberValue n) : data_(n) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const;
  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
  bool is_bool() const { return std::holds_alternative<bool>(data_); }
  bool is_number() const { return std::holds_alternative<NumberValue>(data_); }
  bool is_string() const { return std::holds_alternative<std::string>(data_); }
  bool is_array() const { return std::holds_alternative<Array>(data_); }
  bool is_object() const { return std::holds_alternative<Object>(data_); }

  bool as_bool() const { return std::get<bool>(data_); }
  const NumberValue& as_number() const { return std::get<NumberValue>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Objects: the first member with this key, or null.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Replaces the value of the first member with this key, or appends one.
  void set(std::string_view key, Value value);

  const Data& data() const { return data_; }
  bool operator==(const Value&) const = default;

 private:
  Data data_;
};

enum class Duplicates : uint8_t {
  Reject,    // a key given twice in one object is an error
  LastWins,  // the later value replaces the earlier one, in its first place
};

struct ParseOptions {
  unsigned max_depth = 127;
  Duplicates duplicates = Duplicates::Reject;
};

// Parses a whole text: one value with only white space around it.
Result<Value> parse(std::string_view text, const ParseOptions& options = {});
// Reads one value from a reader (which keeps its own depth bound).
Result<Value> read_value(Reader& reader, Duplicates duplicates = Duplicates::Reject);

// ---- Writing ----

// How a finite float is laid out, by the decimal exponent E of its first
// significant digit (the value is d.ddd times ten to the E): plain decimal
// with at least one digit after the point when E lies in [min_plain, max_plain]
// ("3.0", "0.00042"), else the digits with a point after the first one (none
// when there is one digit), "e", a sign and the exponent ("3e-6", "1.25e+16").
// Zero is "0.0" ("-0.0" when negative).
struct FloatLayout {
  int min_plain;
  int max_plain;
};
inline constexpr FloatLayout kDoubleLayout{-5, 15};
inline constexpr FloatLayout kFloatLayout{-6, 12};

// Shortest digits that read back as the same value; a value that is not
// finite is written null.
void append_double(std::string& out, double value, FloatLayout layout = kDoubleLayout);
void append_float(std::string& out, float value, FloatLayout layout = kFloatLayout);
// A JSON string: only the quote, the backslash and control characters are
// escaped (\b \t \n \f \r, others as \u00xx in lower case); everything else,
// U+007F and non-ASCII included, is copied as its UTF-8 bytes.
void append_string(std::string& out, std::string_view text);

struct WriteOptions {
  bool pretty = false;     // two-space indent, ": " after keys, "[]"/"{}" when empty
  bool sort_keys = false;  // keys in ascending byte order at every level
  FloatLayout float_layout = kDoubleLayout;
};
std::string write(const Value& value, const WriteOptions& options = {});

// A streaming writer for records that write their keys in their own order.
// It places commas, and in pretty mode the line breaks and indentation, by
// itself; the caller only says what comes next.
class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view key);

  void null();
  void boolean(bool v);
  void integer(int64_t v);
  void unsigned_integer(uint64_t v);
  void number(double v, FloatLayout layout = kDoubleLayout);
  void number_f32(float v, FloatLayout layout = kFloatLayout);
  void string(std::string_view v);
  void value(const Value& v, bool sort_keys = false, FloatLayout layout = kDoubleLayout);
  // An already formed JSON text, written as it stands.
  void raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent();

  std::string out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<bool> has_items_;  // per open container
};

}  // namespace velka::json
