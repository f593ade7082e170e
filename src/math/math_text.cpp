#include "math/math_text.h"

#include <optional>

#include "math/math_symbols.h"
#include "math/unicode_class.h"

namespace velka {
namespace {

// Operator characters: a text holding none of them needs no parentheses
// when it stands in a fraction or under a root.
bool is_simple(std::string_view text) {
  for (char32_t c : to_scalars(text)) {
    switch (c) {
      case ' ':
      case '+':
      case U'−':
      case '-':
      case U'×':
      case U'·':
      case '/':
      case '=': return false;
      default: break;
    }
  }
  return true;
}

std::string render_row(const MathNode& row) {
  std::string out;
  const std::vector<MathClass> classes = row_spacing_classes(row);
  for (size_t i = 0; i < row.items.size(); ++i) {
    const MathNode& item = row.items[i];
    if (item.kind == MathNode::Kind::Symbol) {
      MathClass cls = classes[i];
      if ((cls == MathClass::BinaryOperator || cls == MathClass::Relation) && i > 0) {
        out += ' ';
        out += item.text;
        out += ' ';
        continue;
      }
      if (cls == MathClass::Punctuation) {
        out += item.text;
        out += ' ';
        continue;
      }
    }
    out += render_math_as_text(item);
  }
  // One left-to-right pass: three spaces become two, as the rows nest.
  std::string collapsed;
  collapsed.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ' && i + 1 < out.size() && out[i + 1] == ' ') {
      collapsed += ' ';
      ++i;
      continue;
    }
    collapsed += out[i];
  }
  return std::string(trim_white_space(collapsed));
}

std::string script_text(const MathNode& script, bool superscript) {
  std::u32string chars;
  for (char32_t c : to_scalars(render_math_as_text(script)))
    if (!is_white_space(c)) chars.push_back(c);
  if (chars.empty()) return {};
  std::u32string mapped;
  bool all = true;
  for (char32_t c : chars) {
    std::optional<char32_t> m = superscript ? to_superscript_char(c) : to_subscript_char(c);
    if (!m) {
      all = false;
      break;
    }
    mapped.push_back(*m);
  }
  if (all) return from_scalars(mapped);
  std::string out(superscript ? "^" : "_");
  if (chars.size() == 1) return out + from_scalars(chars);
  return out + "(" + from_scalars(chars) + ")";
}

char32_t combining_mark(AccentKind kind) {
  switch (kind) {
    case AccentKind::Dot: return 0x0307;
    case AccentKind::DoubleDot: return 0x0308;
    case AccentKind::Hat: return 0x0302;
    case AccentKind::Bar: return 0x0304;
    case AccentKind::Arrow: return 0x20D7;
    case AccentKind::Tilde: return 0x0303;
  }
  return 0x0307;
}

}  // namespace

std::string render_math_as_text(const MathNode& node) {
  using K = MathNode::Kind;
  switch (node.kind) {
    case K::Symbol:
    case K::Text:
    case K::BigOp: return node.text;
    case K::Row: return render_row(node);
    case K::Boxed: return node.body ? render_math_as_text(*node.body) : std::string();
    case K::Fraction: {
      std::string n = node.num ? render_math_as_text(*node.num) : std::string();
      std::string d = node.den ? render_math_as_text(*node.den) : std::string();
      std::string out = is_simple(n) ? n : "(" + n + ")";
      out += '/';
      out += is_simple(d) ? d : "(" + d + ")";
      return out;
    }
    case K::Root: {
      std::string b = node.body ? render_math_as_text(*node.body) : std::string();
      return is_simple(b) ? "√" + b : "√(" + b + ")";
    }
    case K::Scripts: {
      std::string out = node.base ? render_math_as_text(*node.base) : std::string();
      if (node.sub) out += script_text(*node.sub, false);
      if (node.sup) out += script_text(*node.sup, true);
      return out;
    }
    case K::Delimited: return node.left + (node.body ? render_math_as_text(*node.body) : std::string()) + node.right;
    case K::Matrix: {
      std::string out;
      for (size_t i = 0; i < node.items.size(); ++i) {
        if (i) out += "; ";
        out += render_math_as_text(node.items[i]);
      }
      return out;
    }
    case K::Accent: {
      std::string body = node.body ? render_math_as_text(*node.body) : std::string();
      std::u32string out;
      char32_t mark = combining_mark(node.accent);
      for (char32_t c : to_scalars(body)) {
        out.push_back(c);
        out.push_back(mark);
      }
      return from_scalars(out);
    }
    case K::Space: return node.em > 0.1f ? " " : "";
  }
  return {};
}

}  // namespace velka
