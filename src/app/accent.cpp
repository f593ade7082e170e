/*
 * Finds a cover's dominant colours by sorting sampled pixels into 24 hue bins, picking the bins
 * that stand above their neighbours and turning them into an accent and a palette. When the cover
 * gives nothing, the hue comes from a hash of the track instead. Applying an artwork event stores
 * the result in the App, while beat levels go straight on to the scene.
 */
#include "app/accent.h"

#include <algorithm>
#include <cmath>

#include "base/fnv.h"
#include "scene/beat_bars.h"
#include "gfx/shapes.h"

namespace velka {

namespace {

struct Hsv {
  float h = 0, s = 0, v = 0;  // h in degrees
};

Hsv to_hsv(float r, float g, float b) {
  float v = std::max({r, g, b});
  float c = v - std::min({r, g, b});
  Hsv out{0, v > 0 ? c / v : 0, v};
  if (c > 0) {
    if (v == r)
      out.h = 60.0f * std::fmod((g - b) / c, 6.0f);
    else if (v == g)
      out.h = 60.0f * ((b - r) / c + 2.0f);
    else
      out.h = 60.0f * ((r - g) / c + 4.0f);
    // A red with more blue than green comes out negative: (1, 0, 0.5) gives -30 degrees, which
    // becomes 330.
    if (out.h < 0) out.h += 360.0f;
  }
  return out;
}

Rgba from_hsv(float h, float s, float v) {
  float c = s * v;
  float x = c * (1.0f - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1.0f));
  float m = v - c;
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(h / 60.0f) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return {r + m, g + m, b + m, 1.0f};
}

}  // namespace

std::optional<AccentColours> cover_accent(const CoverImage& image) {
  const auto& px = image.pixels;
  if (image.width == 0 || image.height == 0 || px.size() < 4) return std::nullopt;
  AccentHistogram bins{};
  // Every fifth pixel is plenty for a dominant hue.
  for (size_t at = 0; at + 4 <= px.size(); at += 20) {
    float a = static_cast<float>(px[at + 3]) / 255.0f;
    if (a < 0.5f) continue;
    // Premultiplied BGRA; a channel above alpha is clipped.
    float r = std::min(static_cast<float>(px[at + 2]) / 255.0f / a, 1.0f);
    float g = std::min(static_cast<float>(px[at + 1]) / 255.0f / a, 1.0f);
    float b = std::min(static_cast<float>(px[at + 0]) / 255.0f / a, 1.0f);
    Hsv hsv = to_hsv(r, g, b);
    if (hsv.v < 0.2f || hsv.s < 0.25f) continue;
    // Each bin spans 15 degrees, so hue 330 falls in bin 22. The cap keeps a hue rounded up to 360
    // inside the array.
    size_t bin = std::min<size_t>(static_cast<size_t>(std::floor(hsv.h / 360.0f * 24.0f)), 23);
    // Vivid, bright pixels count most. The channel sums carry the same weight, so dividing them by
    // w gives a bin's mean colour.
    float w = hsv.s * hsv.s * hsv.v;
    bins[bin].w += w;
    bins[bin].r += w * r;
    bins[bin].g += w * g;
    bins[bin].b += w * b;
  }
  float total = 0;
  for (const auto& bin : bins) total += bin.w;
  // Skipped pixels count here too, so a small coloured patch on a grey cover may not pass: 40000
  // bytes make 2000 samples, which need a total weight of 20.
  float samples = std::max(1.0f, std::floor(static_cast<float>(px.size()) / 20.0f));
  if (total / samples < 0.01f) return std::nullopt;

  auto smoothed = [&](size_t i) { return bins[i].w + 0.5f * (bins[(i + 23) % 24].w + bins[(i + 1) % 24].w); };
  std::vector<uint8_t> peaks;
  // The uneven comparison gives two equal neighbours one peak, not two or none, and the weight
  // check keeps out an empty bin raised only by its neighbours.
  for (size_t i = 0; i < 24; ++i)
    if (bins[i].w > 0 && smoothed(i) >= smoothed((i + 23) % 24) && smoothed(i) > smoothed((i + 1) % 24))
      peaks.push_back(static_cast<uint8_t>(i));
  if (peaks.empty()) return std::nullopt;
  std::ranges::stable_sort(peaks, std::greater<>{}, smoothed);

  AccentCursor cursor{peaks, 0, static_cast<int>(peaks.size())};
  AccentColours out;
  bool first = true;
  while (auto colour = next_accent_colour(bins, cursor, smoothed(peaks.front()))) {
    if (first)
      out.accent = *colour;
    else
      out.palette.push_back(*colour);
    first = false;
  }
  if (first) return std::nullopt;
  return out;
}

Rgba track_fallback_accent(const MediaInfo& media) {
  float hue = media.has_session ? static_cast<float>(fnv1a32(media_track_key(media)) % 360) : 61.0f;
  return from_hsv(hue, 0.55f, 0.92f);
}

void apply_artwork(App& app, std::optional<CoverImage> image) {
  ++app.artwork_serial;
  std::optional<AccentColours> colours;
  if (image) colours = cover_accent(*image);
  if (colours) {
    app.accent = colours->accent;
    app.accent_palette = std::move(colours->palette);
  } else {
    app.accent = track_fallback_accent(app.media);
    app.accent_palette.clear();
  }
  // Moved last, because the colours are read from the image first.
  app.artwork = std::move(image);
}

void apply_beat_levels(App& app, const BandLevels& levels) {
  if (app.scene) comp_apply_beat_levels(*app.scene, levels.bands);
}

}  // namespace velka
