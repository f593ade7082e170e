/*
 * Turns the text of a formula into a tree of nodes and computes its value against a scope of named
 * values. A recursive descent parser appends the nodes to one vector, operands before the node
 * that uses them, and links them by index, so a node's arguments have smaller indices than its
 * own. Evaluation walks down from the root, asks the scope for each path of names and takes
 * functions from the same table the parser checked them against. Syntax, function names and
 * argument counts are settled while parsing; names in the scope, members and widths only when
 * evaluating. Both stages report failure as an error value that quotes the text.
 */
#include "comp/expression.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace velka {

namespace {

// Parentheses, unary minus and call arguments nest; deeper texts are refused
// so that a hostile text cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// Compares without regard to ASCII case. The size test comes first because std::equal reads as
// many characters of `b` as `a` has; the casts are needed because std::tolower is undefined for a
// negative char.
bool ieq(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::unexpected<CompError> eval_fail(const std::string& text, std::string what) {
  return comp_fail("expression \"" + text + "\": " + what);
}

using Fn = Value (*)(std::span<const Value>);

// Applies `f` to the components within the value's width, so Cos of a Vector2 gives a Vector2 of
// two cosines.
Value map1(const Value& a, float (*f)(float)) {
  Value r = a;
  for (int i = 0; i < a.width; ++i) r.v[i] = f(a.v[i]);
  return r;
}

// A row of the function table. The parser checks the argument count, eval the widths, so `fn`
// indexes its arguments without checks of its own.
struct Function {
  std::string_view name;
  int min_args, max_args;
  bool scalars_only;  // every argument must be a scalar
  Fn fn;
};

// With the limits crossed `hi` wins, where std::clamp would be undefined: clampf(5, 8, 3) takes
// max(5, 8) = 8, then min(8, 3) = 3.
float clampf(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

// Functions that are not scalars_only work component by component, except Lerp, whose widths eval
// compares. Angles are in radians, Round takes halves away from zero, and Mod keeps the sign of
// the dividend: Mod(-7, 3) is -1.
const Function kFunctions[] = {
    {"Vector2", 2, 2, true, [](std::span<const Value> a) { return Value(Vec2{a[0].v[0], a[1].v[0]}); }},
    {"Vector3", 3, 3, true, [](std::span<const Value> a) { return Value(Vec3{a[0].v[0], a[1].v[0], a[2].v[0]}); }},
    {"Vector4", 4, 4, true,
     [](std::span<const Value> a) { return Value(Rgba{a[0].v[0], a[1].v[0], a[2].v[0], a[3].v[0]}); }},
    {"Cos", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::cos(x); }); }},
    {"Sin", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::sin(x); }); }},
    {"Tan", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::tan(x); }); }},
    {"Acos", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::acos(x); }); }},
    {"Asin", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::asin(x); }); }},
    {"Atan", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::atan(x); }); }},
    {"Abs", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::fabs(x); }); }},
    {"Sqrt", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::sqrt(x); }); }},
    {"Square", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return x * x; }); }},
    {"Floor", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::floor(x); }); }},
    {"Ceil", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::ceil(x); }); }},
    {"Round", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::round(x); }); }},
    {"Exp", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::exp(x); }); }},
    {"Ln", 1, 1, false, [](std::span<const Value> a) { return map1(a[0], [](float x) { return std::log(x); }); }},
    {"Pow", 2, 2, true, [](std::span<const Value> a) { return Value(std::pow(a[0].v[0], a[1].v[0])); }},
    {"Mod", 2, 2, true, [](std::span<const Value> a) { return Value(std::fmod(a[0].v[0], a[1].v[0])); }},
    {"Min", 2, 2, true, [](std::span<const Value> a) { return Value(std::min(a[0].v[0], a[1].v[0])); }},
    {"Max", 2, 2, true, [](std::span<const Value> a) { return Value(std::max(a[0].v[0], a[1].v[0])); }},
    {"Clamp", 3, 3, true, [](std::span<const Value> a) { return Value(clampf(a[0].v[0], a[1].v[0], a[2].v[0])); }},
    {"Lerp", 3, 3, false,
     [](std::span<const Value> a) { return lerp_value(a[0], a[1], a[2].v[0]); }},  // widths checked below
};

const Function* find_function(std::string_view name) {
  for (const Function& f : kFunctions)
    if (ieq(f.name, name)) return &f;
  return nullptr;
}

}  // namespace

const char* value_type_name(uint8_t width) {
  switch (width) {
    case 1: return "Scalar";
    case 2: return "Vector2";
    case 3: return "Vector3";
    default: return "Vector4";
  }
}

// The result has the width of `a`, and `b` is read at the same indices, so the caller must see
// that the widths match. `t` is not limited: from 10 to 20, 0.25 gives 12.5 and 1.5 gives 25.
Value lerp_value(const Value& a, const Value& b, float t) {
  Value r = a;
  for (int i = 0; i < a.width; ++i) r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
  return r;
}

// Applies the names from left to right, each reducing the value to one scalar. So X of a scalar is
// the scalar itself, while ".X.Y" on a vector fails at Y, the value being a scalar by then. With
// no names the value comes back as it was.
Checked<Value, CompError> apply_components(Value v, std::span<const std::string> names) {
  for (const std::string& n : names) {
    int index = -1;
    if (ieq(n, "X")) index = 0;
    else if (ieq(n, "Y")) index = 1;
    else if (ieq(n, "Z")) index = 2;
    else if (ieq(n, "W")) index = 3;
    if (index < 0) return comp_fail("no member \"" + n + "\" on a " + value_type_name(v.width));
    if (index >= v.width) return comp_fail(std::string("a ") + value_type_name(v.width) + " has no " + n);
    v = Value(v.v[index]);
  }
  return v;
}

// One method per level of precedence, loosest first: expr, term, unary, postfix, primary. Each
// returns the index of the node it built and leaves `pos_` just after what it read.
class ExpressionParser {
 public:
  ExpressionParser(std::string_view text, Expression& out) : s_(text), out_(out) {}

  Checked<int, CompError> run() {
    auto root = expr(0);
    if (!root) return root;
    // What is left after a whole expression is an error: "1 2" parses the 1 and stops at the 2.
    skip();
    if (pos_ < s_.size()) return fail("unexpected \"" + std::string(1, s_[pos_]) + "\"");
    return root;
  }

 private:
  using Node = Expression::Node;
  using Kind = Node::Kind;

  // The position is where reading stopped, counted from 1.
  std::unexpected<CompError> fail(const std::string& what) {
    return comp_fail("expression \"" + std::string(s_) + "\": " + what + " at " + std::to_string(pos_ + 1));
  }
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Takes `c` if it comes next after white space. On a mismatch only the space is consumed, so
  // callers can try one character after another.
  bool eat(char c) {
    skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Nodes are named by index because push_back may move the vector's storage; a reference to a
  // node does not outlive the next add.
  int add(Node n) {
    out_.nodes_.push_back(std::move(n));
    return static_cast<int>(out_.nodes_.size()) - 1;
  }
  int binary(Kind k, int a, int b) { return add(Node{k, 0, {}, {a, b}}); }

  static bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  std::optional<std::string> ident() {
    skip();
    if (pos_ >= s_.size() || !ident_start(s_[pos_])) return std::nullopt;
    size_t start = pos_;
    while (pos_ < s_.size() && ident_char(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // The loop makes operators of equal rank group to the left: 8 - 3 - 2 becomes (8 - 3) - 2 = 3.
  // Recursing for the right side would give 7.
  Checked<int, CompError> expr(int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    auto left = term(depth);
    if (!left) return left;
    for (;;) {
      Kind k;
      if (eat('+')) k = Kind::Add;
      else if (eat('-')) k = Kind::Subtract;
      else return left;
      auto right = term(depth);
      if (!right) return right;
      left = binary(k, *left, *right);
    }
  }

  Checked<int, CompError> term(int depth) {
    auto left = unary(depth);
    if (!left) return left;
    for (;;) {
      Kind k;
      if (eat('*')) k = Kind::Multiply;
      else if (eat('/')) k = Kind::Divide;
      else return left;
      auto right = unary(depth);
      if (!right) return right;
      left = binary(k, *left, *right);
    }
  }

  // Binds looser than a member suffix, so -a.X negates a.X, and tighter than the binary operators,
  // so 2 * -3 is accepted. It calls itself for repeated signs without passing through expr, hence
  // its own depth check. A plus sign adds no node.
  Checked<int, CompError> unary(int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    if (eat('-')) {
      auto operand = unary(depth + 1);
      if (!operand) return operand;
      return add(Node{Kind::Negate, 0, {}, {*operand}});
    }
    if (eat('+')) return unary(depth + 1);
    return postfix(depth);
  }

  // Names after a path extend that path, leaving the scope to decide what a.b.c means; after
  // anything else, such as a call, they pick components. Parentheses leave no node, so (a).b is
  // the same path as a.b.
  Checked<int, CompError> postfix(int depth) {
    auto base = primary(depth);
    if (!base) return base;
    std::vector<std::string> suffixes;
    while (eat('.')) {
      auto name = ident();
      if (!name) return fail("a member name must follow \".\"");
      suffixes.push_back(std::move(*name));
    }
    if (suffixes.empty()) return base;
    Node& b = out_.nodes_[*base];
    if (b.kind == Kind::Path) {  // a chain of names continues
      for (auto& s : suffixes) b.names.push_back(std::move(s));
      return base;
    }
    return add(Node{Kind::Component, 0, std::move(suffixes), {*base}});
  }

  Checked<int, CompError> primary(int depth) {
    skip();
    if (pos_ >= s_.size()) return fail("an operand is missing");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      auto inner = expr(depth + 1);
      if (!inner) return inner;
      if (!eat(')')) return fail("\")\" expected");
      return inner;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number();
    // A name followed by a parenthesis is a call, otherwise the start of a path. Path names are
    // not checked here, as the scope is only known when evaluating.
    auto name = ident();
    if (!name) return fail("unexpected \"" + std::string(1, c) + "\"");
    if (eat('(')) {
      const Function* f = find_function(*name);
      if (!f) return fail("unknown function \"" + *name + "\"");
      // Stores the table's spelling rather than the text's, so "lerp(" still meets the exact
      // comparison with "Lerp" in eval, and the lookup there finds the row again.
      Node call{Kind::Call, 0, {std::string(f->name)}, {}};
      skip();
      if (!eat(')')) {
        for (;;) {
          auto arg = expr(depth + 1);
          if (!arg) return arg;
          call.args.push_back(*arg);
          if (eat(')')) break;
          if (!eat(',')) return fail("\",\" or \")\" expected");
        }
      }
      int n = static_cast<int>(call.args.size());
      if (n < f->min_args || n > f->max_args)
        return fail(std::string(f->name) + " takes " + std::to_string(f->min_args) + " argument" +
                    (f->min_args == 1 ? "" : "s"));
      return add(std::move(call));
    }
    return add(Node{Kind::Path, 0, {std::move(*name)}, {}});
  }

  Checked<int, CompError> number() {
    size_t start = pos_;
    while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
    // An exponent counts only if digits follow. In "2e+" the position goes back to the e, the
    // number is 2, and the e is then reported as unexpected.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      size_t save = pos_++;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      } else {
        pos_ = save;
      }
    }
    std::string_view digits = s_.substr(start, pos_ - start);
    float value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The scan above accepts any run of digits and dots; from_chars must use all of it. It stops
    // after "1.2" in "1.2.3", which is refused, as is a number out of float's range such as 1e99.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
      pos_ = start;
      return fail("bad number \"" + std::string(digits) + "\"");
    }
    return add(Node{Kind::Number, value, {}, {}});
  }

  std::string_view s_;
  size_t pos_ = 0;
  Expression& out_;
};

Checked<Expression, CompError> Expression::parse(std::string_view text) {
  Expression e;
  e.text_ = std::string(text);
  // The parser views the expression's own copy of the text and writes into its nodes, so `e` must
  // stay in place until run returns.
  ExpressionParser parser(e.text_, e);
  auto root = parser.run();
  if (!root) return std::unexpected(root.error());
  e.root_ = *root;
  return e;
}

Checked<Value, CompError> Expression::evaluate(const ExprScope& scope) const {
  if (root_ < 0) return eval_fail(text_, "empty");
  return eval(root_, scope);
}

Checked<Value, CompError> Expression::eval(int index, const ExprScope& scope) const {
  const Node& n = nodes_[index];
  switch (n.kind) {
    case Node::Kind::Number: return Value(n.number);
    case Node::Kind::Path: {
      auto v = scope.resolve(n.names);
      // Errors from the scope and from apply_components get the expression's text added here;
      // those from a nested eval already carry it and pass up unchanged.
      if (!v) return eval_fail(text_, v.error().message);
      return v;
    }
    case Node::Kind::Component: {
      auto v = eval(n.args[0], scope);
      if (!v) return v;
      auto c = apply_components(*v, n.names);
      if (!c) return eval_fail(text_, c.error().message);
      return c;
    }
    case Node::Kind::Negate: {
      auto v = eval(n.args[0], scope);
      if (!v) return v;
      return map1(*v, [](float x) { return -x; });
    }
    case Node::Kind::Call: {
      const Function* f = find_function(n.names[0]);
      std::vector<Value> args;
      args.reserve(n.args.size());
      for (int a : n.args) {
        auto v = eval(a, scope);
        if (!v) return v;
        if (f->scalars_only && v->width != 1)
          return eval_fail(text_, n.names[0] + " takes scalars, not a " + value_type_name(v->width));
        args.push_back(*v);
      }
      if (f->name == "Lerp") {
        if (args[0].width != args[1].width || args[2].width != 1)
          return eval_fail(text_, "Lerp takes two values of one type and a scalar");
      }
      return f->fn(args);
    }
    // Only the binary operators get past the switch; they share the code below.
    default: break;
  }
  auto a = eval(n.args[0], scope);
  if (!a) return a;
  auto b = eval(n.args[1], scope);
  if (!b) return b;
  // Widths must match unless one side is a scalar, which is then paired with each component of the
  // other: 2 * Vector2(3, 4) is (6, 8), and 2 / Vector2(1, 4) is (2, 0.5).
  if (a->width != b->width && a->width != 1 && b->width != 1)
    return eval_fail(text_, std::string("cannot combine a ") + value_type_name(a->width) + " with a " +
                                value_type_name(b->width));
  Value r;
  r.width = std::max(a->width, b->width);
  for (int i = 0; i < r.width; ++i) {
    float x = a->v[a->width == 1 ? 0 : i], y = b->v[b->width == 1 ? 0 : i];
    switch (n.kind) {
      case Node::Kind::Add: r.v[i] = x + y; break;
      case Node::Kind::Subtract: r.v[i] = x - y; break;
      case Node::Kind::Multiply: r.v[i] = x * y; break;
      default: r.v[i] = x / y; break;
    }
  }
  return r;
}

}  // namespace velka
