#include "math/math_node.h"

#include <optional>

namespace velka {

MathNode MathNode::row(std::vector<MathNode> items) {
  MathNode n;
  n.kind = Kind::Row;
  n.items = std::move(items);
  return n;
}

MathNode MathNode::symbol(std::string text, MathClass cls) {
  MathNode n;
  n.kind = Kind::Symbol;
  n.text = std::move(text);
  n.math_class = cls;
  return n;
}

MathNode MathNode::text_node(std::string text) {
  MathNode n;
  n.kind = Kind::Text;
  n.text = std::move(text);
  return n;
}

MathNode MathNode::space(float em) {
  MathNode n;
  n.kind = Kind::Space;
  n.em = em;
  return n;
}

MathNode MathNode::matrix(std::vector<MathNode> rows) {
  MathNode n;
  n.kind = Kind::Matrix;
  n.items = std::move(rows);
  return n;
}

MathNode MathNode::delimited(std::string left, std::string right, MathNode body) {
  MathNode n;
  n.kind = Kind::Delimited;
  n.left = std::move(left);
  n.right = std::move(right);
  n.body = std::make_unique<MathNode>(std::move(body));
  return n;
}

MathNode MathNode::big_op(std::string text, bool limits) {
  MathNode n;
  n.kind = Kind::BigOp;
  n.text = std::move(text);
  n.limits = limits;
  return n;
}

}  // namespace velka

namespace velka {

std::vector<MathClass> row_spacing_classes(const MathNode& row) {
  using K = MathNode::Kind;
  std::vector<MathClass> out;
  out.reserve(row.items.size());
  // The class of the last item that is not a space, and whether it was a
  // big operator (with or without its limits).
  std::optional<MathClass> before;
  bool before_operator = false;
  for (const MathNode& item : row.items) {
    MathClass c = item.kind == K::Symbol ? item.math_class : MathClass::Ordinary;
    if (c == MathClass::BinaryOperator) {
      const bool operand_before = before && !before_operator && *before != MathClass::BinaryOperator &&
                                  *before != MathClass::Relation && *before != MathClass::Opening &&
                                  *before != MathClass::Punctuation;
      if (!operand_before) c = MathClass::Ordinary;
    }
    out.push_back(c);
    if (item.kind == K::Space) continue;
    before = c;
    before_operator = item.kind == K::BigOp || (item.kind == K::Scripts && item.base && item.base->kind == K::BigOp);
  }
  return out;
}

}  // namespace velka
