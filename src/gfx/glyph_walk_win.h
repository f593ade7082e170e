#pragma once
// One walk over a DirectWrite layout's glyph runs, shared by the device's
// text drawing and the drawing from DirectWrite's own glyph coverage: the
// runs (and glyphs of a run) that lie wholly outside the clip are left out,
// so a long text scrolled through a small clip, or redrawn only where a few
// words were added, costs the glyphs in view, not all of them.

#include <dwrite_2.h>

#include "gfx/geometry.h"
#include "gfx/gfx_win.h"

namespace velka {

// What the walk hands on, in the layout's drawing order.
class GlyphSink {
 public:
  virtual ~GlyphSink() = default;
  // A run of plain glyphs (a part of one when the rest lies outside).
  virtual void glyph_run(D2D1_POINT_2F baseline, const DWRITE_GLYPH_RUN& run,
                         const DWRITE_GLYPH_RUN_DESCRIPTION* description, DWRITE_MEASURING_MODE mode,
                         IUnknown* effect) = 0;
  // A run of colour glyphs (emoji), as the colour layers DirectWrite made of it.
  virtual void colour_run(IDWriteColorGlyphRunEnumerator* layers, DWRITE_MEASURING_MODE mode, IUnknown* effect) = 0;
  // An underline or a strikethrough, a rectangle in the layout's units.
  virtual void line(const RectF& r, IUnknown* effect) = 0;
};

class GlyphWalk final : public IDWriteTextRenderer {
 public:
  // `transform` and `pixels_per_dip` are the drawing's (snapping follows
  // them); `clip` is in the layout's units from its origin.
  GlyphWalk(GlyphSink& sink, IDWriteFactory* factory, const Matrix& transform, float pixels_per_dip, const RectF& clip);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override;
  // Lives on the stack for one Draw call.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override;
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override;
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* ppd) override;
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode,
                                         const DWRITE_GLYPH_RUN* run, const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                         IUnknown* effect) override;
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT x, FLOAT y, const DWRITE_UNDERLINE* u, IUnknown* effect) override;
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT x, FLOAT y, const DWRITE_STRIKETHROUGH* s,
                                              IUnknown* effect) override;
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void* context, FLOAT x, FLOAT y, IDWriteInlineObject* object, BOOL sideways,
                                             BOOL rtl, IUnknown* effect) override;

 private:
  void line(float x, float y, float w, float thickness, IUnknown* effect);

  GlyphSink& sink_;
  ComPtr<IDWriteFactory2> colour_;
  Matrix transform_;
  float pixels_per_dip_;
  float left_, right_, top_, bottom_;
};

}  // namespace velka
