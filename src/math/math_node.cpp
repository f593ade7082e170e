/*
 * Makes the nodes of a formula tree and works out the spacing class of each item in a row. The
 * factories set the fields their kind uses and move the nodes they are given into the new one.
 * RowSpacing goes through a row from left to right and keeps what it needs of the item before, so
 * one object serves one row and next must be called in order.
 */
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

MathNode MathNode::delimited(std::string_view left, std::string_view right, MathNode body) {
  MathNode n;
  n.kind = Kind::Delimited;
  n.left = MathDelimiter(left);
  n.right = MathDelimiter(right);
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

MathClass RowSpacing::next(const MathNode& item) {
  using K = MathNode::Kind;
  MathClass c = item.kind == K::Symbol ? item.math_class : MathClass::Ordinary;
  if (c == MathClass::BinaryOperator) {
    // An operator is binary only after an operand: the minus in "a - b" stays BinaryOperator,
    // while in "- b" or "a = - b" it is a sign and becomes Ordinary.
    const bool operand_before = before_ && !before_operator_ && *before_ != MathClass::BinaryOperator &&
                                *before_ != MathClass::Relation && *before_ != MathClass::Opening &&
                                *before_ != MathClass::Punctuation;
    if (!operand_before) c = MathClass::Ordinary;
  }
  // A space is not remembered, so the item before it still decides about the next operator.
  if (item.kind == K::Space) return c;
  // The changed class is what counts next: after the sign in "a = - b", b follows an Ordinary
  // item.
  before_ = c;
  // A minus after ∑ is a sign too, whether or not the ∑ carries scripts.
  before_operator_ = item.kind == K::BigOp || (item.kind == K::Scripts && item.base && item.base->kind == K::BigOp);
  return c;
}

std::vector<MathClass> row_spacing_classes(const MathNode& row) {
  std::vector<MathClass> out;
  out.reserve(row.items.size());
  RowSpacing spacing;
  for (const MathNode& item : row.items) out.push_back(spacing.next(item));
  return out;
}

}  // namespace velka
