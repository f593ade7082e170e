#pragma once
// The parsed tree of one TeX-like formula.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka {

// Spacing class of a symbol.
enum class MathClass : uint8_t {
  Ordinary = 0,
  BinaryOperator = 1,
  Relation = 2,
  Opening = 3,
  Closing = 4,
  Punctuation = 5,
};

enum class AccentKind : uint8_t { Dot = 0, DoubleDot = 1, Hat = 2, Bar = 3, Arrow = 4, Tilde = 5 };

// A delimiter: one character as UTF-8, or none. Kept in the node itself, as
// a tree holds many nodes and few delimiters.
class MathDelimiter {
 public:
  MathDelimiter() = default;
  explicit MathDelimiter(std::string_view text) : size_(static_cast<uint8_t>(std::min<size_t>(text.size(), 4))) {
    text.copy(bytes_, size_);
  }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return {bytes_, size_}; }

 private:
  char bytes_[4] = {};
  uint8_t size_ = 0;
};

// One node; `kind` says which of the fields are in use:
//   Row        items
//   Symbol     text, math_class
//   Text       text (drawn upright)
//   Fraction   num, den
//   Root       body
//   Scripts    base, sup (optional), sub (optional)
//   BigOp      text, limits
//   Boxed      body
//   Delimited  left, right (either may be empty), body
//   Matrix     rows (top to bottom)
//   Accent     body, accent
//   Space      em
// Children are owned; a node is moved, never copied.
struct MathNode {
  enum class Kind : uint8_t {
    Row = 0,
    Symbol,
    Text,
    Fraction,
    Root,
    Scripts,
    BigOp,
    Boxed,
    Delimited,
    Matrix,
    Accent,
    Space,
  };

  Kind kind = Kind::Row;
  MathClass math_class = MathClass::Ordinary;
  AccentKind accent = AccentKind::Dot;
  bool limits = false;
  float em = 0;
  MathDelimiter left, right;
  std::string text;
  std::vector<MathNode> items;  // Row items, or Matrix rows
  std::unique_ptr<MathNode> num, den, body, base, sup, sub;

  MathNode() = default;
  MathNode(MathNode&&) noexcept = default;
  MathNode& operator=(MathNode&&) noexcept = default;

  // Matrix rows share the list with Row items.
  std::vector<MathNode>& rows() { return items; }
  const std::vector<MathNode>& rows() const { return items; }

  static MathNode row(std::vector<MathNode> items = {});
  static MathNode symbol(std::string text, MathClass cls);
  static MathNode text_node(std::string text);
  static MathNode space(float em);
  static MathNode matrix(std::vector<MathNode> rows);
  static MathNode delimited(std::string_view left, std::string_view right, MathNode body);
  static MathNode big_op(std::string text, bool limits);
};

// The class each item of a row is spaced by: a Symbol's own class, anything
// else ordinary, and a binary operator with no operand before it (first in
// the row, or after an operator, a relation, an opening or a punctuation
// mark, spaces passed over) ordinary too, as the minus of '-b' and 'x = -b'.
std::vector<MathClass> row_spacing_classes(const MathNode& row);

// The same, one item at a time, for a walk over a row that keeps no list.
class RowSpacing {
 public:
  MathClass next(const MathNode& item);

 private:
  // The class of the last item that is not a space, and whether it was a
  // big operator (with or without its limits).
  std::optional<MathClass> before_;
  bool before_operator_ = false;
};

}  // namespace velka
