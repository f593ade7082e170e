#pragma once
// Expression texts as the composition builders write them
// ("this.StartingValue + (F - this.StartingValue) * 0.5",
// "Vector2(w.Cx + w.R * Cos(p), w.Cy + w.R * Sin(p))", "this.Target.Size * 0.5"),
// parsed once into a small tree and evaluated per frame. Numbers, names and
// dotted name chains, + - * /, unary minus, parentheses, component suffixes
// (.X .Y .Z .W) and the functions listed in expression.cpp. A text that does
// not parse, or that does not evaluate (an unknown name, vectors of
// different widths), is an error value; nothing here throws or recurses
// without bound.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/checked.h"
#include "comp/comp_error.h"
#include "comp/value.h"

namespace velka {

// Answers the names an expression mentions. `path` is a name with its dotted
// members ("F"; "w", "Cx"; "this", "Target", "Size", "X"); the scope applies
// trailing component names itself (apply_components helps).
class ExprScope {
 public:
  virtual ~ExprScope() = default;
  virtual Checked<Value, CompError> resolve(std::span<const std::string> path) const = 0;
};

// The value's components named by `names` (each "X", "Y", "Z" or "W", any
// case), one after another.
Checked<Value, CompError> apply_components(Value v, std::span<const std::string> names);

class Expression {
 public:
  static Checked<Expression, CompError> parse(std::string_view text);

  Checked<Value, CompError> evaluate(const ExprScope& scope) const;
  const std::string& text() const { return text_; }

 private:
  friend class ExpressionParser;
  struct Node {
    enum class Kind : uint8_t { Number, Path, Component, Negate, Add, Subtract, Multiply, Divide, Call };
    Kind kind = Kind::Number;
    float number = 0;
    std::vector<std::string> names;  // Path: the chain; Component: the suffixes; Call: the function
    std::vector<int> args;           // operands and arguments, indices into nodes_
  };
  Checked<Value, CompError> eval(int node, const ExprScope& scope) const;

  std::string text_;
  std::vector<Node> nodes_;
  int root_ = -1;
};

}  // namespace velka
