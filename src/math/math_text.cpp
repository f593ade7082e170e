#include "math/math_text.h"

#include <optional>

#include "base/utf.h"
#include "math/math_symbols.h"
#include "math/unicode_class.h"

// Every node appends its text to the one string of the formula, so a
// formula costs no string per node; the rules that look at what a node
// wrote (parentheses, scripts, accents) read it where it stands.

namespace velka {
namespace {

void append_text(std::string& out, const MathNode& node);

// Operator characters: a text holding none of them needs no parentheses
// when it stands in a fraction or under a root.
bool is_simple(std::string_view text) {
  return text.find_first_of(" +-/=") == std::string_view::npos && text.find("−") == std::string_view::npos &&
         text.find("×") == std::string_view::npos && text.find("·") == std::string_view::npos;
}

// The node's text, in parentheses unless it is simple.
void append_operand(std::string& out, const MathNode* node) {
  const size_t start = out.size();
  if (node) append_text(out, *node);
  if (is_simple(std::string_view(out).substr(start))) return;
  out.insert(start, 1, '(');
  out += ')';
}

void append_row(std::string& out, const MathNode& row) {
  const size_t start = out.size();
  RowSpacing spacing;
  for (size_t i = 0; i < row.items.size(); ++i) {
    const MathNode& item = row.items[i];
    const MathClass cls = spacing.next(item);
    if (item.kind == MathNode::Kind::Symbol) {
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
    append_text(out, item);
  }
  // One left-to-right pass: three spaces become two, as the rows nest.
  size_t kept = start;
  for (size_t i = start; i < out.size(); ++i) {
    if (out[i] == ' ' && i + 1 < out.size() && out[i + 1] == ' ') ++i;
    out[kept++] = out[i];
  }
  out.resize(kept);
  const std::string_view row_text = trim_white_space(std::string_view(out).substr(start));
  const size_t lead = static_cast<size_t>(row_text.data() - (out.data() + start)), length = row_text.size();
  out.erase(start, lead);
  out.resize(start + length);
}

void append_script(std::string& out, const MathNode& script, bool superscript) {
  const size_t start = out.size();
  append_text(out, script);
  const std::string chars = out.substr(start);
  out.resize(start);
  // The script's characters without white space, and as script characters
  // when every one has one.
  std::string kept, mapped;
  size_t count = 0;
  bool all = true;
  for (size_t i = 0; i < chars.size();) {
    const size_t at = i;
    const char32_t c = next_code_point(chars, i);
    if (is_white_space(c)) continue;
    kept.append(chars, at, i - at);
    ++count;
    if (!all) continue;
    const std::optional<char32_t> m = superscript ? to_superscript_char(c) : to_subscript_char(c);
    if (m)
      append_utf8(mapped, *m);
    else
      all = false;
  }
  if (count == 0) return;
  if (all) {
    out += mapped;
    return;
  }
  out += superscript ? '^' : '_';
  if (count == 1) {
    out += kept;
    return;
  }
  out += '(';
  out += kept;
  out += ')';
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

void append_text(std::string& out, const MathNode& node) {
  using K = MathNode::Kind;
  switch (node.kind) {
    case K::Symbol:
    case K::Text:
    case K::BigOp: out += node.text; return;
    case K::Row: return append_row(out, node);
    case K::Boxed:
      if (node.body) append_text(out, *node.body);
      return;
    case K::Fraction:
      append_operand(out, node.num.get());
      out += '/';
      append_operand(out, node.den.get());
      return;
    case K::Root:
      out += "√";
      append_operand(out, node.body.get());
      return;
    case K::Scripts:
      if (node.base) append_text(out, *node.base);
      if (node.sub) append_script(out, *node.sub, false);
      if (node.sup) append_script(out, *node.sup, true);
      return;
    case K::Delimited:
      out += node.left;
      if (node.body) append_text(out, *node.body);
      out += node.right;
      return;
    case K::Matrix:
      for (size_t i = 0; i < node.items.size(); ++i) {
        if (i) out += "; ";
        append_text(out, node.items[i]);
      }
      return;
    case K::Accent: {
      const size_t start = out.size();
      if (node.body) append_text(out, *node.body);
      const std::string body = out.substr(start);
      out.resize(start);
      const char32_t mark = combining_mark(node.accent);
      for (size_t i = 0; i < body.size();) {
        const size_t at = i;
        (void)next_code_point(body, i);
        out.append(body, at, i - at);
        append_utf8(out, mark);
      }
      return;
    }
    case K::Space:
      if (node.em > 0.1f) out += ' ';
      return;
  }
}

}  // namespace

std::string render_math_as_text(const MathNode& node) {
  std::string out;
  append_text(out, node);
  return out;
}

}  // namespace velka
