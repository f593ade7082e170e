#include "gfx/coverage_canvas_win.h"

#include <algorithm>
#include <cmath>

#include "gfx/glyph_coverage_win.h"
#include "gfx/glyph_walk_win.h"

namespace velka {

bool device_text_is_glyph_coverage() {
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

namespace {

// A channel from 0 to 1 as the device stores it: to the nearest step,
// halves to even.
uint8_t unorm8(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lrint(v * 255.0f));
}

// a * b / 255, rounded to the nearest.
uint32_t mul8(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// The premultiplied colour the device blends: straight colour with the
// brush's opacity on its alpha.
struct Premultiplied {
  float r, g, b, a;
};
Premultiplied premultiplied(const Rgba& c, float opacity = 1) {
  const float a = c.a * opacity;
  return {c.r * a, c.g * a, c.b * a, a};
}

uint32_t pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

// src over dst, premultiplied BGRA.
uint32_t over(uint32_t src, uint32_t dst) {
  const uint32_t keep = 255 - (src >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t v = ((src >> shift) & 255) + mul8((dst >> shift) & 255, keep);
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  return out;
}

// A layout's coloured ranges, as drawing effects the walk hands back.
const GUID kColourEffect = {0x5b0e6f4a, 0x2d1c, 0x4f7e, {0x9a, 0x41, 0x3c, 0x88, 0x17, 0xd2, 0x6e, 0x05}};
class ColourEffect final : public IUnknown {
 public:
  explicit ColourEffect(const Rgba& c) : colour(c) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    *out = id == __uuidof(IUnknown) || id == kColourEffect ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // Owned by the drawing that sets it, which takes it off the layout again.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  Rgba colour;
};

}  // namespace

// Each run drawn from DirectWrite's coverage as Wine's Direct2D draws it:
// the rendering mode the font recommends at the context's default
// rendering parameters, ClearType antialiasing when those have a ClearType
// level (the three values of a pixel are then one and the same, and the
// device samples between two of them), grid fitting left to DirectWrite.
class CoverageGlyphs final : public GlyphSink {
 public:
  CoverageGlyphs(CoverageCanvas& canvas, IDWriteFactory2* factory, const Rgba& colour)
      : canvas_(canvas), factory_(factory), colour_(colour) {}

  void glyph_run(D2D1_POINT_2F baseline, const DWRITE_GLYPH_RUN& run, const DWRITE_GLYPH_RUN_DESCRIPTION*,
                 DWRITE_MEASURING_MODE mode, IUnknown* effect) override {
    if (canvas_.failed_) return;
    IDWriteRenderingParams* params = canvas_.params_.Get();
    DWRITE_RENDERING_MODE rendering = DWRITE_RENDERING_MODE_DEFAULT;
    if (!params || !run.fontFace ||
        FAILED(run.fontFace->GetRecommendedRenderingMode(run.fontEmSize, 1.0f, mode, params, &rendering)) ||
        rendering == DWRITE_RENDERING_MODE_OUTLINE || rendering == DWRITE_RENDERING_MODE_DEFAULT)
      return canvas_.fail();
    const DWRITE_TEXT_ANTIALIAS_MODE antialias =
        params->GetClearTypeLevel() > 0 ? DWRITE_TEXT_ANTIALIAS_MODE_CLEARTYPE : DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE;
    const DWRITE_TEXTURE_TYPE type =
        rendering == DWRITE_RENDERING_MODE_ALIASED || antialias == DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE
            ? DWRITE_TEXTURE_ALIASED_1x1
            : DWRITE_TEXTURE_CLEARTYPE_3x1;
    const Matrix& t = canvas_.transform_;
    CoverageAsk ask;
    ask.transform = {t.m11, t.m12, t.m21, t.m22, t.dx, t.dy};
    ask.rendering = rendering;
    ask.measuring = mode;
    ask.antialias = antialias;
    ask.texture = type;
    if (!glyph_coverage_cache().coverage(factory_, run, baseline, ask, coverage_)) return canvas_.fail();
    const RECT& bounds = coverage_.bounds;
    const CoverageCanvas::Box at{bounds.left, bounds.top, bounds.right, bounds.bottom};
    if (at.empty()) return;
    const CoverageCanvas::Box& clip = canvas_.clips_.back();
    if (at.x1 <= clip.x0 || at.x0 >= clip.x1 || at.y1 <= clip.y0 || at.y0 >= clip.y1) return;
    CoverageCanvas::Box& text = canvas_.ink_;
    text = text.empty() ? at
                        : CoverageCanvas::Box{std::min(text.x0, at.x0), std::min(text.y0, at.y0),
                                              std::max(text.x1, at.x1), std::max(text.y1, at.y1)};
    if (!canvas_.pixels_) return;
    Rgba colour = colour_;
    if (ColourEffect* own = nullptr;
        effect && SUCCEEDED(effect->QueryInterface(kColourEffect, reinterpret_cast<void**>(&own))))
      colour = own->colour;
    canvas_.blend_coverage(at, coverage_.values.data(), size_t(at.x1 - at.x0), 1, colour);
  }
  void colour_run(IDWriteColorGlyphRunEnumerator*, DWRITE_MEASURING_MODE, IUnknown*) override { canvas_.fail(); }
  void line(const RectF&, IUnknown*) override { canvas_.fail(); }

 private:
  CoverageCanvas& canvas_;
  IDWriteFactory2* factory_;
  Rgba colour_;
  RunCoverage coverage_;
};

CoverageCanvas::CoverageCanvas(Gfx& gfx, uint32_t* pixels, uint32_t width, uint32_t height, int32_t left, int32_t top)
    : gfx_(gfx), pixels_(pixels), width_(width), height_(height), left_(left), top_(top), text_(gfx) {
  clips_.push_back({left, top, left + static_cast<int32_t>(width), top + static_cast<int32_t>(height)});
}

CoverageCanvas::~CoverageCanvas() = default;

Checked<TextLayoutPtr, TextError> CoverageCanvas::make_text_layout(std::string_view text, TextStyle style,
                                                                   TextAlign align, float width, float height,
                                                                   bool wrap) {
  return text_.make_text_layout(text, style, align, width, height, wrap);
}

bool CoverageCanvas::whole_pixels(const RectF& r, Box& out) const {
  const Matrix& m = transform_;
  if (m.m12 != 0 || m.m21 != 0) return false;
  const RectF b = transformed_bounds(r, m);
  const float edges[] = {b.x, b.y, b.right(), b.bottom()};
  int32_t whole[4];
  for (int i = 0; i < 4; ++i) {
    const float e = std::round(edges[i]);
    if (!(std::fabs(edges[i] - e) <= 1e-3f) || std::fabs(e) > 1e7f) return false;
    whole[i] = static_cast<int32_t>(e);
  }
  out = {whole[0], whole[1], whole[2], whole[3]};
  return true;
}

CoverageCanvas::Box CoverageCanvas::touched(const RectF& r) const {
  const Box& c = clips_.back();
  const RectF t = transformed_bounds(r, transform_);
  // A pixel of antialiasing on each side; what is not a number touches
  // the whole clip.
  const auto edge = [](float v, int32_t lo, int32_t hi) {
    return v >= static_cast<float>(lo) ? v <= static_cast<float>(hi) ? static_cast<int32_t>(v) : hi : lo;
  };
  return {edge(std::floor(t.x) - 1, c.x0, c.x1), edge(std::floor(t.y) - 1, c.y0, c.y1),
          t.right() == t.right() ? edge(std::ceil(t.right()) + 1, c.x0, c.x1) : c.x1,
          t.bottom() == t.bottom() ? edge(std::ceil(t.bottom()) + 1, c.y0, c.y1) : c.y1};
}

void CoverageCanvas::device_draws(const RectF& r, float width) {
  if (!text_only_) return fail();
  const float g = std::isfinite(width) ? std::max(width, 0.0f) : 1e30f;
  device_draws(touched({r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g}));
}

void CoverageCanvas::device_draws(const Box& at) {
  if (!text_only_) return fail();
  for (const Box& t : texts_)
    if (std::max(t.x0, at.x0) < std::min(t.x1, at.x1) && std::max(t.y0, at.y0) < std::min(t.y1, at.y1)) return fail();
}

void CoverageCanvas::draw_line(Point a, Point b, const Brush&, float width, const StrokeStyle*) {
  device_draws(RectF{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)}, width);
}

void CoverageCanvas::draw_geometry(const Geometry& g, const Brush&, float width, const StrokeStyle* style) {
  // A miter join reaches out up to half its limit in stroke widths.
  const float limit = style && style->line_join == LineJoin::Miter ? style->miter_limit : 10;
  device_draws(geometry_bounds(g), width * std::max(limit / 2, 1.0f));
}

void CoverageCanvas::clear(const Rgba& colour) {
  if (text_only_) return device_draws(clips_.back());
  if (!pixels_) return;
  // Clearing replaces the pixels inside the clip, whatever the blend.
  const Premultiplied p = premultiplied(colour);
  const uint32_t v = pack(unorm8(p.b), unorm8(p.g), unorm8(p.r), unorm8(p.a));
  const Box& c = clips_.back();
  for (int32_t y = c.y0; y < c.y1; ++y) std::fill(row(y) + (c.x0 - left_), row(y) + (c.x1 - left_), v);
}

void CoverageCanvas::blend_fill(const Box& at, const Rgba& colour) {
  if (!pixels_) return;
  const Box& c = clips_.back();
  const Box b{std::max(at.x0, c.x0), std::max(at.y0, c.y0), std::min(at.x1, c.x1), std::min(at.y1, c.y1)};
  if (b.empty()) return;
  const Premultiplied p = premultiplied(colour);
  const uint32_t src = pack(unorm8(p.b), unorm8(p.g), unorm8(p.r), unorm8(p.a));
  for (int32_t y = b.y0; y < b.y1; ++y) {
    uint32_t* px = row(y) - left_;
    for (int32_t x = b.x0; x < b.x1; ++x) px[x] = over(src, px[x]);
  }
}

void CoverageCanvas::blend_coverage(const Box& at, const uint8_t* coverage, size_t pitch, size_t step,
                                    const Rgba& colour) {
  const Box& c = clips_.back();
  const Box b{std::max(at.x0, c.x0), std::max(at.y0, c.y0), std::min(at.x1, c.x1), std::min(at.y1, c.y1)};
  if (b.empty()) return;
  const Premultiplied p = premultiplied(colour);
  for (int32_t y = b.y0; y < b.y1; ++y) {
    uint32_t* px = row(y) - left_;
    const uint8_t* cov = coverage + size_t(y - at.y0) * pitch;
    for (int32_t x = b.x0; x < b.x1; ++x) {
      const uint32_t k = cov[size_t(x - at.x0) * step];
      if (k == 0) continue;
      // The device reads the coverage as a texture: times 1/255, which is
      // not always the same float as over 255.
      const float f = static_cast<float>(k) * (1.0f / 255.0f);
      px[x] = over(pack(unorm8(p.b * f), unorm8(p.g * f), unorm8(p.r * f), unorm8(p.a * f)), px[x]);
    }
  }
}

void CoverageCanvas::fill_rect(const RectF& r, const Brush& brush) {
  if (text_only_) return device_draws(r);
  Box at;
  if (brush.kind != Brush::Kind::Solid || blend_ != PrimitiveBlend::SourceOver || !whole_pixels(r, at)) return fail();
  blend_fill(at, brush.colour.times_alpha(brush.opacity));
}

void CoverageCanvas::fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) {
  if (rx > 0 || ry > 0) return device_draws(r);
  fill_rect(r, brush);
}

void CoverageCanvas::fill_geometry(const Geometry& g, const Brush& brush) {
  if (g.kind != Geometry::Kind::Rect) return device_draws(geometry_bounds(g));
  fill_rect(g.rect, brush);
}

void CoverageCanvas::draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) {
  const auto* dw = dynamic_cast<const DwriteTextLayout*>(&layout);
  const Matrix& m = transform_;
  ComPtr<IDWriteFactory2> factory;
  if (failed_ || !dw || (text_only_ && layers_ > 0) || blend_ != PrimitiveBlend::SourceOver || m.m12 != 0 ||
      m.m21 != 0 || !(m.m11 > 0) || !(m.m22 > 0) || !gfx_.dwrite_factory ||
      FAILED(gfx_.dwrite_factory->QueryInterface(__uuidof(IDWriteFactory2),
                                                 reinterpret_cast<void**>(factory.GetAddressOf()))))
    return fail();
  if (!pixels_ && !text_only_) return;
  if (!pixels_ && !find_glyphs_) {
    // Before drawing, the layout's box stands for its glyphs' pixels: a
    // guess at whether a later drawing touches them (the drawing finds
    // whether one does) that asks DirectWrite for no glyph.
    DWRITE_TEXT_METRICS tm{};
    if (FAILED(dw->get()->GetMetrics(&tm))) return fail();
    texts_.push_back(touched({origin.x + tm.left, origin.y + tm.top, tm.widthIncludingTrailingWhitespace, tm.height}));
    return;
  }
  // The parameters a device context draws text with when given none.
  if (!params_ && FAILED(gfx_.dwrite_factory->CreateRenderingParams(params_.GetAddressOf()))) return fail();
  std::vector<ColourEffect> effects;
  effects.reserve(dw->colour_ranges().size());
  for (const auto& cr : dw->colour_ranges()) {
    effects.emplace_back(cr.colour);
    dw->get()->SetDrawingEffect(&effects.back(), DWRITE_TEXT_RANGE{cr.range.start, cr.range.length});
  }
  const Box& c = clips_.back();
  const RectF clip{(static_cast<float>(c.x0) - m.dx) / m.m11, (static_cast<float>(c.y0) - m.dy) / m.m22,
                   static_cast<float>(c.x1 - c.x0) / m.m11, static_cast<float>(c.y1 - c.y0) / m.m22};
  CoverageGlyphs glyphs(*this, factory.Get(), colour);
  GlyphWalk walk(glyphs, gfx_.dwrite_factory.Get(), m, 1.0f, clip);
  ink_ = {};
  if (FAILED(dw->get()->Draw(nullptr, &walk, origin.x, origin.y))) fail();
  if (!ink_.empty()) texts_.push_back(ink_);
  if (!effects.empty()) dw->get()->SetDrawingEffect(nullptr, DWRITE_TEXT_RANGE{0, dw->text_length()});
}

void CoverageCanvas::push_clip(const RectF& r) {
  // Wine's device clips to the pixels whose centres lie inside the
  // clip's bounds under the transform.
  Box b = clips_.back();
  const Matrix& m = transform_;
  const RectF t = transformed_bounds(r, m);
  const float edges[] = {t.x, t.y, t.right(), t.bottom()};
  int32_t at[4];
  bool fits = m.m12 == 0 && m.m21 == 0;
  for (int i = 0; i < 4 && fits; ++i) {
    const float e = std::ceil(edges[i] - 0.5f);
    fits = std::fabs(e) < 1e7f;
    at[i] = fits ? static_cast<int32_t>(e) : 0;
  }
  if (fits) b = {at[0], at[1], at[2], at[3]};
  else fail();
  const Box& c = clips_.back();
  b = {std::max(b.x0, c.x0), std::max(b.y0, c.y0), std::min(b.x1, c.x1), std::min(b.y1, c.y1)};
  if (b.empty()) b = {c.x0, c.y0, c.x0, c.y0};
  clips_.push_back(b);
}

void CoverageCanvas::pop_clip() {
  if (clips_.size() > 1) clips_.pop_back();
}

void CoverageCanvas::push_layer(const LayerParams&) {
  // The layer's pixels are put back in one go: anywhere inside the clip.
  device_draws(clips_.back());
  ++layers_;
}

void CoverageCanvas::pop_layer() {
  if (layers_ > 0) --layers_;
}

}  // namespace velka
