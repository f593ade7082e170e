/*
 * Writes JSON by appending to a string, from single calls on a Writer or from a whole Value tree
 * through write. has_items_ holds one flag per open container, which tells whether a comma is due,
 * and its size gives the indent; after_key_ tells that the next value continues the key's line.
 * Callers must pair the begin and end calls and call key before each member's value.
 * Floating-point numbers and strings go through free functions that work without a Writer too.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "json/json.h"

namespace velka::json {

namespace {

// Lays out the shortest digits that std::to_chars found (in scientific form,
// "d.ddde±x") by the decimal exponent of the first digit.
void layout_scientific(std::string& out, std::string_view sci, FloatLayout layout) {
  bool negative = !sci.empty() && sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exp = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view e = sci.substr(e_pos + 1);
    // std::from_chars accepts a minus sign but no plus sign.
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exp);
  }
  // The digits without their point: 1.25e+03 gives "125" with exp 3.
  std::string digits;
  digits.reserve(mantissa.size());
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  if (negative) out.push_back('-');
  if (exp >= layout.min_plain && exp <= layout.max_plain) {
    if (exp >= 0) {
      size_t int_len = static_cast<size_t>(exp) + 1;
      // "125" with exp 3 needs four digits before the point, so one zero is added: 1250.0.
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        // "125" with exp 1 is split after two digits: 12.5.
        out.append(digits, 0, int_len);
        out.push_back('.');
        out.append(digits, int_len, std::string::npos);
      }
    } else {
      out += "0.";
      // "125" with exp -3 takes two zeros after the point: 0.00125.
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    }
    return;
  }
  // Outside the plain range one digit stands before the point, and the exponent has a sign but no
  // leading zero: 1e+07 becomes 1e+7.
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  out += std::to_string(exp < 0 ? -exp : exp);
}

// A template so that std::to_chars sees the real type: the float 0.1 gives the digit 1, while the
// same value widened to double would give 1.0000000149011612e-01.
template <typename F>
void append_floating(std::string& out, F value, FloatLayout layout) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Negative zero also equals 0, so its sign has to be asked for separately.
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // The shortest scientific form of a double has at most 24 characters, as in
  // -2.2250738585072014e-308, so the buffer does not run out.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  layout_scientific(out, std::string_view(buf, static_cast<size_t>(res.ptr - buf)), layout);
}

}  // namespace

void append_double(std::string& out, double value, FloatLayout layout) { append_floating(out, value, layout); }
void append_float(std::string& out, float value, FloatLayout layout) { append_floating(out, value, layout); }

// Copies stretches that need no escape in one go: run is the start of the text not yet copied, and
// a byte to be escaped flushes what lies before it. Bytes from 0x80 up pass unchanged, so UTF-8
// stays UTF-8.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast and be escaped
    // like control characters.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

// ---- Writer ----

void Writer::newline_indent() {
  if (!pretty_) return;
  out_.push_back('\n');
  out_.append(has_items_.size() * 2, ' ');
}

// Puts the comma and line break due before a value. After a key there is nothing to do, as key has
// already placed both, and a value outside any container gets neither.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.push_back(',');
  newline_indent();
  has_items_.back() = true;
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  has_items_.push_back(false);
}

void Writer::end_object() {
  bool had = has_items_.back();
  // Popped before the line break, so that the closing brace is indented like the line that opened
  // it; an empty object stays {}.
  has_items_.pop_back();
  if (had) newline_indent();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  has_items_.push_back(false);
}

void Writer::end_array() {
  bool had = has_items_.back();
  has_items_.pop_back();
  if (had) newline_indent();
  out_.push_back(']');
}

// Needs an open object, since has_items_.back() has no meaning on an empty stack.
void Writer::key(std::string_view k) {
  if (has_items_.back()) out_.push_back(',');
  newline_indent();
  has_items_.back() = true;
  append_string(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void Writer::integer(int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::unsigned_integer(uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::number(double v, FloatLayout layout) {
  before_value();
  append_double(out_, v, layout);
}

void Writer::number_f32(float v, FloatLayout layout) {
  before_value();
  append_float(out_, v, layout);
}

void Writer::string(std::string_view v) {
  before_value();
  append_string(out_, v);
}

// The text goes in as it stands, without new indentation, so it must be one complete JSON value.
void Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
}

void Writer::value(const Value& v, bool sort_keys, FloatLayout layout) {
  switch (v.kind()) {
    case Kind::Null: null(); break;
    case Kind::Bool: boolean(v.as_bool()); break;
    case Kind::Number: {
      const NumberValue& n = v.as_number();
      if (n.type == NumberValue::Type::Int)
        integer(n.i);
      else if (n.type == NumberValue::Type::Uint)
        unsigned_integer(n.u);
      else
        number(n.f, layout);
      break;
    }
    case Kind::String: string(v.as_string()); break;
    case Kind::Array:
      begin_array();
      for (const Value& item : v.as_array()) value(item, sort_keys, layout);
      end_array();
      break;
    case Kind::Object: {
      begin_object();
      const Object& members = v.as_object();
      if (sort_keys) {
        // Sorting pointers leaves the tree as it is and copies no members. Keys compare byte by
        // byte, so "Z" comes before "a", and equal keys keep their order.
        std::vector<const Member*> order;
        order.reserve(members.size());
        for (const Member& m : members) order.push_back(&m);
        std::stable_sort(order.begin(), order.end(),
                         [](const Member* a, const Member* b) { return a->first < b->first; });
        for (const Member* m : order) {
          key(m->first);
          value(m->second, sort_keys, layout);
        }
      } else {
        for (const Member& m : members) {
          key(m.first);
          value(m.second, sort_keys, layout);
        }
      }
      end_object();
      break;
    }
  }
}

std::string write(const Value& value, const WriteOptions& options) {
  Writer w(options.pretty);
  w.value(value, options.sort_keys, options.float_layout);
  return w.take();
}

}  // namespace velka::json
