/*
 * Lets tests see italic text whose ink goes past its advances while all other measures stay fixed.
 * SlantedTypesetter has FixedTypesetter build the layout and, when the style is italic, wraps it
 * in a SlantedLayout with the lean looked up from the text. The wrapper hands each call on to the
 * inner layout and changes only the overhang, so line boxes, hit tests and caret places are the
 * same for slanted and upright text.
 */
#pragma once
// The fixed metrics with the ink of slanted letters reaching out of their
// advances, as a real italic's does, for layout tests that place text by its
// ink without a real font.

#include <string_view>

#include "gfx/fixed_text.h"

namespace velka {

// How far a slanted letter's ink reaches before and after its advance, in
// fractions of the size.
struct Lean {
  float before = 0, after = 0;
};

// Compares the whole text, not its letters: "f" has its own lean, but "ff" or an empty text takes
// the default of 0 before and 0.08 after.
inline Lean lean_of(std::string_view text) {
  if (text == "b") return {0, 0.09f};
  if (text == "c") return {0, 0.1f};
  if (text == "f") return {0.05f, 0.3f};
  if (text == "g") return {0.04f, 0.12f};
  if (text == "x") return {0, 0.15f};
  if (text == "y") return {0.06f, 0.14f};
  return {0, 0.08f};
}

class SlantedLayout final : public TextLayout {
 public:
  SlantedLayout(TextLayoutPtr inner, Lean lean, float size) : inner_(std::move(inner)), lean_(lean), size_(size) {}
  std::optional<TextMetrics> metrics() const override { return inner_->metrics(); }
  std::optional<TextOverhang> overhang() const override {
    auto o = inner_->overhang();
    // At size 20 an italic "f" gains 0.05 * 20 = 1 on the left and 0.3 * 20 = 6 on the right,
    // added to the inner overhang. When the inner layout has none, none is returned.
    if (o) o->left += lean_.before * size_, o->right += lean_.after * size_;
    return o;
  }
  std::vector<LineMetrics> line_metrics() const override { return inner_->line_metrics(); }
  uint32_t text_length() const override { return inner_->text_length(); }
  std::vector<RectF> hit_test_range(TextRange r) const override { return inner_->hit_test_range(r); }
  HitTestPoint hit_test_point(Point p) const override { return inner_->hit_test_point(p); }
  std::optional<RectF> caret_rect(uint32_t p, bool t) const override { return inner_->caret_rect(p, t); }
  void set_max_width(float w) override { inner_->set_max_width(w); }
  void set_max_height(float h) override { inner_->set_max_height(h); }
  bool set_colour(TextRange r, const Rgba& c) override { return inner_->set_colour(r, c); }
  bool set_weight(TextRange r, int w) override { return inner_->set_weight(r, w); }
  bool set_italic(TextRange r, bool on) override { return inner_->set_italic(r, on); }
  bool set_family(TextRange r, FontFamily f) override { return inner_->set_family(r, f); }
  bool set_size(TextRange r, float z) override { return inner_->set_size(r, z); }
  bool set_underline(TextRange r, bool on) override { return inner_->set_underline(r, on); }
  bool set_strikethrough(TextRange r, bool on) override { return inner_->set_strikethrough(r, on); }
  bool set_character_spacing(TextRange r, float l, float t, float m) override {
    return inner_->set_character_spacing(r, l, t, m);
  }
  bool set_blank(TextRange r, float w) override { return inner_->set_blank(r, w); }

 private:
  TextLayoutPtr inner_;
  Lean lean_;
  float size_;
};

class SlantedTypesetter final : public Typesetter {
 public:
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                     float width, float height, bool wrap) override {
    auto made = fixed_.make_text_layout(text, style, align, width, height, wrap);
    // A failure goes back with its error, and upright text keeps the plain layout. This must come
    // before the move below, which needs a layout in made.
    if (!made || !style.italic()) return made;
    return std::make_unique<SlantedLayout>(std::move(*made), lean_of(text), style.size());
  }

 private:
  FixedTypesetter fixed_;
};

}  // namespace velka
