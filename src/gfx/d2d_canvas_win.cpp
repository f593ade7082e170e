/*
 * Carries out the canvas operations with Direct2D, turning brushes, shapes, stroke styles and
 * images into device objects for a call and leaving undrawn what cannot be made. A pushed layer
 * takes a bitmap and a device context from a pool, and drawing then goes there with transforms
 * shifted by the layer's origin; popping it fills the mask with that bitmap over what lies
 * beneath. Clips and layers therefore have to be popped in the reverse order of their pushes.
 * Destroying a canvas closes layers left open and ages the pool's free entries by one paint. The
 * rest renders a paint function offscreen, reads its premultiplied pixels back and writes them as
 * a PNG with straight alpha.
 */
#include "gfx/d2d_canvas_win.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>

#include "gfx/glyph_walk_win.h"

namespace velka {

namespace {

D2D1_POINT_2F pt(Point p) { return D2D1::Point2F(p.x, p.y); }
// Direct2D takes edges where RectF holds a size: x 10, y 20, w 30, h 40 becomes left 10, top 20,
// right 40, bottom 60.
D2D1_RECT_F rc(const RectF& r) { return D2D1::RectF(r.x, r.y, r.x + r.w, r.y + r.h); }
D2D1_COLOR_F col(const Rgba& c) { return D2D1::ColorF(c.r, c.g, c.b, c.a); }
D2D1_MATRIX_3X2_F mat(const Matrix& m) { return D2D1::Matrix3x2F(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy); }

// The glyph runs of a layout drawn by the device context, as its own text
// drawing does.
class DeviceGlyphs final : public GlyphSink {
 public:
  // Both pointers are borrowed: the sink is made for one Draw of a layout, during which
  // draw_text_layout keeps the brush alive.
  DeviceGlyphs(ID2D1DeviceContext* dc, ID2D1Brush* brush) : dc_(dc), brush_(brush) {}

  void glyph_run(D2D1_POINT_2F baseline, const DWRITE_GLYPH_RUN& run, const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                 DWRITE_MEASURING_MODE mode, IUnknown* effect) override {
    dc_->DrawGlyphRun(baseline, &run, description, brush_of(effect).Get(), mode);
  }
  // Each colour layer in its palette's colour, as with colour fonts enabled.
  void colour_run(IDWriteColorGlyphRunEnumerator* layers, DWRITE_MEASURING_MODE mode, IUnknown* effect) override {
    // The run's own brush serves the layers that name no palette colour, so it is found once,
    // ahead of the loop.
    ComPtr<ID2D1Brush> brush = brush_of(effect);
    BOOL more = FALSE;
    // The enumerator starts before its first layer, so MoveNext has to come before GetCurrentRun.
    // Layers are drawn in the order given, later ones over earlier ones.
    while (SUCCEEDED(layers->MoveNext(&more)) && more) {
      const DWRITE_COLOR_GLYPH_RUN* layer = nullptr;
      if (FAILED(layers->GetCurrentRun(&layer))) break;
      ComPtr<ID2D1SolidColorBrush> own;
      // Palette index 0xFFFF is DirectWrite's mark for a layer in the text's own colour; such a
      // layer leaves own null and is drawn with the run's brush.
      if (layer->paletteIndex != 0xFFFF) {
        const DWRITE_COLOR_F& c = layer->runColor;
        // A layer whose brush cannot be made is skipped, while the glyph's other layers are still
        // drawn.
        if (FAILED(dc_->CreateSolidColorBrush(D2D1::ColorF(c.r, c.g, c.b, c.a), own.GetAddressOf()))) continue;
      }
      dc_->DrawGlyphRun(D2D1::Point2F(layer->baselineOriginX, layer->baselineOriginY), &layer->glyphRun,
                        layer->glyphRunDescription, own ? own.Get() : brush.Get(), mode);
    }
  }
  void line(const RectF& r, IUnknown* effect) override { dc_->FillRectangle(rc(r), brush_of(effect).Get()); }

 private:
  // An effect counts only if it is a Direct2D brush, as draw_text_layout sets for coloured ranges.
  // With no effect, or one of another type, the run gets the layout's base brush.
  ComPtr<ID2D1Brush> brush_of(IUnknown* effect) const {
    ComPtr<ID2D1Brush> b;
    if (effect && SUCCEEDED(effect->QueryInterface(__uuidof(ID2D1Brush), reinterpret_cast<void**>(b.GetAddressOf()))))
      return b;
    return ComPtr<ID2D1Brush>(brush_);
  }

  ID2D1DeviceContext* dc_;
  ID2D1Brush* brush_;
};

D2D1_CAP_STYLE cap(CapStyle c) {
  switch (c) {
    case CapStyle::Flat: return D2D1_CAP_STYLE_FLAT;
    case CapStyle::Square: return D2D1_CAP_STYLE_SQUARE;
    case CapStyle::Round: return D2D1_CAP_STYLE_ROUND;
    case CapStyle::Triangle: return D2D1_CAP_STYLE_TRIANGLE;
  }
  // Reached only by a value outside the enum, which is then drawn as the default flat cap.
  return D2D1_CAP_STYLE_FLAT;
}

D2D1_LINE_JOIN join(LineJoin j) {
  switch (j) {
    case LineJoin::Miter: return D2D1_LINE_JOIN_MITER;
    case LineJoin::Bevel: return D2D1_LINE_JOIN_BEVEL;
    case LineJoin::Round: return D2D1_LINE_JOIN_ROUND;
    case LineJoin::MiterOrBevel: return D2D1_LINE_JOIN_MITER_OR_BEVEL;
  }
  return D2D1_LINE_JOIN_MITER;
}

D2D1_FILL_MODE fill_mode(FillMode m) {
  return m == FillMode::Winding ? D2D1_FILL_MODE_WINDING : D2D1_FILL_MODE_ALTERNATE;
}

// Writes the figures into a sink the caller has opened and closes afterwards. The fill mode goes
// first because Direct2D accepts it only before the first figure begins.
void add_figures(ID2D1GeometrySink* sink, const Path& path) {
  sink->SetFillMode(fill_mode(path.fill_mode));
  for (const PathFigure& fig : path.figures) {
    sink->BeginFigure(pt(fig.start), fig.filled ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    // A segment stores its end but not its start, so the pen's position is carried along here;
    // arc_to_beziers needs it to place the arc.
    Point at = fig.start;
    for (const PathSegment& s : fig.segments) {
      switch (s.kind) {
        case PathSegment::Kind::Line: sink->AddLine(pt(s.to)); break;
        case PathSegment::Kind::Arc:
          // As Bezier curves: Wine's Direct2D draws an arc segment as a
          // straight line, and the curves look the same everywhere.
          for (const PathSegment& b : arc_to_beziers(at, s)) {
            // The conversion may give a line instead of a curve, so each piece is checked for its
            // kind before its control points are read.
            if (b.kind == PathSegment::Kind::Line)
              sink->AddLine(pt(b.to));
            else
              sink->AddBezier(D2D1::BezierSegment(pt(b.c1), pt(b.c2), pt(b.to)));
          }
          break;
        case PathSegment::Kind::Bezier: sink->AddBezier(D2D1::BezierSegment(pt(s.c1), pt(s.c2), pt(s.to))); break;
      }
      at = s.to;
    }
    sink->EndFigure(fig.closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
  }
}

}  // namespace

// Lends a bitmap of at least width by height pixels at this dpi, marked busy until it is given
// back, or null if none can be made. The pointer stays valid while the list grows, because
// targets_ holds each Target through a unique_ptr.
D2dLayerTargets::Target* D2dLayerTargets::take(Gfx& gfx, uint32_t width, uint32_t height, float dpi) {
  // The smallest free bitmap that holds the layer, if it is not more than
  // twice the layer's area.
  Target* best = nullptr;
  // Widened to 64 bits before multiplying, so that the areas of large bitmaps do not wrap.
  const uint64_t need = uint64_t{width} * height;
  for (auto& t : targets_) {
    if (t->busy || t->dpi != dpi || t->width < width || t->height < height) continue;
    const uint64_t area = uint64_t{t->width} * t->height;
    // The added 64 by 64 lets small layers share bitmaps of more than twice their area. A layer of
    // 100 by 100 needs 10000 pixels and accepts up to 24096: a free 128 by 160 (20480) will do, a
    // 160 by 160 (25600) will not.
    if (area > 2 * need + 64 * 64) continue;
    if (!best || area < uint64_t{best->width} * best->height) best = t.get();
  }
  if (!best) {
    // Made a little larger than asked, so that the next frames of a layer
    // that grows or moves find it big enough.
    auto t = std::make_unique<Target>();
    // Each side is rounded up to a multiple of 32: 100 becomes 128, and 128 stays 128.
    const uint32_t w = (width + 31) / 32 * 32, h = (height + 31) / 32 * 32;
    // A bitmap serves every context of the device; any kept one makes it.
    ID2D1DeviceContext* maker = contexts_.empty() ? nullptr : contexts_.front().dc.Get();
    if (!maker) {
      // With no context kept yet, one is made and marked free again at once. The pool still owns
      // it, so maker stays valid for the call below, and push_layer can then take the same context
      // for the layer.
      if (!(maker = take_context(gfx, dpi))) return nullptr;
      give_back_context(maker);
    }
    if (FAILED(maker->CreateBitmap(
            D2D1::SizeU(w, h), nullptr, 0,
            D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET,
                                    D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), dpi,
                                    dpi),
            t->bitmap.GetAddressOf())))
      return nullptr;
    t->width = w;
    t->height = h;
    t->dpi = dpi;
    ++made_;
    targets_.push_back(std::move(t));
    best = targets_.back().get();
  }
  best->busy = true;
  // Use starts the idle count again, so end_paint counts only paints in a row without use.
  best->idle = 0;
  return best;
}

// Lends a free context, or makes one when all are busy, as happens with nested layers. The pool
// keeps ownership; the caller hands it back with give_back_context, after ending its drawing and
// clearing its target.
ID2D1DeviceContext* D2dLayerTargets::take_context(Gfx& gfx, float dpi) {
  auto free = std::find_if(contexts_.begin(), contexts_.end(), [](const Context& c) { return !c.busy; });
  if (free == contexts_.end()) {
    Context made;
    if (FAILED(gfx.d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, made.dc.GetAddressOf())))
      return nullptr;
    contexts_.push_back(std::move(made));
    // push_back may have moved the list, which makes the old iterator useless, so it is taken anew
    // from the end.
    free = contexts_.end() - 1;
  }
  free->busy = true;
  free->idle = 0;
  // Set at each loan, since a reused context may still have the dpi of an earlier layer.
  free->dc->SetDpi(dpi, dpi);
  return free->dc.Get();
}

void D2dLayerTargets::give_back_context(ID2D1DeviceContext* dc) {
  for (Context& c : contexts_)
    if (c.dc.Get() == dc) c.busy = false;
}

// Called once for each canvas that ends. An entry left unused is kept for kKeepPaints such calls
// and dropped at the next; busy entries neither age nor go, since open layers hold plain pointers
// to them.
void D2dLayerTargets::end_paint() {
  std::erase_if(targets_, [](const std::unique_ptr<Target>& t) { return !t->busy && ++t->idle > kKeepPaints; });
  std::erase_if(contexts_, [](Context& c) { return !c.busy && ++c.idle > kKeepPaints; });
}

// Drops the free entries at once, whatever their idle count. Busy ones stay, because a layer still
// draws through them.
void D2dLayerTargets::release_free() {
  std::erase_if(targets_, [](const std::unique_ptr<Target>& t) { return !t->busy; });
  std::erase_if(contexts_, [](const Context& c) { return !c.busy; });
}

// Without layer_targets the canvas uses a pool of its own, which goes when the canvas does. A pool
// passed in must outlive the canvas and lets later canvases reuse its bitmaps and contexts.
D2dCanvas::D2dCanvas(Gfx& gfx, ID2D1DeviceContext* dc, D2dLayerTargets* layer_targets)
    : gfx_(gfx), base_(dc), targets_(layer_targets ? layer_targets : &own_targets_), text_(gfx) {}

Checked<TextLayoutPtr, TextError> D2dCanvas::make_text_layout(std::string_view text, TextStyle style,
                                                                    TextAlign align, float width, float height,
                                                                    bool wrap) {
  return text_.make_text_layout(text, style, align, width, height, wrap);
}

// Gives a null pointer when the brush cannot be made, which the drawing methods take as nothing to
// draw. The opacity is passed as a brush property, so it applies to solid and gradient brushes
// alike, on top of the alpha of their colours.
ComPtr<ID2D1Brush> D2dCanvas::make_brush(const Brush& brush) {
  ComPtr<ID2D1Brush> out;
  const D2D1_BRUSH_PROPERTIES props = D2D1::BrushProperties(brush.opacity);
  if (brush.kind == Brush::Kind::Solid) {
    ComPtr<ID2D1SolidColorBrush> b;
    if (SUCCEEDED(dc()->CreateSolidColorBrush(col(brush.colour), props, b.GetAddressOf()))) out = b;
    return out;
  }
  // A gradient with fewer than two stops draws nothing; it does not fall back to a solid colour.
  if (brush.stops.size() < 2) return out;
  std::vector<D2D1_GRADIENT_STOP> stops;
  for (const GradientStop& s : brush.stops) stops.push_back({s.position, col(s.colour)});
  ComPtr<ID2D1GradientStopCollection1> collection1;
  ComPtr<ID2D1GradientStopCollection> collection;
  // This is the Direct2D 1.1 call, asked to blend the stops with straight alpha, as GradientStop
  // stores them. Its failure is the sign to take the older call below, so it is not reported as an
  // error.
  if (SUCCEEDED(dc()->CreateGradientStopCollection(
          stops.data(), static_cast<UINT32>(stops.size()), D2D1_COLOR_SPACE_SRGB, D2D1_COLOR_SPACE_SRGB,
          D2D1_BUFFER_PRECISION_8BPC_UNORM, D2D1_EXTEND_MODE_CLAMP, D2D1_COLOR_INTERPOLATION_MODE_STRAIGHT,
          collection1.GetAddressOf()))) {
    collection = collection1;
  } else {
    // Wine has only the Direct2D 1.0 collection (sRGB gamma, clamped), and
    // it blends the stop colours as if they were premultiplied: a clear
    // white stop would paint white. Premultiplied stops draw as Windows does.
    for (D2D1_GRADIENT_STOP& s : stops) {
      s.color.r *= s.color.a;
      s.color.g *= s.color.a;
      s.color.b *= s.color.a;
    }
    if (FAILED(dc()->CreateGradientStopCollection(stops.data(), static_cast<UINT32>(stops.size()), D2D1_GAMMA_2_2,
                                                  D2D1_EXTEND_MODE_CLAMP, collection.GetAddressOf())))
      return out;
  }
  if (brush.kind == Brush::Kind::Linear) {
    ComPtr<ID2D1LinearGradientBrush> b;
    if (SUCCEEDED(dc()->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(pt(brush.start), pt(brush.end)),
                                                  props, collection.Get(), b.GetAddressOf())))
      out = b;
  } else {
    ComPtr<ID2D1RadialGradientBrush> b;
    if (SUCCEEDED(dc()->CreateRadialGradientBrush(
            D2D1::RadialGradientBrushProperties(pt(brush.centre), pt(brush.origin_offset), brush.rx, brush.ry), props,
            collection.Get(), b.GetAddressOf())))
      out = b;
  }
  return out;
}

// Builds the shape in its own coordinates; the transform applies when it is drawn. A null result
// means it could not be made, and callers then draw nothing. Groups and combinations call this
// method again for their children.
ComPtr<ID2D1Geometry> D2dCanvas::make_geometry(const Geometry& g) {
  ID2D1Factory1* f = gfx_.d2d_factory.Get();
  ComPtr<ID2D1Geometry> out;
  switch (g.kind) {
    case Geometry::Kind::Rect: {
      ComPtr<ID2D1RectangleGeometry> r;
      if (SUCCEEDED(f->CreateRectangleGeometry(rc(g.rect), r.GetAddressOf()))) out = r;
      break;
    }
    case Geometry::Kind::RoundedRect: {
      ComPtr<ID2D1RoundedRectangleGeometry> r;
      if (SUCCEEDED(f->CreateRoundedRectangleGeometry(D2D1::RoundedRect(rc(g.rect), g.rx, g.ry), r.GetAddressOf())))
        out = r;
      break;
    }
    case Geometry::Kind::Ellipse: {
      ComPtr<ID2D1EllipseGeometry> e;
      // An ellipse is stored by its box and radii, so the centre is the box's corner plus the
      // radii: corner (10, 20) with radii 5 and 4 gives centre (15, 24).
      const Point c{g.rect.x + g.rx, g.rect.y + g.ry};
      if (SUCCEEDED(f->CreateEllipseGeometry(D2D1::Ellipse(pt(c), g.rx, g.ry), e.GetAddressOf()))) out = e;
      break;
    }
    case Geometry::Kind::Path: {
      ComPtr<ID2D1PathGeometry> p;
      ComPtr<ID2D1GeometrySink> sink;
      if (FAILED(f->CreatePathGeometry(p.GetAddressOf())) || FAILED(p->Open(sink.GetAddressOf()))) break;
      add_figures(sink.Get(), g.path);
      // A path geometry can be used only after its sink has closed without error, so an outline
      // that Direct2D refuses at Close yields null.
      if (SUCCEEDED(sink->Close())) out = p;
      break;
    }
    case Geometry::Kind::Group: {
      // One path of all the figures under the group's fill mode: the same
      // shape as a geometry group, which Wine's Direct2D does not draw.
      if (auto path = geometry_as_path(g)) return make_geometry(Geometry::from_path(std::move(*path)));
      std::vector<ComPtr<ID2D1Geometry>> parts;
      std::vector<ID2D1Geometry*> raw;
      for (const Geometry& child : g.children) {
        auto part = make_geometry(child);
        if (!part) return out;  // a hole that cannot be made would change the shape
        // raw holds the plain pointers that CreateGeometryGroup wants, while parts keeps the
        // shapes alive until that call has been made.
        raw.push_back(part.Get());
        parts.push_back(std::move(part));
      }
      ComPtr<ID2D1GeometryGroup> group;
      if (SUCCEEDED(f->CreateGeometryGroup(fill_mode(g.fill_mode), raw.data(), static_cast<UINT32>(raw.size()),
                                           group.GetAddressOf())))
        out = group;
      break;
    }
    case Geometry::Kind::Combined: {
      if (g.children.size() != 2) break;
      auto a = make_geometry(g.children[0]);
      // The order of the children counts for Exclude, which leaves the first shape without the
      // area of the second.
      auto b = make_geometry(g.children[1]);
      if (!a || !b) break;
      ComPtr<ID2D1PathGeometry> p;
      ComPtr<ID2D1GeometrySink> sink;
      if (FAILED(f->CreatePathGeometry(p.GetAddressOf())) || FAILED(p->Open(sink.GetAddressOf()))) break;
      // Indexed by the value of g.combine, so the table has to follow that enum's order; the & 3
      // keeps the index within its four entries.
      static const D2D1_COMBINE_MODE modes[] = {D2D1_COMBINE_MODE_UNION, D2D1_COMBINE_MODE_INTERSECT,
                                                D2D1_COMBINE_MODE_XOR, D2D1_COMBINE_MODE_EXCLUDE};
      if (SUCCEEDED(
              a->CombineWithGeometry(b.Get(), modes[static_cast<size_t>(g.combine) & 3], nullptr, 0.1f, sink.Get())) &&
          SUCCEEDED(sink->Close())) {
        out = p;
        break;
      }
      // Wine's Direct2D cannot combine outlines; nested shapes still can be.
      if (auto nested = nested_combination(g)) out = make_geometry(*nested);
      break;
    }
  }
  return out;
}

// A null result is a valid argument to the draw calls and gives Direct2D's default stroke, so a
// style that cannot be made still leaves a line on the canvas.
ComPtr<ID2D1StrokeStyle> D2dCanvas::make_stroke_style(const StrokeStyle* style) {
  ComPtr<ID2D1StrokeStyle> out;
  if (!style) return out;
  // Compared by value, not by address, so an equal copy of the shared round stroke also gets the
  // ready-made object and spares a creation per draw.
  if (*style == round_stroke()) return gfx_.stroke_style;
  static const D2D1_DASH_STYLE dashes[] = {D2D1_DASH_STYLE_SOLID,        D2D1_DASH_STYLE_DASH,
                                           D2D1_DASH_STYLE_DOT,          D2D1_DASH_STYLE_DASH_DOT,
                                           D2D1_DASH_STYLE_DASH_DOT_DOT, D2D1_DASH_STYLE_CUSTOM};
  // The dash table follows the order of DashStyle; a value past its end is held to index 5, the
  // custom entry.
  D2D1_STROKE_STYLE_PROPERTIES props{
      cap(style->start_cap),  cap(style->end_cap), cap(style->dash_cap),
      join(style->line_join), style->miter_limit,  dashes[std::min<size_t>(static_cast<size_t>(style->dash_style), 5)],
      style->dash_offset};
  const bool custom = style->dash_style == DashStyle::Custom && !style->dashes.empty();
  // Direct2D wants lengths with a custom dash style, so one that comes without them is drawn as a
  // solid line.
  if (style->dash_style == DashStyle::Custom && !custom) props.dashStyle = D2D1_DASH_STYLE_SOLID;
  gfx_.d2d_factory->CreateStrokeStyle(props, custom ? style->dashes.data() : nullptr,
                                      custom ? static_cast<UINT32>(style->dashes.size()) : 0, out.GetAddressOf());
  return out;
}

// Makes a bitmap from the image's bytes for the current call, or null if the image is empty or its
// span too short for its size.
ComPtr<ID2D1Bitmap1> D2dCanvas::make_bitmap(const ImageRef& image) {
  ComPtr<ID2D1Bitmap1> bmp;
  // Dividing the byte count avoids a product of width, height and 4 that could overflow. For 10 by
  // 10 pixels, 400 bytes give 100 pixels and 10 rows, which is enough; 399 bytes give 99 pixels
  // and 9 rows, and the image is refused. The zero test comes first because of the division.
  if (image.width == 0 || image.height == 0 || image.bgra.size() / 4 / image.width < image.height) return bmp;
  // At 96 dots per inch one image pixel is one unit, which is what lets image_transform count in
  // image pixels.
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
  dc()->CreateBitmap(D2D1::SizeU(image.width, image.height), image.bgra.data(), image.width * 4, props,
                     bmp.GetAddressOf());
  return bmp;
}

void D2dCanvas::clear(const Rgba& colour) { dc()->Clear(col(colour)); }

void D2dCanvas::fill_rect(const RectF& r, const Brush& brush) {
  if (auto b = make_brush(brush)) dc()->FillRectangle(rc(r), b.Get());
}

void D2dCanvas::fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) {
  if (auto b = make_brush(brush)) dc()->FillRoundedRectangle(D2D1::RoundedRect(rc(r), rx, ry), b.Get());
}

void D2dCanvas::fill_ellipse(Point centre, float rx, float ry, const Brush& brush) {
  if (auto b = make_brush(brush)) dc()->FillEllipse(D2D1::Ellipse(pt(centre), rx, ry), b.Get());
}

void D2dCanvas::fill_geometry(const Geometry& g, const Brush& brush) {
  auto geo = make_geometry(g);
  if (!geo) return;
  if (auto b = make_brush(brush)) dc()->FillGeometry(geo.Get(), b.Get());
}

void D2dCanvas::draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style) {
  if (auto br = make_brush(brush)) dc()->DrawLine(pt(a), pt(b), br.Get(), width, make_stroke_style(style).Get());
}

void D2dCanvas::draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style) {
  if (auto b = make_brush(brush)) dc()->DrawRectangle(rc(r), b.Get(), width, make_stroke_style(style).Get());
}

void D2dCanvas::draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                                  const StrokeStyle* style) {
  if (auto b = make_brush(brush))
    dc()->DrawRoundedRectangle(D2D1::RoundedRect(rc(r), rx, ry), b.Get(), width, make_stroke_style(style).Get());
}

void D2dCanvas::draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                             const StrokeStyle* style) {
  if (auto b = make_brush(brush))
    dc()->DrawEllipse(D2D1::Ellipse(pt(centre), rx, ry), b.Get(), width, make_stroke_style(style).Get());
}

void D2dCanvas::draw_geometry(const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) {
  auto geo = make_geometry(g);
  if (!geo) return;
  if (auto b = make_brush(brush)) dc()->DrawGeometry(geo.Get(), b.Get(), width, make_stroke_style(style).Get());
}

// Draws the layout in colour, with its coloured ranges in their own. A layout that lies wholly
// inside the clip, or has no clip, goes to DrawTextLayout; one that reaches past an upright clip
// is walked run by run with DeviceGlyphs. A layout of another kind is left undrawn.
void D2dCanvas::draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) {
  const auto* dw = dynamic_cast<const DwriteTextLayout*>(&layout);
  if (!dw || text_undrawn_) return;
  ComPtr<ID2D1SolidColorBrush> brush;
  if (FAILED(dc()->CreateSolidColorBrush(col(colour), brush.GetAddressOf()))) return;
  // Coloured ranges are drawing effects: brushes of this device context,
  // set just before drawing and taken off again after.
  std::vector<ComPtr<ID2D1SolidColorBrush>> effects;
  for (const auto& cr : dw->colour_ranges()) {
    ComPtr<ID2D1SolidColorBrush> b;
    // A range whose brush fails gets no effect and is drawn in the layout's base colour.
    if (FAILED(dc()->CreateSolidColorBrush(col(cr.colour), b.GetAddressOf()))) continue;
    dw->get()->SetDrawingEffect(b.Get(), DWRITE_TEXT_RANGE{cr.range.start, cr.range.length});
    effects.push_back(std::move(b));
  }
  // A layout taller than the clip it is drawn through (a long answer
  // scrolled into its panel, or only its last lines redrawn) draws only
  // the runs in that band.
  DWRITE_TEXT_METRICS tm{};
  const Matrix m = transform();
  // The clip can be taken back to the layout's units by subtracting and dividing only while the
  // transform has no rotation, skew or mirroring; under others the whole layout is drawn.
  const bool upright = m.m12 == 0 && m.m21 == 0 && m.m11 > 0 && m.m22 > 0;
  if (!clips_.empty() && upright && SUCCEEDED(dw->get()->GetMetrics(&tm))) {
    const RectF& c = clips_.back();
    // clips_ holds canvas units after the transform, and this undoes it: with a scale of 2 and a
    // shift of 10, a clip edge at 110 lies at 50 in the layout's units.
    const RectF clip{(c.x - m.dx) / m.m11, (c.y - m.dy) / m.m22, c.w / m.m11, c.h / m.m22};
    // The wider of the text and its layout box is used, so text that overflows the box is still
    // seen to cross the clip.
    const float right = std::max(tm.width, tm.layoutWidth);
    if (tm.top + origin.y < clip.y || tm.top + tm.height + origin.y > clip.bottom() ||
        tm.left + origin.x < clip.x || tm.left + right + origin.x > clip.right()) {
      D2D1_MATRIX_3X2_F t;
      // The walk gets the context's own transform, not transform(): inside a layer it includes the
      // shift to the layer's bitmap, and so tells where glyphs land on the pixels really drawn to.
      dc()->GetTransform(&t);
      float dpi_x = 96, dpi_y = 96;
      dc()->GetDpi(&dpi_x, &dpi_y);
      DeviceGlyphs glyphs(dc(), brush.Get());
      GlyphWalk walk(glyphs, gfx_.dwrite_factory.Get(), Matrix{t._11, t._12, t._21, t._22, t._31, t._32},
                     dpi_x > 0 ? dpi_x / 96.0f : 1.0f, clip);
      dw->get()->Draw(nullptr, &walk, origin.x, origin.y);
      // The effects are brushes of this canvas's device, while the layout may be drawn again later
      // or by another canvas, so they are cleared here and on the other way out below.
      if (!effects.empty()) dw->get()->SetDrawingEffect(nullptr, DWRITE_TEXT_RANGE{0, dw->text_length()});
      return;
    }
  }
  dc()->DrawTextLayout(pt(origin), dw->get(), brush.Get(), D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT);
  if (!effects.empty()) dw->get()->SetDrawingEffect(nullptr, DWRITE_TEXT_RANGE{0, dw->text_length()});
}

void D2dCanvas::fill_geometry_with_image(const Geometry& g, const ImageRef& image, const Matrix& image_transform) {
  auto bmp = make_bitmap(image);
  auto geo = make_geometry(g);
  // Without either the bitmap or the shape nothing is drawn.
  if (!bmp || !geo) return;
  ComPtr<ID2D1BitmapBrush> brush;
  if (FAILED(dc()->CreateBitmapBrush(bmp.Get(), brush.GetAddressOf()))) return;
  brush->SetTransform(mat(image_transform));
  dc()->FillGeometry(geo.Get(), brush.Get());
}

void D2dCanvas::draw_image(const ImageRef& image, const RectF& dest, float opacity) {
  if (auto bmp = make_bitmap(image))
    dc()->DrawBitmap(bmp.Get(), rc(dest), opacity, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
}

// Gives the transform in the canvas's units, whether or not a layer is open. A layer's context has
// its origin at the layer's corner, so the offset that set_transform took away is added back: with
// ox 40, a device shift of 60 reads as 100.
Matrix D2dCanvas::transform() const {
  D2D1_MATRIX_3X2_F m;
  dc()->GetTransform(&m);
  const Matrix device{m._11, m._12, m._21, m._22, m._31, m._32};
  if (layers_.empty()) return device;
  return device * Matrix::translation(layers_.back().ox, layers_.back().oy);
}

void D2dCanvas::set_transform(const Matrix& m) {
  Matrix device = m;
  // The shift comes after m, so it moves the result in canvas units and is not scaled or turned by
  // m. With ox 40, a shift of 100 is set on the layer's context as 60.
  if (!layers_.empty()) device = m * Matrix::translation(-layers_.back().ox, -layers_.back().oy);
  const D2D1_MATRIX_3X2_F d = mat(device);
  dc()->SetTransform(&d);
}

// Hands the clip to Direct2D and records its bounds in clips_, in canvas units and cut to the clip
// around it. draw_text_layout reads that record to decide which runs it needs.
void D2dCanvas::push_clip(const RectF& r) {
  dc()->PushAxisAlignedClip(rc(r), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
  // Direct2D clips to the bounds of the transformed rectangle.
  const RectF c = transformed_bounds(r, transform());
  clips_.push_back(clips_.empty() ? c : intersect_rect(c, clips_.back()));
}

void D2dCanvas::pop_clip() {
  dc()->PopAxisAlignedClip();
  if (!clips_.empty()) clips_.pop_back();
}

// Layers are drawn into a bitmap of their own through a second device
// context and composited through the mask when popped: Wine's Direct2D
// ignores PushLayer, and this way masks and opacity work alike everywhere.
// The layer's bitmap has the target's pixels and dots per inch; offsets
// are kept in device-independent units, as the transforms are.
void D2dCanvas::push_layer(const LayerParams& params) {
  // Read before the layer joins layers_, while the offset still belongs to the area beneath; it is
  // set again on the layer's context at the end.
  const Matrix user = transform();
  float dpi_x = 96, dpi_y = 96;
  base_->GetDpi(&dpi_x, &dpi_y);
  if (!(dpi_x > 0) || !(dpi_y > 0)) dpi_x = dpi_y = 96;
  const float kx = dpi_x / 96.0f, ky = dpi_y / 96.0f;
  // The layer's area in target pixels, inside the area it is drawn over.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (layers_.empty()) {
    const D2D1_SIZE_U size = base_->GetPixelSize();
    x1 = static_cast<float>(size.width);
    y1 = static_cast<float>(size.height);
  } else {
    // A nested layer is held to its parent's pixels. Both px and py count from the canvas target's
    // corner, not from the parent's, so they compare directly at any depth.
    const Layer& parent = layers_.back();
    x0 = parent.px;
    y0 = parent.py;
    x1 = parent.px + static_cast<float>(parent.width);
    y1 = parent.py + static_cast<float>(parent.height);
  }
  const RectF& b = params.content_bounds;
  float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
  // All four corners are transformed, since under a rotation any of them may be the outermost.
  for (Point p : {Point{b.x, b.y}, Point{b.right(), b.y}, Point{b.x, b.bottom()}, Point{b.right(), b.bottom()}}) {
    const Point q = user.apply(p);
    lx = std::min(lx, q.x * kx), ly = std::min(ly, q.y * ky), hx = std::max(hx, q.x * kx), hy = std::max(hy, q.y * ky);
  }
  Layer layer;
  // Rounded outwards to whole pixels, so that the layer's pixels line up with the target's. At 144
  // dots per inch, contents from 10 to 21 units span pixels 15 to 31.5: px is 15, the width 17 and
  // ox 10.
  layer.px = std::floor(std::max(lx, x0));
  layer.py = std::floor(std::max(ly, y0));
  layer.ox = layer.px / kx;
  layer.oy = layer.py / ky;
  const float w = std::ceil(std::min(hx, x1)) - layer.px, h = std::ceil(std::min(hy, y1)) - layer.py;
  // Contents outside the target or with no area give a width or height below 1. The layer then
  // gets a single pixel, so that the drawing calls up to its pop still have somewhere to go.
  layer.visible = w >= 1 && h >= 1;
  layer.width = layer.visible ? static_cast<uint32_t>(w) : 1;
  layer.height = layer.visible ? static_cast<uint32_t>(h) : 1;
  layer.user = user;
  layer.opacity = params.opacity;
  // The mask is built in the units of the transform at the push, and pop_layer fills it under that
  // same transform. Without a mask the content bounds take its place, so contents outside them are
  // cut off.
  layer.mask = params.mask ? make_geometry(*params.mask) : make_geometry(Geometry::rectangle(b));
  if (!layer.mask) layer.visible = false;
  // Read from the context beneath and set on the layer's context below, so drawing goes on with
  // the same blend after the push.
  const PrimitiveBlend blend = primitive_blend();

  // Non-square dots per inch are drawn at the horizontal one's; the island
  // sets the same for both.
  // A layer that shows nothing still draws, into a kept pixel never shown.
  layer.target = targets_->take(gfx_, layer.width, layer.height, dpi_x);
  layer.dc = layer.target ? targets_->take_context(gfx_, dpi_x) : nullptr;
  // Bitmap and context are had together or not at all: a bitmap without a context goes straight
  // back to the pool, or it would stay busy for good.
  if (layer.target && !layer.dc) {
    targets_->give_back(layer.target);
    layer.target = nullptr;
  }
  if (layer.target) {
    layer.dc->SetTarget(layer.target->bitmap.Get());
    layer.dc->BeginDraw();
    // Only the layer's own pixels of a bitmap that may be larger: what
    // lies past them is left from another layer and never composited.
    layer.dc->SetTransform(D2D1::Matrix3x2F::Identity());
    layer.dc->PushAxisAlignedClip(D2D1::RectF(0, 0, static_cast<float>(layer.width) / kx, static_cast<float>(layer.height) / ky),
                                  D2D1_ANTIALIAS_MODE_ALIASED);
    layer.dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  } else {
    // Without a bitmap (Direct2D could make none) the contents are drawn
    // where the layer stands, but pushes and pops stay paired.
    layer.visible = false;
    layer.dc = dc();
  }
  layers_.push_back(std::move(layer));
  // Comes after the layer has joined layers_, so that set_transform takes off the new layer's
  // offset.
  set_transform(user);
  set_primitive_blend(blend);
}

// Ends the layer's drawing and composites its bitmap through the mask with the layer's opacity. A
// pop without a push does nothing.
void D2dCanvas::pop_layer() {
  if (layers_.empty()) return;
  Layer layer = std::move(layers_.back());
  // Removed before compositing, so that transform() and set_transform() below work with the offset
  // of the area beneath.
  layers_.pop_back();
  if (!layer.target) return;
  // Takes off the clip push_layer set around the layer's pixels. Clips pushed inside the layer
  // must be gone by now, as this pops just one.
  layer.dc->PopAxisAlignedClip();
  layer.dc->EndDraw();
  // Direct2D does not let a bitmap be drawn from while it is a context's target, so it is released
  // before it becomes a brush.
  layer.dc->SetTarget(nullptr);
  targets_->give_back_context(layer.dc);
  // Gives the bitmap back on each way out from here on, and not before, so that no other layer can
  // take it while it is being composited.
  struct GiveBack {
    D2dLayerTargets* targets;
    D2dLayerTargets::Target* t;
    ~GiveBack() { targets->give_back(t); }
  } give_back{targets_, layer.target};
  if (!layer.visible) return;
  ComPtr<ID2D1BitmapBrush> brush;
  if (FAILED(dc()->CreateBitmapBrush(layer.target->bitmap.Get(), brush.GetAddressOf()))) return;
  brush->SetOpacity(layer.opacity);
  // A brush's transform is applied ahead of the context's, so the layer's own transform is undone
  // here. With a scale of 2 and ox 40, the bitmap's corner is placed at 20, which the scale brings
  // back to 40.
  brush->SetTransform(mat(Matrix::translation(layer.ox, layer.oy) * layer.user.inverted()));
  const Matrix saved = transform();
  const PrimitiveBlend blend = primitive_blend();
  float dpi_x = 96, dpi_y = 96;
  base_->GetDpi(&dpi_x, &dpi_y);
  const float kx = dpi_x > 0 ? dpi_x / 96.0f : 1, ky = dpi_y > 0 ? dpi_y / 96.0f : 1;
  // The mask takes the layer's pixels only, not the rest of a larger bitmap.
  set_transform(Matrix::identity());
  dc()->PushAxisAlignedClip(D2D1::RectF(layer.ox, layer.oy, layer.ox + static_cast<float>(layer.width) / kx,
                                        layer.oy + static_cast<float>(layer.height) / ky),
                            D2D1_ANTIALIAS_MODE_ALIASED);
  set_transform(layer.user);
  // The composite is always laid source-over, whatever blend the caller has chosen; that blend and
  // the transform are put back afterwards.
  set_primitive_blend(PrimitiveBlend::SourceOver);
  dc()->FillGeometry(layer.mask.Get(), brush.Get());
  dc()->PopAxisAlignedClip();
  set_primitive_blend(blend);
  set_transform(saved);
}

D2dCanvas::~D2dCanvas() {
  // Layers still open are closed from the innermost outwards and their contents dropped, not
  // composited. Those without a bitmap hold nothing from the pool and are only removed.
  while (!layers_.empty()) {
    if (D2dLayerTargets::Target* t = layers_.back().target) {
      ID2D1DeviceContext* dc = layers_.back().dc;
      dc->PopAxisAlignedClip();
      dc->EndDraw();
      dc->SetTarget(nullptr);
      targets_->give_back_context(dc);
      targets_->give_back(t);
    }
    layers_.pop_back();
  }
  // Comes after the loop, so that the entries just given back count as free in this paint.
  targets_->end_paint();
}

PrimitiveBlend D2dCanvas::primitive_blend() const {
  switch (dc()->GetPrimitiveBlend()) {
    case D2D1_PRIMITIVE_BLEND_COPY: return PrimitiveBlend::Copy;
    case D2D1_PRIMITIVE_BLEND_MIN: return PrimitiveBlend::Min;
    case D2D1_PRIMITIVE_BLEND_ADD: return PrimitiveBlend::Add;
    // A blend of the device that PrimitiveBlend does not name reads as source-over.
    default: return PrimitiveBlend::SourceOver;
  }
}

void D2dCanvas::set_primitive_blend(PrimitiveBlend blend) {
  // Follows the order of PrimitiveBlend, whose value is the index.
  static const D2D1_PRIMITIVE_BLEND blends[] = {D2D1_PRIMITIVE_BLEND_SOURCE_OVER, D2D1_PRIMITIVE_BLEND_COPY,
                                                D2D1_PRIMITIVE_BLEND_MIN, D2D1_PRIMITIVE_BLEND_ADD};
  dc()->SetPrimitiveBlend(blends[static_cast<size_t>(blend) & 3]);
}

// Reads one pixel as straight colour; a position outside the image gives an empty value instead of
// failing.
Pixels::Rgba8 Pixels::at(int x, int y) const {
  if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height) return {};
  const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
  Rgba8 out;
  out.a = p[3];
  // With no alpha there is no colour to recover, and the division below would be by zero.
  if (out.a == 0) return out;
  // Undoes the premultiplication, rounding to the nearest: 64 at alpha 128 gives (16320 + 64) /
  // 128 = 128. The cap covers a channel larger than its alpha, which would pass 255.
  auto un = [&](uint8_t c) { return static_cast<uint8_t>(std::min(255, (c * 255 + out.a / 2) / out.a)); };
  out.r = un(p[2]);
  out.g = un(p[1]);
  out.b = un(p[0]);
  return out;
}

// Paints into an offscreen bitmap of width by height pixels and returns a copy of them,
// premultiplied. Both scale and dpi enlarge the drawing, and they multiply: scale 2 at 192 dots
// per inch makes one unit 4 pixels wide.
Checked<Pixels, GfxError> render_pixels(Gfx& gfx, uint32_t width, uint32_t height,
                                              const std::function<void(Canvas&)>& paint, float scale, float dpi,
                                              D2dLayerTargets* layer_targets) {
  if (width == 0 || height == 0) return std::unexpected(gfx_error("render_pixels", E_INVALIDARG));
  auto dc = create_device_context(gfx);
  if (!dc) return std::unexpected(dc.error());
  const auto format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  ComPtr<ID2D1Bitmap1> target, readback;
  HRESULT hr =
      (*dc)->CreateBitmap(D2D1::SizeU(width, height), nullptr, 0,
                          D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format, dpi, dpi), target.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1DeviceContext::CreateBitmap", hr));
  // A target bitmap cannot be mapped for reading, so a second one that the processor can read
  // takes a copy of the result.
  hr = (*dc)->CreateBitmap(
      D2D1::SizeU(width, height), nullptr, 0,
      D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format, dpi, dpi),
      readback.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1DeviceContext::CreateBitmap", hr));

  (*dc)->SetDpi(dpi, dpi);
  (*dc)->SetTarget(target.Get());
  (*dc)->BeginDraw();
  (*dc)->Clear(D2D1::ColorF(0, 0, 0, 0));
  // The scale is simply the transform the canvas starts with, so a painter that sets its own has
  // to build on transform() to keep it.
  const D2D1_MATRIX_3X2_F base = D2D1::Matrix3x2F::Scale(scale, scale);
  (*dc)->SetTransform(&base);
  {
    // The inner block destroys the canvas before EndDraw, so layers the painter left open are
    // closed while the context is still drawing.
    D2dCanvas canvas(gfx, dc->Get(), layer_targets);
    paint(canvas);
  }
  // Direct2D holds back errors of the drawing calls and reports them here, so this one check
  // covers the whole paint.
  hr = (*dc)->EndDraw();
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1DeviceContext::EndDraw", hr));
  (*dc)->SetTarget(nullptr);

  hr = readback->CopyFromBitmap(nullptr, target.Get(), nullptr);
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Bitmap::CopyFromBitmap", hr));
  D2D1_MAPPED_RECT mapped{};
  hr = readback->Map(D2D1_MAP_OPTIONS_READ, &mapped);
  if (FAILED(hr)) return std::unexpected(gfx_error("ID2D1Bitmap1::Map", hr));
  Pixels px;
  px.width = width;
  px.height = height;
  px.bgra.resize(static_cast<size_t>(width) * height * 4);
  // Copied row by row because the mapped rows may be padded: pitch can be larger than width * 4,
  // while Pixels has its rows back to back.
  for (uint32_t y = 0; y < height; ++y)
    std::copy_n(mapped.bits + static_cast<size_t>(y) * mapped.pitch, width * 4, px.bgra.data() + y * width * 4);
  readback->Unmap();
  return px;
}

Checked<void, GfxError> write_png(const Pixels& pixels, const std::wstring& path) {
  // The imaging component wants COM on this thread; a thread that already
  // has it in another mode keeps its own.
  HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Each successful initialisation, including one on a thread that already had COM, needs one
  // CoUninitialize; a failed one must have none. Declared ahead of the COM pointers, it is
  // destroyed after them, so they are released while COM is still up.
  struct Uninit {
    HRESULT hr;
    ~Uninit() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } uninit{init};

  // Straight alpha for the file.
  std::vector<uint8_t> straight(pixels.bgra.size());
  // The same rounding and cap as in Pixels::at, with the bytes left in blue, green, red order, as
  // the pixel format below expects. Pixels without alpha are written as zeros.
  for (size_t i = 0; i + 3 < pixels.bgra.size(); i += 4) {
    const uint8_t a = pixels.bgra[i + 3];
    for (int c = 0; c < 3; ++c)
      straight[i + c] = a ? static_cast<uint8_t>(std::min(255, (pixels.bgra[i + c] * 255 + a / 2) / a)) : 0;
    straight[i + 3] = a;
  }

  ComPtr<IWICImagingFactory> wic;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
  if (FAILED(hr)) return std::unexpected(gfx_error("CoCreateInstance(WICImagingFactory)", hr));
  ComPtr<IWICStream> stream;
  hr = wic->CreateStream(stream.GetAddressOf());
  // From here each step runs only if the one before succeeded, so hr keeps the first failure for
  // the error returned.
  if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
  if (FAILED(hr)) return std::unexpected(gfx_error("IWICStream::InitializeFromFilename", hr));
  ComPtr<IWICBitmapEncoder> encoder;
  hr = wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (FAILED(hr)) return std::unexpected(gfx_error("IWICBitmapEncoder::Initialize", hr));
  ComPtr<IWICBitmapFrameEncode> frame;
  hr = encoder->CreateNewFrame(frame.GetAddressOf(), nullptr);
  if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
  if (SUCCEEDED(hr)) hr = frame->SetSize(pixels.width, pixels.height);
  WICPixelFormatGUID fmt = GUID_WICPixelFormat32bppBGRA;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&fmt);
  // SetPixelFormat may replace fmt with the nearest format the encoder supports. The bytes are
  // laid out for 32-bit BGRA only, so another format is treated as a failure.
  if (SUCCEEDED(hr) && fmt != GUID_WICPixelFormat32bppBGRA) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(hr))
    hr = frame->WritePixels(pixels.height, pixels.width * 4, static_cast<UINT>(straight.size()), straight.data());
  // The frame has to be committed before the encoder, whose own commit finishes the file.
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (FAILED(hr)) return std::unexpected(gfx_error("PNG encoder", hr));
  return {};
}

}  // namespace velka
