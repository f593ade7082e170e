/*
 * Receives the drawing callbacks of a DirectWrite layout, drops what lies outside the clip and
 * forwards the rest to a GlyphSink. The clip's edges, transform and DPI scale are fixed at
 * construction, so one walk serves one drawing. Glyph runs are tested by height, then trimmed by
 * width, then sent as colour layers or plain glyphs. Underlines and strikethroughs share one path
 * with a height test. Skipped items still return S_OK, so the layout carries on with its next
 * item.
 */
#include "gfx/glyph_walk_win.h"

#include <algorithm>
#include <cmath>

namespace velka {

GlyphWalk::GlyphWalk(GlyphSink& sink, IDWriteFactory* factory, const Matrix& transform, float pixels_per_dip,
                     const RectF& clip)
    : sink_(sink),
      transform_(transform),
      pixels_per_dip_(pixels_per_dip),
      left_(clip.x),
      right_(clip.right()),
      top_(clip.y),
      bottom_(clip.bottom()) {
  // colour_ stays null without a factory or when it has no IDWriteFactory2; DrawGlyphRun then
  // sends runs as plain glyphs.
  if (factory) factory->QueryInterface(__uuidof(IDWriteFactory2), reinterpret_cast<void**>(colour_.GetAddressOf()));
}

HRESULT STDMETHODCALLTYPE GlyphWalk::QueryInterface(REFIID id, void** out) {
  // The reference count is constant, so handing out the pointer takes no reference: the walk must
  // outlive the Draw call that uses it.
  if (id == __uuidof(IUnknown) || id == __uuidof(IDWritePixelSnapping) || id == __uuidof(IDWriteTextRenderer)) {
    *out = this;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE GlyphWalk::IsPixelSnappingDisabled(void*, BOOL* disabled) {
  *disabled = FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GlyphWalk::GetCurrentTransform(void*, DWRITE_MATRIX* m) {
  const Matrix& t = transform_;
  *m = DWRITE_MATRIX{t.m11, t.m12, t.m21, t.m22, t.dx, t.dy};
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GlyphWalk::GetPixelsPerDip(void*, FLOAT* ppd) {
  *ppd = pixels_per_dip_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GlyphWalk::DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode,
                                                  const DWRITE_GLYPH_RUN* run,
                                                  const DWRITE_GLYPH_RUN_DESCRIPTION* description, IUnknown* effect) {
  // Where the font's glyphs can reach from their origins: its box of all
  // glyphs, a pixel more for antialiasing; three ems either side when the
  // font does not say.
  float up = 3 * run->fontEmSize, down = up, before = up, after = up;
  if (ComPtr<IDWriteFontFace1> face; run->fontFace && SUCCEEDED(run->fontFace->QueryInterface(
                                         __uuidof(IDWriteFontFace1), reinterpret_cast<void**>(face.GetAddressOf())))) {
    DWRITE_FONT_METRICS1 fm{};
    face->GetMetrics(&fm);
    if (fm.designUnitsPerEm > 0) {
      // Design units to layout units: at em size 12 and 2048 units per em, a box top of 1900
      // reaches 1900 * 12 / 2048 + 1, about 12.1, above the baseline.
      const float k = run->fontEmSize / fm.designUnitsPerEm;
      up = std::max(static_cast<float>(fm.glyphBoxTop), 0.0f) * k + 1;
      // Font coordinates grow upwards, so a bottom below the baseline is negative and is negated;
      // the floor of 0 keeps a reach from shrinking the box.
      down = std::max(-static_cast<float>(fm.glyphBoxBottom), 0.0f) * k + 1;
      before = std::max(-static_cast<float>(fm.glyphBoxLeft), 0.0f) * k + 1;
      after = std::max(static_cast<float>(fm.glyphBoxRight), 0.0f) * k + 1;
    }
  }
  float lift = 0;  // glyphs raised or lowered off the baseline
  if (run->glyphOffsets)
    for (UINT32 i = 0; i < run->glyphCount; ++i) lift = std::max(lift, std::fabs(run->glyphOffsets[i].ascenderOffset));
  // Layout y grows downwards. lift is an absolute value, so it widens the band on both sides.
  if (y + down + lift < top_ || y - up - lift > bottom_) return S_OK;
  // Of a run across the clip's side, the glyphs that reach into it, each
  // placed where the whole run places it.
  DWRITE_GLYPH_RUN part = *run;
  // The pen sum below holds just for upright left-to-right runs (even bidi level) with advances;
  // other runs go on whole.
  if (run->glyphAdvances && !run->isSideways && (run->bidiLevel & 1) == 0 && run->glyphCount > 0) {
    // first equal to glyphCount means no glyph has reached the clip yet.
    UINT32 first = run->glyphCount, last = 0;
    float at = x, first_at = x;
    for (UINT32 i = 0; i < run->glyphCount; ++i) {
      // The offset moves this glyph but not the pen, so first_at keeps the pen position;
      // DirectWrite applies the offset again when the part is drawn.
      const float gx = at + (run->glyphOffsets ? run->glyphOffsets[i].advanceOffset : 0);
      if (gx + after >= left_ && gx - before <= right_) {
        if (first == run->glyphCount) first = i, first_at = at;
        // With advances of 10 from x = 0, before 1, after 12 and a clip from 35 to 52, glyphs 3 to
        // 5 stay and x becomes 30.
        last = i;
      }
      at += run->glyphAdvances[i];
    }
    if (first == run->glyphCount) return S_OK;
    if (first > 0 || last + 1 < run->glyphCount) {
      part.glyphCount = last + 1 - first;
      // The arrays run parallel and must advance together; they still belong to the caller's run.
      part.glyphIndices += first;
      part.glyphAdvances += first;
      if (part.glyphOffsets) part.glyphOffsets += first;
      x = first_at;
      description = nullptr;  // it maps the whole run's text
    }
  }
  // Colour glyphs (emoji) as the device context draws them with colour
  // fonts enabled: each colour layer in its palette's colour.
  ComPtr<IDWriteColorGlyphRunEnumerator> layers;
  // A run without colour glyphs makes this call fail, which leads to the plain path below.
  if (colour_ &&
      SUCCEEDED(colour_->TranslateColorGlyphRun(x, y, &part, description, mode, nullptr, 0, layers.GetAddressOf()))) {
    sink_.colour_run(layers.Get(), mode, effect);
    return S_OK;
  }
  sink_.glyph_run(D2D1::Point2F(x, y), part, description, mode, effect);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GlyphWalk::DrawUnderline(void*, FLOAT x, FLOAT y, const DWRITE_UNDERLINE* u,
                                                   IUnknown* effect) {
  line(x, y + u->offset, u->width, u->thickness, effect);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GlyphWalk::DrawStrikethrough(void*, FLOAT x, FLOAT y, const DWRITE_STRIKETHROUGH* s,
                                                       IUnknown* effect) {
  line(x, y + s->offset, s->width, s->thickness, effect);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE GlyphWalk::DrawInlineObject(void* context, FLOAT x, FLOAT y, IDWriteInlineObject* object,
                                                      BOOL sideways, BOOL rtl, IUnknown* effect) {
  // An object's height is not known here, so one starting above the clip is still drawn. Passing
  // this lets its own text come back through the walk.
  if (y > bottom_ + 1 || !object) return S_OK;
  return object->Draw(context, this, x, y, sideways, rtl, effect);
}

void GlyphWalk::line(float x, float y, float w, float thickness, IUnknown* effect) {
  if (y + thickness < top_ || y > bottom_) return;
  sink_.line({x, y, w, thickness}, effect);
}

}  // namespace velka
