#pragma once
// Text through DirectWrite: the program's font table with its fallback
// chains, the text-format cache of the Gfx and layouts behind TextLayout.

#include <string>
#include <vector>

#include "base/checked.h"
#include "gfx/gfx_win.h"
#include "gfx/text_layout.h"

namespace velka {

// The family name the table gives a family code at a size ("Segoe UI
// Variable Text" below 20, "Segoe UI Variable Display" from 20 for the
// interface font), before any fallback.
const wchar_t* font_table_name(FontFamily family, float size);

// The fixed fallback chain of a family: its own name first.
std::vector<std::wstring> font_fallback_chain(FontFamily family, float size);

// The first family of the chain the system collection has (found with
// FindFamilyName), else the collection's first family, so text is never
// laid out in a family that draws nothing. Resolved once per Gfx.
std::wstring resolve_font_family(Gfx& gfx, FontFamily family, float size);

// The fallback every format gets: the system's mappings, then the program's
// own for script digits, emoji and CJK (see own_fallbacks). Made once per Gfx.
IDWriteFontFallback* font_fallback(Gfx& gfx);

// The cached format for the style, alignment and wrap flag; made on a miss.
Checked<ComPtr<IDWriteTextFormat>, GfxError> text_format(Gfx& gfx, TextStyle style, TextAlign align, bool wrap);

class DwriteTextLayout final : public TextLayout {
 public:
  DwriteTextLayout(Gfx& gfx, ComPtr<IDWriteTextLayout> layout, TextStyle style, uint32_t length);

  std::optional<TextMetrics> metrics() const override;
  std::optional<TextOverhang> overhang() const override;
  std::vector<LineMetrics> line_metrics() const override;
  uint32_t text_length() const override { return length_; }
  std::vector<RectF> hit_test_range(TextRange range) const override;
  HitTestPoint hit_test_point(Point p) const override;
  std::optional<RectF> caret_rect(uint32_t position, bool trailing) const override;
  void set_max_width(float w) override;
  void set_max_height(float h) override;
  bool set_colour(TextRange range, const Rgba& colour) override;
  bool set_weight(TextRange range, int weight) override;
  bool set_italic(TextRange range, bool italic) override;
  bool set_family(TextRange range, FontFamily family) override;
  bool set_size(TextRange range, float size) override;
  bool set_underline(TextRange range, bool on) override;
  bool set_strikethrough(TextRange range, bool on) override;
  bool set_character_spacing(TextRange range, float leading, float trailing, float minimum_advance) override;
  bool set_blank(TextRange range, float width) override;
  bool set_uniform_line_spacing(float spacing, float baseline) override;

  IDWriteTextLayout* get() const { return layout_.Get(); }
  struct ColourRange {
    TextRange range;
    Rgba colour;
  };
  const std::vector<ColourRange>& colour_ranges() const { return colours_; }

 private:
  // Hit testing from line and cluster metrics, for engines that lack it
  // (Wine's DirectWrite answers E_NOTIMPL). Left-to-right text.
  struct Cluster {
    uint32_t pos = 0, length = 0;
    float x = 0, width = 0;
    bool newline = false;
  };
  struct Line {
    float y = 0, height = 0;
    std::vector<Cluster> clusters;
  };
  std::vector<Line> measured_lines() const;

  Gfx& gfx_;
  ComPtr<IDWriteTextLayout> layout_;
  TextStyle style_;
  uint32_t length_ = 0;
  std::vector<ColourRange> colours_;
};

class DwriteTypesetter : public Typesetter {
 public:
  explicit DwriteTypesetter(Gfx& gfx) : gfx_(gfx) {}
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override;
  // The same, as the DirectWrite object itself.
  Checked<ComPtr<IDWriteTextLayout>, GfxError> make_dwrite_layout(std::string_view text, TextStyle style,
                                                                        TextAlign align, float width, float height,
                                                                        bool wrap);

 private:
  Gfx& gfx_;
};

}  // namespace velka
