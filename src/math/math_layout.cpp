/*
 * Lays out a MathNode tree from the leaves up: each method of Layout gets the boxes of its
 * children, works out its own extents and moves the children's items into its box at an offset.
 * layout_math enters through node, which picks the method by kind. The size s is handed down and
 * shrinks for scripts and for fractions outside display size. As y grows downward, a shift up is
 * negative, while ascent and descent are distances from the baseline. The constants are fractions
 * of s, so a formula scales as a whole, apart from the lower limits on script size and line
 * thickness.
 */
#include "math/math_layout.h"

#include <algorithm>

#include "math/unicode_class.h"

namespace velka {
namespace {

using Kind = MathNode::Kind;

// Shifts positions and leaves sizes such as w, h, r and thickness alone. A radical's right is an x
// coordinate and its top, bottom and mid are y coordinates, so they move too. The last branch is
// for MathDisc; a new item type without cx and cy needs a branch of its own.
void move_item(MathItem& item, float dx, float dy) {
  std::visit(
      [&](auto& it) {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, MathGlyph>) {
          it.x += dx;
          it.y += dy;
        } else if constexpr (std::is_same_v<T, MathLine>) {
          it.x0 += dx;
          it.x1 += dx;
          it.y0 += dy;
          it.y1 += dy;
        } else if constexpr (std::is_same_v<T, MathRadical>) {
          it.x += dx;
          it.right += dx;
          it.top += dy;
          it.bottom += dy;
          it.mid += dy;
        } else if constexpr (std::is_same_v<T, MathFrame>) {
          it.x += dx;
          it.y += dy;
        } else {
          it.cx += dx;
          it.cy += dy;
        }
      },
      item);
}

// Moves the child's items into the parent's list.
void append_moved(MathBox& into, MathBox&& child, float dx, float dy) {
  // Just the items change hands: the caller sets the parent's width, ascent and descent itself.
  child.move(dx, dy);
  if (into.items.empty()) {
    into.items = std::move(child.items);
  } else {
    into.items.insert(into.items.end(), std::make_move_iterator(child.items.begin()),
                      std::make_move_iterator(child.items.end()));
  }
}

bool has_big_operator_char(std::string_view text) {
  for (char32_t c : to_scalars(text)) {
    switch (c) {
      case U'∑':
      case U'∏':
      case U'∐':
      case U'⋃':
      case U'⋂':
      case U'∫':
      case U'∬':
      case U'∭':
      case U'∮': return true;
      default: break;
    }
  }
  return false;
}

// Counts code points, not bytes: "∑" takes three bytes in UTF-8 but counts as 1.
size_t char_count(std::string_view text) { return to_scalars(text).size(); }

// A box and the space to leave before it, which can be negative.
struct Part {
  MathBox box;
  float gap;
};

// Sets the boxes side by side on one baseline: widths 10 and 8 with gaps 0 and 2 put the second at
// x = 12 and give a width of 20. The overhangs at the two outer ends are passed on, so that a row
// inside a row is spaced like its outer letters. The parts lose their items.
MathBox join(std::vector<Part>& parts) {
  MathBox out;
  if (!parts.empty()) {
    out.italic_before = parts.front().box.italic_before;
    out.italic_after = parts.back().box.italic_after;
  }
  float x = 0;
  for (Part& p : parts) {
    x += p.gap;
    float w = p.box.width;
    out.ascent = std::max(out.ascent, p.box.ascent);
    out.descent = std::max(out.descent, p.box.descent);
    append_moved(out, std::move(p.box), x, 0);
    x += w;
  }
  out.width = x;
  return out;
}

class Layout {
 public:
  explicit Layout(const MathLayoutContext& ctx) : ctx_(ctx) {}

  MathBox node(const MathNode& n, float s) {
    switch (n.kind) {
      case Kind::Row: return row(n, s);
      case Kind::Symbol: return glyph(n.text, s, symbol_is_italic(n.text), false);
      // Digits and points, as in 3.14, take the upright math font; other text takes the interface
      // font.
      case Kind::Text: return glyph(n.text, s, false, !is_number_text(n.text));
      case Kind::BigOp: {
        // A single character such as ∑ grows to 1.5 times in display size, while a longer name
        // keeps its size and takes the interface font.
        bool one = char_count(n.text) == 1;
        return glyph(n.text, one && display(s) ? 1.5f * s : s, false, !one);
      }
      case Kind::Space: {
        MathBox b;
        b.width = n.em * s;
        return b;
      }
      case Kind::Boxed: return boxed(n, s);
      case Kind::Root: return root(n, s);
      case Kind::Fraction: return fraction(n, s);
      case Kind::Scripts: return scripts(n, s);
      case Kind::Delimited: return delimited(n, s);
      case Kind::Matrix: return matrix(n, s);
      case Kind::Accent: return accent(n, s);
    }
    return {};
  }

 private:
  // A child that is not there gives an empty box of zero size, so callers need no test of their
  // own.
  MathBox child(const std::unique_ptr<MathNode>& n, float s) { return n ? node(*n, s) : MathBox{}; }

  // The floor keeps nested scripts readable: with a base size of 20 a script gets 14, and a script
  // inside it 10 instead of 9.8.
  float script_size(float s) const { return std::max(0.7f * s, 0.5f * ctx_.base_size); }
  // True at the formula's full size and false at script size, which is 0.7 of it. The margin of
  // 0.05 absorbs rounding.
  bool display(float s) const { return s >= 0.95f * ctx_.base_size; }
  // Never thinner than 1: size 16 gives 1 instead of 0.8, size 40 gives 2.
  static float rule(float s) { return std::max(0.05f * s, 1.0f); }

  static bool symbol_is_italic(std::string_view text) {
    std::u32string chars = to_scalars(text);
    if (chars.size() != 1) return false;
    // Single letters slant, α as well as x, but the capitals from U+0393 to U+03A9, such as Σ,
    // stay upright. Names of several letters were turned away above.
    char32_t c = chars[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return c >= 0xAA && is_alphabetic(c) && !(c >= 0x393 && c <= 0x3A9);
  }

  static bool is_number_text(std::string_view text) {
    for (char c : text)
      if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
  }

  MathBox glyph(const std::string& text, float z, bool italic, bool ui) {
    italic = italic && !ui;
    TextStyle style = ui ? text_style(z) : text_style(z, FontFamily::CambriaMath, 0, italic);
    MathBox b;
    if (italic) {
      // A slanted letter's ink leans out of its advance (its top to the
      // right, a tail to the left): the box takes it in, so the next gap
      // starts where the ink ends.
      TextInk ink = ctx_.typesetter.measure_text_ink(text, style);
      // Drawing starts ink.before further right, so that a tail leaning left begins at the box's
      // edge.
      b.items.push_back(MathGlyph{text, ink.before, 0, z, true, false});
      b.width = ink.before + ink.width + ink.after;
      b.italic_before = ink.before;
      b.italic_after = ink.after;
    } else {
      b.items.push_back(MathGlyph{text, 0, 0, z, false, ui});
      b.width = ctx_.typesetter.measure_text(text, style);
    }
    // Heights are estimated from the size: at 20 a letter gets 14.4 above and 4.4 below the
    // baseline, ∑ gets 19 and 7.
    bool big = has_big_operator_char(text);
    b.ascent = (big ? 0.95f : 0.72f) * z;
    b.descent = (big ? 0.35f : 0.22f) * z;
    return b;
  }

  MathBox row(const MathNode& n, float s) {
    std::vector<Part> parts;
    parts.reserve(n.items.size());
    // One class per item, at the same index; an operator without an operand before it is already
    // Ordinary here and so gets no operator gap.
    const std::vector<MathClass> classes = row_spacing_classes(n);
    for (size_t i = 0; i < n.items.size(); ++i) {
      float gap = 0;
      MathBox b = node(n.items[i], s);
      if (i > 0) {
        MathClass p = classes[i - 1];
        MathClass c = classes[i];
        // The first match decides: after punctuation the gap stays small even before a relation,
        // and a relation outranks an operator. At a display size of 20 the gaps are 3.4, 5.6 and
        // 4.4.
        if (p == MathClass::Punctuation)
          gap = 0.17f * s;
        else if (p == MathClass::Relation || c == MathClass::Relation)
          gap = 0.28f * s;
        else if (p == MathClass::BinaryOperator || c == MathClass::BinaryOperator)
          gap = (display(s) ? 0.22f : 0.12f) * s;
        // Two italic letters side by side lean alike: their advances
        // already keep them apart.
        const MathBox& before = parts.back().box;
        // Both widths include the overhang, so it is taken off here: overhangs of 2 and 1 turn a
        // gap of 0 into -3. parts.back() is still the previous item, as this one is pushed below.
        if (before.italic_after && b.italic_before) gap -= *before.italic_after + *b.italic_before;
      }
      parts.push_back({std::move(b), gap});
    }
    return join(parts);
  }

  MathBox boxed(const MathNode& n, float s) {
    MathBox body = child(n.body, s);
    float p = 0.3f * s;
    float t = rule(s);
    MathBox b;
    // At s = 20 the padding is 6: a body 30 wide, 14 up and 4 down gets a frame 42 wide and 30
    // high whose top is at y = -20.
    b.items.push_back(
        MathFrame{0, -(body.ascent + p), body.width + 2 * p, body.ascent + body.descent + 2 * p, 0.25f * s, t});
    b.width = body.width + 0.6f * s;
    b.ascent = body.ascent + p + t;
    b.descent = body.descent + p + t;
    append_moved(b, std::move(body), p, 0);
    return b;
  }

  MathBox root(const MathNode& n, float s) {
    MathBox body = child(n.body, s);
    float t = rule(s);
    MathBox b;
    b.items.push_back(
        MathRadical{0, -(body.ascent + 0.14f * s), body.descent + 0.02f * s, -0.3f * s, body.width + 0.74f * s, t});
    // The sign takes 0.62 s before the body, and the overbar runs 0.12 s past it: at s = 20 a body
    // 30 wide gives 12.4 + 30 + 2.4 = 44.8.
    b.width = body.width + 0.74f * s;
    b.ascent = body.ascent + 0.14f * s + t;
    b.descent = body.descent + 0.02f * s + t;
    append_moved(b, std::move(body), 0.62f * s, 0);
    return b;
  }

  MathBox fraction(const MathNode& n, float s) {
    // In display size both parts keep s, so a fraction nested in one keeps it as well; elsewhere
    // they shrink like scripts.
    float f = display(s) ? s : script_size(s);
    MathBox num = child(n.num, f);
    MathBox den = child(n.den, f);
    float t = rule(s);
    float w = std::max(num.width, den.width) + 0.24f * s;
    // The bar lies 0.26 s above the baseline; matrix centres its rows on the same height.
    float axis = -0.26f * s;
    MathBox b;
    b.items.push_back(MathLine{0.06f * s, axis, w - 0.06f * s, axis, t});
    b.width = w;
    // Follows from the offsets below: 0.42 s is the bar's height of 0.26 s plus a gap of 0.16 s,
    // and the 0.1 s taken off the descent is the difference of the two. A change to either
    // constant must be carried over here.
    b.ascent = num.ascent + num.descent + 0.42f * s;
    b.descent = den.ascent + den.descent - 0.1f * s;
    float num_dx = (w - num.width) / 2, num_dy = axis - 0.16f * s - num.descent;
    float den_dx = (w - den.width) / 2, den_dy = axis + 0.16f * s + den.ascent;
    append_moved(b, std::move(num), num_dx, num_dy);
    append_moved(b, std::move(den), den_dx, den_dy);
    return b;
  }

  MathBox scripts(const MathNode& n, float s) {
    float ss = script_size(s);
    const MathNode* base = n.base.get();
    // Limits go above and below the operator, centred, in display size; otherwise the scripts
    // stand beside it, as for any base.
    if (base && base->kind == Kind::BigOp && base->limits && display(s)) {
      bool one = char_count(base->text) == 1;
      // The same choice of size and font as for BigOp in node; the two must stay in step.
      MathBox op = glyph(base->text, one ? 1.5f * s : s, false, !one);
      std::optional<MathBox> sup, sub;
      if (n.sup) sup = node(*n.sup, ss);
      if (n.sub) sub = node(*n.sub, ss);
      float w = std::max({op.width, sup ? sup->width : 0.0f, sub ? sub->width : 0.0f});
      MathBox b;
      b.width = w;
      b.ascent = sup ? op.ascent + 0.1f * s + sup->descent + sup->ascent : op.ascent;
      b.descent = sub ? op.descent + 0.1f * s + sub->ascent + sub->descent : op.descent;
      float op_ascent = op.ascent, op_descent = op.descent, op_width = op.width;
      append_moved(b, std::move(op), (w - op_width) / 2, 0);
      if (sup) {
        // The sup's own descent is part of the shift, so its lower edge ends 0.1 s above the
        // operator.
        float dx = (w - sup->width) / 2, dy = -(0.1f * s + op_ascent + sup->descent);
        append_moved(b, std::move(*sup), dx, dy);
      }
      if (sub) {
        float dx = (w - sub->width) / 2, dy = 0.1f * s + op_descent + sub->ascent;
        append_moved(b, std::move(*sub), dx, dy);
      }
      return b;
    }

    MathBox b = child(n.base, s);
    float base_width = b.width;
    // A subscript tucks under a slanted base, at its advance; a superscript
    // clears its ink.
    float sub_x = base_width - b.italic_after.value_or(0);
    // The right end now belongs to the scripts and the padding, so a row must not take the base's
    // overhang off its gap. italic_before stays, as the base still begins the box.
    b.italic_after.reset();
    float width = base_width;
    float ascent = b.ascent, descent = b.descent;
    if (n.sup) {
      MathBox sup = node(*n.sup, ss);
      // A tall base lifts the superscript further: at s = 20 with ss = 14, an ascent of 14.4 gives
      // 10.2 rather than the minimum of 8.4.
      float u = std::max(0.42f * s, b.ascent - 0.3f * ss);
      width = std::max(width, base_width + 0.04f * s + sup.width);
      ascent = std::max(ascent, u + sup.ascent);
      append_moved(b, std::move(sup), base_width + 0.04f * s, -u);
    }
    if (n.sub) {
      MathBox sub = node(*n.sub, ss);
      float d = std::max(0.2f * s, b.descent + 0.1f * ss);
      // Both scripts start near the base's right end, one above the other, so the wider one sets
      // the width.
      width = std::max(width, sub_x + sub.width);
      descent = std::max(descent, d + sub.descent);
      append_moved(b, std::move(sub), sub_x, d);
    }
    b.width = width + 0.04f * s;
    b.ascent = ascent;
    b.descent = descent;
    return b;
  }

  // Draws the sign at size d, shifted by y, but reports the body's extents with a small margin
  // instead of the fractions that glyph assumes.
  MathBox delimiter(std::string_view text, float d, float y, const MathBox& body, float s) {
    MathBox g = glyph(std::string(text), d, false, false);
    g.move(0, y);
    g.ascent = body.ascent + 0.05f * s;
    g.descent = body.descent + 0.05f * s;
    return g;
  }

  MathBox delimited(const MathNode& n, float s) {
    MathBox body = child(n.body, s);
    float h = body.ascent + body.descent;
    // A glyph is taken to span 0.94 of its size, so h / 0.95 makes the sign about as tall as the
    // body, and never smaller than the text.
    float d = std::max(s, h / 0.95f);
    float m = (body.descent - body.ascent) / 2;
    // The glyph's middle lies 0.25 d above its baseline, as (0.72 - 0.22) / 2, and is moved to the
    // body's middle m. An ascent of 25 and a descent of 13 at s = 20 give d = 40, m = -6 and y =
    // 4.
    float y = m + 0.25f * d;
    std::vector<Part> parts;
    if (!n.left.empty()) parts.push_back({delimiter(n.left, d, y, body, s), 0});
    std::optional<MathBox> right;
    // Made before the body is moved into parts, because it takes its extents from it.
    if (!n.right.empty()) right = delimiter(n.right, d, y, body, s);
    parts.push_back({std::move(body), 0.06f * s});
    if (right) parts.push_back({std::move(*right), 0.06f * s});
    return join(parts);
  }

  MathBox matrix(const MathNode& n, float s) {
    std::vector<MathBox> rows;
    rows.reserve(n.items.size());
    float m = 0, total = 0;
    for (const MathNode& r : n.items) {
      rows.push_back(node(r, s));
      m = std::max(m, rows.back().width);
      total += rows.back().ascent + rows.back().descent;
    }
    // Gaps lie between rows only. Without the test, size() - 1 would wrap around to a huge number
    // for a matrix with no rows.
    if (rows.size() > 1) total += 0.3f * s * static_cast<float>(rows.size() - 1);
    MathBox b;
    // Centres the stack 0.26 s above the baseline: a total of 60 at s = 20 runs from -35.2 to
    // 24.8, which are the ascent and descent set below.
    float top = -0.26f * s - total / 2;
    for (MathBox& r : rows) {
      float baseline = top + r.ascent;
      float step = r.ascent + r.descent + 0.3f * s;
      float dx = (m - r.width) / 2;
      append_moved(b, std::move(r), dx, baseline);
      top += step;
    }
    b.width = m;
    b.ascent = total / 2 + 0.26f * s;
    b.descent = total / 2 - 0.26f * s;
    return b;
  }

  MathBox accent(const MathNode& n, float s) {
    MathBox b = child(n.body, s);
    float w = b.width, a = b.ascent;
    float t = rule(s);
    // The mark's height above the baseline: 0.12 s over the body, with low bodies counted as 0.62
    // s high.
    float h = std::max(a, 0.62f * s) + 0.12f * s;
    // Over a narrow body the mark moves a little to the right.
    float cx = w / 2 + (w < 0.8f * s ? 0.06f * s : 0.0f);
    // Half the mark's width follows the body within limits: at s = 20, widths of 4, 10 and 40 give
    // 3.6, 5 and 5.6.
    float k = std::max(0.18f * s, std::min(0.28f * s, w / 2));
    auto line = [&](float x0, float y0, float x1, float y1) { b.items.push_back(MathLine{x0, y0, x1, y1, t}); };
    switch (n.accent) {
      case AccentKind::Dot: b.items.push_back(MathDisc{cx, -h, 0.055f * s}); break;
      case AccentKind::DoubleDot:
        b.items.push_back(MathDisc{cx - 0.13f * s, -h, 0.055f * s});
        b.items.push_back(MathDisc{cx + 0.13f * s, -h, 0.055f * s});
        break;
      case AccentKind::Hat:
        line(cx - k, -h + 0.08f * s, cx, -h - 0.06f * s);
        line(cx, -h - 0.06f * s, cx + k, -h + 0.08f * s);
        break;
      case AccentKind::Bar: line(0.04f * s, -h, w - 0.02f * s, -h); break;
      case AccentKind::Arrow:
        line(cx - k, -h, cx + k, -h);
        line(cx + k - 0.1f * s, -h - 0.07f * s, cx + k, -h);
        line(cx + k - 0.1f * s, -h + 0.07f * s, cx + k, -h);
        break;
      case AccentKind::Tilde:
        line(cx - k, -h + 0.03f * s, cx - k / 2, -h - 0.05f * s);
        line(cx - k / 2, -h - 0.05f * s, cx + k / 2, -h + 0.05f * s);
        line(cx + k / 2, -h + 0.05f * s, cx + k, -h - 0.03f * s);
        break;
    }
    // Takes in the arrow's head, which reaches furthest, 0.07 s above -h. The width stays the
    // body's.
    b.ascent = h + 0.1f * s;
    return b;
  }

  const MathLayoutContext& ctx_;
};

}  // namespace

void MathBox::move(float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  for (MathItem& item : items) move_item(item, dx, dy);
}

MathBox layout_math(const MathLayoutContext& ctx, const MathNode& node, float size) {
  return Layout(ctx).node(node, size);
}

}  // namespace velka
