/*
 * Turns a packed style, an alignment and a wrap flag into the text-format cache's key.
 */
#include "gfx/text_style.h"

#include <cmath>

namespace velka {

uint32_t size_in_tenths(float size) {
  float tenths = size * 10.0f;
  if (!(tenths > 0.0f)) return 0;  // negative, zero or NaN
  // From 2^32 upward the cast below would be undefined.
  if (tenths >= 4294967296.0f) return UINT32_MAX;
  // 12.34 and 12.38 both give 123 and so share a key.
  return static_cast<uint32_t>(tenths);
}

TextFormatKey text_format_key(TextStyle style, TextAlign align, bool wrap) {
  TextFormatKey key;
  key.size_tenths = size_in_tenths(style.size());
  key.italic = style.italic() ? 1 : 0;
  key.align = static_cast<uint8_t>(align);
  key.weight_step = style.weight_step();
  key.family = static_cast<uint8_t>(style.family());
  key.wrap = wrap ? 1 : 0;
  return key;
}

}  // namespace velka
