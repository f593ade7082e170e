#pragma once
// The program's compact text style and the key of the text-format cache.
// Painters write a style as one 64-bit constant; equal styles give equal keys.

#include <bit>
#include <compare>
#include <cstdint>

namespace velka {

// Font family codes: every text call names its family by this table (the
// Windows backend turns a code into a family name the system really has).
enum class FontFamily : uint8_t {
  SegoeUi = 0,
  CascadiaMono = 1,
  FluentIcons = 2,
  CambriaMath = 3,
  Georgia = 4,
  InkFree = 5,
  Bahnschrift = 6,
};
inline constexpr int kFontFamilyCount = 7;

enum class TextAlign : uint8_t { Leading = 0, Centre = 1, Trailing = 2 };

// Bits 0..31 the size as a 32-bit float, 32..39 the family code, 40..47 the
// weight step (weight 400 + 100 x step), bit 48 italic; the rest zero.
struct TextStyle {
  uint64_t bits = 0;

  constexpr float size() const { return std::bit_cast<float>(static_cast<uint32_t>(bits & 0xffffffffu)); }
  constexpr FontFamily family() const { return static_cast<FontFamily>((bits >> 32) & 0xffu); }
  constexpr uint8_t weight_step() const { return static_cast<uint8_t>((bits >> 40) & 0xffu); }
  constexpr bool italic() const { return ((bits >> 48) & 1u) != 0; }
  constexpr int weight() const { return 400 + 100 * weight_step(); }

  // The same style at another size (card painters scale their sizes).
  constexpr TextStyle with_size(float s) const {
    return TextStyle{(bits & ~uint64_t{0xffffffffu}) | std::bit_cast<uint32_t>(s)};
  }

  friend constexpr bool operator==(TextStyle, TextStyle) = default;
};

constexpr TextStyle text_style(float size, FontFamily family = FontFamily::SegoeUi, uint8_t weight_step = 0,
                               bool italic = false) {
  return TextStyle{uint64_t{std::bit_cast<uint32_t>(size)} | (uint64_t{static_cast<uint8_t>(family)} << 32) |
                   (uint64_t{weight_step} << 40) | (uint64_t{italic ? 1u : 0u} << 48)};
}

// The cache key, compared field by field.
struct TextFormatKey {
  uint32_t size_tenths = 0;
  uint8_t italic = 0;
  uint8_t align = 0;
  uint8_t weight_step = 0;
  uint8_t family = 0;
  uint8_t wrap = 0;

  friend constexpr auto operator<=>(const TextFormatKey&, const TextFormatKey&) = default;
};

// size x 10 in single precision, truncated toward zero: 0 for negative or NaN
// sizes, the largest value for sizes beyond the 32-bit range.
uint32_t size_in_tenths(float size);

TextFormatKey text_format_key(TextStyle style, TextAlign align, bool wrap);

}  // namespace velka
