#include "comp/display_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "comp/hash.h"
#include "comp/picture.h"

namespace velka {

namespace {

bool empty(const RectF& r) { return !(r.w > 0) || !(r.h > 0); }

// How far a unit of the transform reaches in pixels, for stroke widths.
float transform_reach(const Matrix& m) {
  return std::max(std::hypot(m.m11, m.m12), std::hypot(m.m21, m.m22));
}

// The drawing brush of a composition brush over an area (the shape's or
// sprite's bounds, which relative gradients are mapped to), the opacity
// folded in; none for a brush that draws nothing here.
std::optional<Brush> drawing_brush(const CompositionBrush* b, const RectF& area, float opacity) {
  auto at = [&](bool absolute, Vec2 p) {
    return absolute ? Point{p.x, p.y} : Point{area.x + p.x * area.w, area.y + p.y * area.h};
  };
  auto any_visible = [](const std::vector<GradientStop>& stops) {
    return std::any_of(stops.begin(), stops.end(), [](const GradientStop& s) { return s.colour.a > 0; });
  };
  if (const auto* c = dynamic_cast<const CompositionColorBrush*>(b)) {
    Brush out(c->colour().times_alpha(opacity));
    if (!(out.colour.a > 0)) return std::nullopt;
    return out;
  }
  if (const auto* l = dynamic_cast<const CompositionLinearGradientBrush*>(b)) {
    if (!any_visible(l->stops) || !(opacity > 0)) return std::nullopt;
    Brush out = Brush::linear(at(l->absolute, l->start_point()), at(l->absolute, l->end_point()), l->stops);
    out.opacity = opacity;
    return out;
  }
  if (const auto* r = dynamic_cast<const CompositionRadialGradientBrush*>(b)) {
    if (!any_visible(r->stops) || !(opacity > 0)) return std::nullopt;
    const Vec2 radius = r->ellipse_radius();
    const float rx = r->absolute ? radius.x : radius.x * area.w, ry = r->absolute ? radius.y : radius.y * area.h;
    if (!(rx > 0) || !(ry > 0)) return std::nullopt;
    Brush out = Brush::radial(at(r->absolute, r->ellipse_center()), rx, ry, r->stops);
    out.opacity = opacity;
    return out;
  }
  return std::nullopt;
}

// What drawing_brush folded into an item's brush.
void faded(DisplayItem& item, const CompositionBrush* b, float opacity) {
  item.fade = opacity;
  if (const auto* c = dynamic_cast<const CompositionColorBrush*>(b)) item.solid_alpha = c->colour().a;
}

Brush unfaded_brush(const DisplayItem& item) {
  Brush b = item.brush;
  if (b.kind == Brush::Kind::Solid) b.colour.a = item.solid_alpha;
  else b.opacity = 1;
  return b;
}

bool is_solid(const CompositionBrush* b) { return !b || dynamic_cast<const CompositionColorBrush*>(b) != nullptr; }

// A circle in one colour draws the same pixels at every turn about its
// centre (the dial's ornament turning): without the turn it keeps its
// content and its place, so it is neither damaged nor drawn again.
void turn_out_of_circle(const Geometry& g, Matrix& m) {
  if (g.kind != Geometry::Kind::Ellipse || g.rx != g.ry || (m.m12 == 0 && m.m21 == 0)) return;
  const float s = std::hypot(m.m11, m.m12);
  constexpr float kNoise = 1e-5f;  // a turn's sine and cosine multiplied out
  if (!(s > 0) || std::fabs(m.m11 - m.m22) > kNoise * s || std::fabs(m.m12 + m.m21) > kNoise * s) return;
  const Point c{g.rect.x + g.rect.w / 2, g.rect.y + g.rect.h / 2};
  const Point at = m.apply(c);
  const float k = std::round(s * 4096) / 4096;
  // A 1/256 pixel is no visible move; the turn's noise then moves nothing.
  auto pixel = [](float v) { return std::round(v * 256) / 256; };
  m = {k, 0, 0, k, pixel(at.x - k * c.x), pixel(at.y - k * c.y)};
}

// A rectangle's geometry without its height: what stays the same while it
// grows or shrinks at its bottom edge.
Geometry heightless(Geometry g) {
  if (g.kind == Geometry::Kind::Rect || g.kind == Geometry::Kind::RoundedRect) g.rect.h = 0;
  return g;
}

// What an item draws at full opacity, wherever its transform puts it.
uint64_t content_of(const DisplayItem& item) {
  Hasher content;
  content.u(static_cast<uint64_t>(item.kind)).geometry(item.geometry);
  if (item.fade == 1) content.brush(item.brush);
  else content.brush(unfaded_brush(item));
  content.f(item.stroke_width).rect(item.picture_clip);
  if (item.stroke_style) content.stroke(*item.stroke_style);
  if (item.picture) content.u(item.picture->content_hash());
  return content.h;
}

}  // namespace

void move_to_origin(Geometry& g, Matrix& transform) {
  if (g.kind != Geometry::Kind::Rect && g.kind != Geometry::Kind::RoundedRect && g.kind != Geometry::Kind::Ellipse)
    return;
  if (g.rect.x == 0 && g.rect.y == 0) return;
  transform = Matrix::translation(g.rect.x, g.rect.y) * transform;
  g.rect.x = g.rect.y = 0;
}

namespace {

struct Builder {
  DisplayList& out;
  std::vector<RectF> clips;  // window-pixel bounds of the clips around

  RectF clip_bounds(RectF r) const {
    for (const RectF& c : clips) r = intersect_rect(r, c);
    return r;
  }

  void leaf(DisplayItem item, const Hasher& context, const Hasher& stem, const RectF& local_bounds, float spread) {
    // A shape of no area draws nothing (a card before its first rect, a
    // collapsed one); a stroke of a line still shows.
    if (item.kind != DisplayItem::Kind::Stroke && (empty(local_bounds) || empty(item.geometry.rect)) &&
        item.kind != DisplayItem::Kind::Picture && item.geometry.kind != Geometry::Kind::Path)
      return;
    if (item.kind == DisplayItem::Kind::Stroke && !(local_bounds.w > 0) && !(local_bounds.h > 0)) return;
    RectF b = transformed_bounds(local_bounds, item.transform).inflated(spread + 1);  // antialiasing
    item.bounds = clip_bounds(b);
    if (empty(item.bounds)) return;
    item.local_bounds = local_bounds;
    item.spread = spread;
    item.content = content_of(item);
    Hasher h = context;
    h.u(item.content).f(item.fade).matrix(item.transform);
    item.hash = h.h;
    // A picture whose surface only grew keeps its place: the replay
    // clips it to the surface, whose bottom is compared with the pictures.
    RectF surface = item.picture_clip;
    surface.h = 0;
    Hasher place = stem;
    place.u(static_cast<uint64_t>(item.kind)).rect(surface).f(item.opacity).matrix(item.transform);
    item.place = place.h;
    Hasher own;
    own.u(static_cast<uint64_t>(item.kind)).geometry(heightless(item.geometry));
    if (item.fade == 1) own.brush(item.brush);
    else own.brush(unfaded_brush(item));
    own.f(item.stroke_width).rect(item.picture_clip);
    if (item.stroke_style) own.stroke(*item.stroke_style);
    if (item.picture) own.u(item.picture->content_hash());
    Hasher st = stem;
    st.u(own.h).f(item.fade).matrix(item.transform);
    item.stem = st.h;
    Hasher unplaced = context;
    unplaced.u(item.content).f(item.fade);
    item.unplaced = unplaced.h;
    out.items.push_back(std::move(item));
  }

  // A stroke of a line or circle trimmed off part of its outline: the
  // whole stroke as it will be listed once nothing is trimmed, when the
  // trimmed one draws a part of its pixels (the same brush over it, caps
  // alike at both ends, a circle not an ellipse).
  static std::shared_ptr<const DisplayTrim> trim_of(const CompositionSpriteShape& s, const DisplayItem& item,
                                                    const Matrix& world, float opacity) {
    const CompositionGeometry& cg = *s.geometry();
    const float from = std::clamp(cg.trim_start(), 0.0f, 1.0f), to = std::clamp(cg.trim_end(), 0.0f, 1.0f);
    if ((from == 0 && to == 1) || !(to > from) || item.geometry.kind != Geometry::Kind::Path) return nullptr;
    if (s.stroke_start_cap != s.stroke_end_cap ||
        (s.stroke_start_cap != CapStyle::Flat && s.stroke_start_cap != CapStyle::Round))
      return nullptr;
    auto t = std::make_shared<DisplayTrim>();
    t->round = s.stroke_start_cap == CapStyle::Round;
    t->half = item.stroke_width / 2;
    t->from = from + cg.trim_offset();
    t->to = to + cg.trim_offset();
    if (const auto* line = dynamic_cast<const CompositionLineGeometry*>(&cg)) {
      if (cg.trim_offset() != 0) return nullptr;  // an offset line is clamped, not wrapped
      t->a = {line->start().x, line->start().y};
      t->b = {line->end().x, line->end().y};
      if (t->a.x == t->b.x && t->a.y == t->b.y) return nullptr;
    } else if (const auto* ellipse = dynamic_cast<const CompositionEllipseGeometry*>(&cg)) {
      const Vec2 r = ellipse->radius();
      if (r.x != r.y || !(r.x > 0)) return nullptr;
      t->circle = true;
      t->a = {ellipse->center().x, ellipse->center().y};
      t->radius = r.x;
    } else {
      return nullptr;
    }
    // Listed as the whole stroke would be: moved and turned as its shape is.
    DisplayItem whole = item;
    whole.geometry = cg.untrimmed();
    whole.transform = s.local_transform() * world;
    if (is_solid(s.fill_brush.get()) && is_solid(s.stroke_brush.get())) {
      move_to_origin(whole.geometry, whole.transform);
      turn_out_of_circle(whole.geometry, whole.transform);
    }
    const RectF local = geometry_bounds(whole.geometry);
    auto brush = drawing_brush(s.stroke_brush.get(), local, opacity);
    if (!brush || Hasher{}.brush(*brush).h != Hasher{}.brush(item.brush).h) return nullptr;
    t->geometry = whole.geometry;
    t->transform = whole.transform;
    t->local_bounds = local;
    t->spread = item.stroke_width * transform_reach(whole.transform) / 2;
    t->content = content_of(whole);
    return t;
  }

  void shapes(const ShapeVisual& v, const Matrix& world, const Hasher& context, const Hasher& stem, float opacity) {
    for (size_t i = 0; i < v.shapes.size(); ++i) {
      const CompositionSpriteShape& s = *v.shapes[i];
      if (!s.geometry()) continue;
      Hasher h = context, hs = stem;
      h.u(0x5a).u(i);
      hs.u(0x5a).u(i);
      Matrix m = s.local_transform() * world;
      Geometry g = s.geometry()->geometry();
      // A card that moves by its geometry's offset keeps its content: the
      // offset goes into the transform.
      if (is_solid(s.fill_brush.get()) && is_solid(s.stroke_brush.get())) {
        move_to_origin(g, m);
        turn_out_of_circle(g, m);
      }
      RectF local = geometry_bounds(g);
      if (auto fill = drawing_brush(s.fill_brush.get(), local, opacity)) {
        DisplayItem item;
        faded(item, s.fill_brush.get(), opacity);
        item.kind = DisplayItem::Kind::Fill;
        item.transform = m;
        item.geometry = g;
        item.brush = std::move(*fill);
        leaf(std::move(item), h, hs, local, 0);
      }
      float width = s.stroke_thickness();
      auto stroke = width > 0 ? drawing_brush(s.stroke_brush.get(), local, opacity) : std::nullopt;
      if (stroke) {
        DisplayItem item;
        faded(item, s.stroke_brush.get(), opacity);
        item.kind = DisplayItem::Kind::Stroke;
        item.transform = m;
        item.geometry = std::move(g);
        item.brush = std::move(*stroke);
        item.stroke_width = width;
        if (s.stroke_start_cap != CapStyle::Flat || s.stroke_end_cap != CapStyle::Flat) {
          StrokeStyle style;
          style.start_cap = s.stroke_start_cap;
          style.end_cap = s.stroke_end_cap;
          item.stroke_style = style;
        }
        item.trim = trim_of(s, item, world, opacity);
        leaf(std::move(item), h, hs, local, width * transform_reach(m) / 2);
      }
    }
  }

  void sprite(const SpriteVisual& v, const Matrix& world, Vec2 size, const Hasher& context, const Hasher& stem,
              float opacity) {
    if (!(size.x > 0) || !(size.y > 0) || !v.brush) return;
    Hasher h = context, hs = stem;
    h.u(0x5b);
    hs.u(0x5b);
    if (!dynamic_cast<const CompositionSurfaceBrush*>(v.brush.get())) {
      const RectF local{0, 0, size.x, size.y};
      if (auto brush = drawing_brush(v.brush.get(), local, opacity)) {
        DisplayItem item;
        faded(item, v.brush.get(), opacity);
        item.kind = DisplayItem::Kind::Fill;
        item.transform = world;
        item.geometry = Geometry::rectangle(local);
        item.brush = std::move(*brush);
        leaf(std::move(item), h, hs, local, 0);
      }
      return;
    }
    const auto* sb = dynamic_cast<const CompositionSurfaceBrush*>(v.brush.get());
    if (!sb || !sb->surface() || !sb->surface()->picture()) return;
    const DrawingSurface& surface = *sb->surface();
    // The surface stretched over the sprite; the picture is in units of
    // 1 / scale pixels of the surface.
    float k = surface.scale();
    float sx = size.x / static_cast<float>(surface.width()), sy = size.y / static_cast<float>(surface.height());
    DisplayItem item;
    item.kind = DisplayItem::Kind::Picture;
    item.transform = Matrix::scale(k * sx, k * sy) * world;
    item.picture = surface.picture();
    item.picture_clip = {0, 0, static_cast<float>(surface.width()) / k, static_cast<float>(surface.height()) / k};
    item.opacity = opacity;
    item.fade = opacity;
    const RectF local = item.picture_clip;
    leaf(std::move(item), h, hs, local, 0);
  }

  // Opacity that cannot be folded into one brush (overlapping shapes,
  // children, a painted picture) gets a group of its own.
  static bool needs_group(const Visual& v) {
    if (v.kind() == Visual::Kind::Sprite) {
      const auto& s = static_cast<const SpriteVisual&>(v);
      return !is_solid(s.brush.get()) || s.children().size() > 0;
    }
    if (v.kind() == Visual::Kind::Shape) {
      const auto& s = static_cast<const ShapeVisual&>(v);
      return s.shapes.size() > 1 || s.children().size() > 0;
    }
    return static_cast<const ContainerVisual&>(v).children().size() > 0;
  }

  void visit(const Visual& v, const Matrix& parent_world, Vec2 parent_size, const Hasher& parent_context,
             const Hasher& parent_stem, float inherited_opacity) {
    if (!v.is_visible()) return;
    float opacity = std::clamp(v.opacity(), 0.0f, 1.0f);
    if (!(opacity > 0)) return;
    Vec2 size = v.resolved_size(parent_size);
    Matrix world = v.local_transform() * parent_world;
    Hasher context = parent_context, stem = parent_stem;

    const Geometry* clip = nullptr;
    Geometry clip_geometry;
    if (v.clip && v.clip->geometry()) {
      clip_geometry = v.clip->geometry()->geometry();
      clip = &clip_geometry;
    }
    bool group = clip || (opacity < 1 && needs_group(v));
    size_t begin = out.items.size();
    float leaf_opacity = inherited_opacity * (group ? 1.0f : opacity);
    if (group) {
      DisplayItem g;
      g.kind = DisplayItem::Kind::BeginGroup;
      g.transform = world;
      g.opacity = opacity < 1 ? opacity : 1.0f;
      if (clip) {
        g.clipped = true;
        g.geometry = *clip;
      }
      context.u(0x6a).f(g.opacity).matrix(world);
      stem.u(0x6a).f(g.opacity).matrix(world);
      if (clip) {
        context.geometry(*clip);
        stem.geometry(heightless(*clip));
      }
      g.hash = context.h;
      g.stem = stem.h;
      out.items.push_back(std::move(g));
      RectF cb = clip ? transformed_bounds(geometry_bounds(*clip), world).inflated(1)
                      : RectF{-1e9f, -1e9f, 2e9f, 2e9f};
      clips.push_back(cb);
      leaf_opacity = 1;
    }

    if (v.kind() == Visual::Kind::Sprite)
      sprite(static_cast<const SpriteVisual&>(v), world, size, context, stem, leaf_opacity);
    else if (v.kind() == Visual::Kind::Shape)
      shapes(static_cast<const ShapeVisual&>(v), world, context, stem, leaf_opacity);
    const auto& kids = static_cast<const ContainerVisual&>(v).children().items();
    const bool perspective = v.has_perspective();
    for (size_t i = 0; i < kids.size(); ++i) {
      Hasher child = context, child_stem = stem;
      child.u(0x7c).u(i);
      child_stem.u(0x7c).u(i);
      // Under a perspective every child lies in a plane of its own depth.
      const Matrix kid_world = perspective ? v.local_transform_at_depth(kids[i]->offset().z) * parent_world : world;
      visit(*kids[i], kid_world, size, child, child_stem, leaf_opacity);
    }

    if (group) {
      clips.pop_back();
      if (out.items.size() == begin + 1) {  // nothing drawn inside
        out.items.pop_back();
        return;
      }
      RectF covered{};
      for (size_t i = begin + 1; i < out.items.size(); ++i) covered = union_rect(covered, out.items[i].bounds);
      out.items[begin].bounds = covered;
      out.items[begin].group_end = static_cast<uint32_t>(out.items.size());
      DisplayItem end;
      end.kind = DisplayItem::Kind::EndGroup;
      out.items.push_back(std::move(end));
    }
  }
};

}  // namespace

DisplayItem unfaded(const DisplayItem& item) {
  DisplayItem full = item;
  if (item.fade == 1) return full;
  full.fade = 1;
  if (item.kind == DisplayItem::Kind::Picture) full.opacity = 1;
  else full.brush = unfaded_brush(item);
  return full;
}

RectF union_rect(const RectF& a, const RectF& b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  float x1 = std::max(a.right(), b.right()), y1 = std::max(a.bottom(), b.bottom());
  return {x0, y0, x1 - x0, y1 - y0};
}

void build_display_list(const Visual& root, float width, float height, DisplayList& list) {
  list.items.clear();
  list.width = width;
  list.height = height;
  Builder b{list, {{0, 0, width, height}}};
  b.visit(root, Matrix::identity(), {width, height}, Hasher{}, Hasher{}, 1.0f);
}

DisplayList build_display_list(const Visual& root, float width, float height) {
  DisplayList list;
  build_display_list(root, width, height, list);
  return list;
}

namespace {

bool plain(const DisplayItem& i) { return i.kind == DisplayItem::Kind::Fill || i.kind == DisplayItem::Kind::Stroke; }

// How far any point the item draws lies apart under the two transforms: at
// its outline's corners when it is made of lines (the same for every line
// of a turning star, so they are drawn again together), else at its
// bounds' corners.
float moved_by(const Matrix& a, const Matrix& b, const DisplayItem& item) {
  float most = 0;
  auto at = [&](Point p) {
    const Point pa = a.apply(p), pb = b.apply(p);
    most = std::max(most, std::hypot(pa.x - pb.x, pa.y - pb.y));
  };
  const Geometry& g = item.geometry;
  const bool lines = g.kind == Geometry::Kind::Path && !g.path.figures.empty() &&
                     std::all_of(g.path.figures.begin(), g.path.figures.end(), [](const PathFigure& f) {
                       return std::all_of(f.segments.begin(), f.segments.end(),
                                          [](const PathSegment& s) { return s.kind == PathSegment::Kind::Line; });
                     });
  if (lines) {
    for (const PathFigure& f : g.path.figures) {
      at(f.start);
      for (const PathSegment& s : f.segments) at(s.to);
    }
    return most;
  }
  const RectF& r = item.local_bounds;
  for (const Point p : {Point{r.x, r.y}, Point{r.right(), r.y}, Point{r.x, r.bottom()}, Point{r.right(), r.bottom()}})
    at(p);
  return most;
}

}  // namespace

size_t hold_small_moves(const DisplayList& last, DisplayList& next, float step, HeldMoves& held) {
  if (last.width != next.width || last.height != next.height) {
    held.moving.clear();
    return 0;
  }
  held.hashes.clear();
  held.by_unplaced.clear();
  for (uint32_t i = 0; i < last.items.size(); ++i) {
    const DisplayItem& item = last.items[i];
    held.hashes.push_back(item.hash);
    if (plain(item)) held.by_unplaced.push_back({item.unplaced, i});
  }
  std::sort(held.hashes.begin(), held.hashes.end());
  std::sort(held.by_unplaced.begin(), held.by_unplaced.end());
  // Items that moved less than a step, and where the frame before drew
  // each; what shares a transform with one that moved a step (the lines of
  // one turning star) goes with it, so they stay together.
  struct Creeping {
    size_t at;
    uint32_t was;
    uint64_t turn;
  };
  std::vector<Creeping> creeping;
  std::vector<uint64_t> stepped;
  for (size_t i = 0; i < next.items.size(); ++i) {
    const DisplayItem& item = next.items[i];
    if (!plain(item) || std::binary_search(held.hashes.begin(), held.hashes.end(), item.hash)) continue;
    const auto [lo, hi] = std::equal_range(held.by_unplaced.begin(), held.by_unplaced.end(),
                                           std::pair<uint64_t, uint32_t>{item.unplaced, 0},
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
    if (hi - lo != 1) continue;  // new, or one of several alike
    const DisplayItem& was = last.items[lo->second];
    const uint64_t turn = Hasher{}.matrix(item.transform).h;
    if (!(moved_by(was.transform, item.transform, item) < step)) {
      stepped.push_back(turn);
      continue;
    }
    // Where it really was in the frame before, if it was held there too:
    // there it came to rest.
    const auto before = std::lower_bound(held.moving.begin(), held.moving.end(),
                                         std::pair<uint64_t, uint64_t>{item.unplaced, 0});
    if (before != held.moving.end() && before->first == item.unplaced && before->second == item.hash) continue;
    creeping.push_back({i, lo->second, turn});
  }
  std::sort(stepped.begin(), stepped.end());
  std::vector<std::pair<uint64_t, uint64_t>> moving;
  size_t n = 0;
  for (const Creeping& c : creeping) {
    if (std::binary_search(stepped.begin(), stepped.end(), c.turn)) continue;
    DisplayItem& item = next.items[c.at];
    moving.push_back({item.unplaced, item.hash});
    item = last.items[c.was];
    item.held = true;
    ++n;
  }
  std::sort(moving.begin(), moving.end());
  held.moving = std::move(moving);
  if (n == 0) return 0;
  // The groups around cover what their items now cover.
  for (size_t b = next.items.size(); b-- > 0;) {
    DisplayItem& g = next.items[b];
    if (g.kind != DisplayItem::Kind::BeginGroup) continue;
    RectF covered{};
    for (size_t i = b + 1; i < g.group_end && i < next.items.size(); ++i)
      covered = union_rect(covered, next.items[i].bounds);
    g.bounds = covered;
  }
  return n;
}

namespace {

float area_of(const RectF& r) { return empty(r) ? 0 : r.w * r.h; }

RectF whole_pixels(const RectF& r, const RectF& window) {
  const float x0 = std::floor(r.x), y0 = std::floor(r.y);
  const float x1 = std::ceil(r.right()), y1 = std::ceil(r.bottom());
  return intersect_rect({x0, y0, x1 - x0, y1 - y0}, window);
}

// Two damaged areas are drawn as one when they overlap, or when one
// rectangle around both is not much more than the two: a few more pixels
// cost less than another pass over the items.
bool join_cheaply(const RectF& a, const RectF& b) {
  constexpr float kSlack = 64 * 64;
  return area_of(union_rect(a, b)) <= 1.25f * (area_of(a) + area_of(b)) + kSlack;
}

// What of `a` lies outside `b`: up to four rectangles, the rows above and
// below `b` across `a`, and beside `b` in its rows.
std::vector<RectF> outside(const RectF& a, const RectF& b) {
  const RectF c = intersect_rect(a, b);
  if (empty(c)) return {a};
  std::vector<RectF> out;
  auto keep = [&](const RectF& r) {
    if (!empty(r)) out.push_back(r);
  };
  keep({a.x, a.y, a.w, c.y - a.y});
  keep({a.x, c.bottom(), a.w, a.bottom() - c.bottom()});
  keep({a.x, c.y, c.x - a.x, c.h});
  keep({c.right(), c.y, a.right() - c.right(), c.h});
  return out;
}

// Joins until no two parts overlap or (when `cheaply`) join cheaply, then
// joins the pair that adds the least until at most kDamageParts are left.
// Two that overlap but would join dearly (a text's new line and the corner
// of a card's edge that moved past it) are kept apart when one of them,
// cut by the other, is left in one or two pieces.
std::vector<RectF> join_parts(std::vector<RectF> parts, bool cheaply) {
  // Cuts are bounded, so that pieces joining again cannot go on for ever.
  int cuts = 16;
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < parts.size() && !joined; ++i)
      for (size_t j = i + 1; j < parts.size() && !joined; ++j) {
        const bool overlap = !empty(intersect_rect(parts[i], parts[j]));
        const bool cheap = cheaply && join_cheaply(parts[i], parts[j]);
        if (!overlap && !cheap) continue;
        joined = true;
        if (overlap && !cheap && cuts > 0) {
          std::vector<RectF> rest_j = outside(parts[j], parts[i]), rest_i = outside(parts[i], parts[j]);
          const bool cut_i = rest_i.size() < rest_j.size();
          std::vector<RectF>& rest = cut_i ? rest_i : rest_j;
          if (rest.size() <= 2) {
            --cuts;
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(cut_i ? i : j));
            parts.insert(parts.end(), rest.begin(), rest.end());
            continue;
          }
        }
        parts[i] = union_rect(parts[i], parts[j]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
      }
  }
  while (parts.size() > kDamageParts) {
    size_t bi = 0, bj = 1;
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < parts.size(); ++i)
      for (size_t j = i + 1; j < parts.size(); ++j) {
        const float added = area_of(union_rect(parts[i], parts[j])) - area_of(parts[i]) - area_of(parts[j]);
        if (added < best) best = added, bi = i, bj = j;
      }
    parts[bi] = union_rect(parts[bi], parts[bj]);
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(bj));
    // A joined part may now overlap another.
    for (bool joined = true; joined;) {
      joined = false;
      for (size_t j = 0; j < parts.size() && !joined; ++j)
        if (j != bi && !empty(intersect_rect(parts[bi], parts[j]))) {
          parts[bi] = union_rect(parts[bi], parts[j]);
          parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
          if (j < bi) --bi;
          joined = true;
        }
    }
  }
  return parts;
}

}  // namespace

namespace {


// Whether moving pixels up or down inside `area` keeps every item of the
// list but the picture at `moved` as it was: each other item that reaches
// the area is a plain fill or rim that looks the same from row to row
// there, and so is every clip around the picture and those items.
bool moves_cleanly(const DisplayList& list, size_t moved, const RectF& area) {
  std::vector<size_t> open;  // the groups around the item
  auto clips_hold = [&] {
    return std::all_of(open.begin(), open.end(), [&](size_t g) {
      const DisplayItem& group = list.items[g];
      return !group.clipped || same_down(group.geometry, group.transform, area);
    });
  };
  for (size_t i = 0; i < list.items.size(); ++i) {
    const DisplayItem& item = list.items[i];
    if (item.kind == DisplayItem::Kind::BeginGroup) {
      open.push_back(i);
      continue;
    }
    if (item.kind == DisplayItem::Kind::EndGroup) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    if (i == moved) {
      if (!clips_hold()) return false;
      continue;
    }
    if (empty(intersect_rect(item.bounds, area))) continue;
    const bool plain = (item.kind == DisplayItem::Kind::Fill ||
                        (item.kind == DisplayItem::Kind::Stroke && !item.stroke_style)) &&
                       item.brush.kind == Brush::Kind::Solid && same_down(item.geometry, item.transform, area);
    if (!plain || !clips_hold()) return false;
  }
  return true;
}

// Where a rectangle or rounded rectangle that only moved its bottom edge
// (an item's own or a clip's) changed its pixels: the rows the edge moved
// through, across its width (`band`), and above them only its corners,
// where the rounding went down with the edge: from `top`, the columns left
// of `left_in` and right of `right_in`. All in whole pixels.
struct EdgeMove {
  RectF band;
  float top = 0, left_in = 0, right_in = 0;
};

// Nothing when it did not move, none when it is not one that can be told.
// `spread` is how far the item's ink reaches past its shape (a rim).
std::optional<std::optional<EdgeMove>> bottom_moved(const Geometry& was, const Geometry& now, const Matrix& m,
                                                    float spread, const RectF& across) {
  if (was.kind != now.kind || (now.kind != Geometry::Kind::Rect && now.kind != Geometry::Kind::RoundedRect) ||
      !m.upright() || was.rect.x != now.rect.x || was.rect.y != now.rect.y || was.rect.w != now.rect.w ||
      was.rx != now.rx || was.ry != now.ry)
    return std::nullopt;
  if (was.rect.h == now.rect.h) return std::optional<EdgeMove>{};
  const float b0 = m.apply({0, was.rect.bottom()}).y, b1 = m.apply({0, now.rect.bottom()}).y;
  const bool round = now.kind == Geometry::Kind::RoundedRect;
  const float ry = round ? now.ry * m.m22 : 0, rx = round ? now.rx * m.m11 : 0;
  const float reach = spread + 1;  // antialiasing
  const float y0 = std::max(std::floor(std::min(b0, b1) - reach - 1), std::floor(across.y));
  const float y1 = std::min(std::ceil(std::max(b0, b1) + reach + 1), std::ceil(across.bottom()));
  const float x0 = std::floor(across.x), x1 = std::ceil(across.right());
  if (!(y1 > y0) || !(x1 > x0)) return std::optional<EdgeMove>{};
  EdgeMove e;
  e.band = {x0, y0, x1 - x0, y1 - y0};
  e.top = e.band.y;
  e.left_in = e.right_in = e.band.x;
  if (ry > 0 && rx > 0) {
    const float left = m.apply({now.rect.x, 0}).x, right = m.apply({now.rect.right(), 0}).x;
    e.top = std::max(std::floor(y0 - ry), std::floor(across.y));
    e.left_in = std::min(std::ceil(left + rx + reach), e.band.right());
    e.right_in = std::max(std::floor(right - rx - reach), e.left_in);
  } else {
    e.right_in = e.band.right();
  }
  return std::optional<EdgeMove>{e};
}

// Edges that moved over the same rows (a card, its rim, its shadows and the
// clip it holds) are drawn as their corners and one band between: three
// parts that do not overlap.
void join_edge(std::vector<EdgeMove>& edges, const EdgeMove& e) {
  const auto reach = [](const EdgeMove& m) { return RectF{m.band.x, m.top, m.band.w, m.band.bottom() - m.top}; };
  for (EdgeMove& x : edges) {
    if (empty(intersect_rect(reach(x), reach(e)))) continue;
    const float left = std::min(x.band.x, e.band.x), right = std::max(x.band.right(), e.band.right());
    const float y0 = std::min(x.band.y, e.band.y), y1 = std::max(x.band.bottom(), e.band.bottom());
    x.band = {left, y0, right - left, y1 - y0};
    x.top = std::min(x.top, e.top);
    x.left_in = std::max(x.left_in, e.left_in);
    x.right_in = std::min(x.right_in, e.right_in);
    return;
  }
  edges.push_back(e);
}

std::vector<RectF> edge_parts(const EdgeMove& e) {
  const RectF& b = e.band;
  if (!(e.right_in > e.left_in)) return {{b.x, e.top, b.w, b.bottom() - e.top}};
  return {{b.x, e.top, e.left_in - b.x, b.bottom() - e.top},
          {e.left_in, b.y, e.right_in - e.left_in, b.h},
          {e.right_in, e.top, b.right() - e.right_in, b.bottom() - e.top}};
}

}  // namespace

RectF PixelMove::uncovered() const {
  const auto rows = static_cast<float>(std::abs(dy));
  if (!(rows < area.h)) return area;
  return dy < 0 ? RectF{area.x, area.bottom() - rows, area.w, rows} : RectF{area.x, area.y, area.w, rows};
}

DisplayChanges display_changes(const DisplayList& before, const DisplayList& after, bool allow_moves) {
  DisplayChanges out;
  const RectF window{0, 0, after.width, after.height};
  if (before.width != after.width || before.height != after.height) {
    if (!empty(window)) out.parts = out.apart = {window};
    return out;
  }
  auto hashes = [](const DisplayList& l, bool groups) {
    std::vector<uint64_t> h;
    for (const DisplayItem& i : l.items)
      if ((i.kind == DisplayItem::Kind::BeginGroup) == groups && i.kind != DisplayItem::Kind::EndGroup)
        h.push_back(i.hash);
    std::sort(h.begin(), h.end());
    return h;
  };
  std::vector<uint64_t> old_hashes = hashes(before, false), new_hashes = hashes(after, false);
  std::vector<RectF>& parts = out.parts;
  std::vector<EdgeMove> edges;  // bottom edges that moved
  auto add = [&](const RectF& r) {
    const RectF px = whole_pixels(r, window);
    if (!empty(px)) parts.push_back(px);
  };
  auto missing = [&](const DisplayList& l, const std::vector<uint64_t>& other, bool groups) {
    std::vector<const DisplayItem*> found;
    for (const DisplayItem& i : l.items) {
      if ((i.kind == DisplayItem::Kind::BeginGroup) != groups || i.kind == DisplayItem::Kind::EndGroup) continue;
      if (!std::binary_search(other.begin(), other.end(), i.hash)) found.push_back(&i);
    }
    return found;
  };
  std::vector<const DisplayItem*> gone = missing(before, new_hashes, false), come = missing(after, old_hashes, false);
  // A picture painted again in the same place (a countdown's next second,
  // an answer's next words) damages only where its drawing changed; a
  // clip in it that scrolled by whole pixels moves them.
  for (const DisplayItem*& now : come) {
    if (now->kind != DisplayItem::Kind::Picture) continue;
    auto was = std::find_if(gone.begin(), gone.end(), [&](const DisplayItem* g) {
      return g && g->kind == DisplayItem::Kind::Picture && g->place == now->place;
    });
    if (was == gone.end()) continue;
    auto change = picture_change(*(*was)->picture, *now->picture);
    if (!change) continue;
    const Matrix& m = now->transform;
    bool moved = false;
    std::vector<RectF> cut_edges;  // of a clip whose pixels moved: drawn again
    if (allow_moves && change->move && m.upright()) {
      const float rows = change->move->dy * m.m22;
      const int dy = static_cast<int>(std::lround(rows));
      const RectF area = intersect_rect(intersect_rect(transformed_bounds(change->move->area, m), window),
                                        intersect_rect(now->bounds, (*was)->bounds));
      // Only whole pixels move; those the clip's edge cuts are drawn.
      const float x0 = std::ceil(area.x), y0 = std::ceil(area.y);
      const float x1 = std::floor(area.right()), y1 = std::floor(area.bottom());
      const RectF px = x1 > x0 && y1 > y0 ? RectF{x0, y0, x1 - x0, y1 - y0} : RectF{};
      if (dy != 0 && std::fabs(rows - static_cast<float>(dy)) < 1e-3f && px.h > static_cast<float>(std::abs(dy)) &&
          moves_cleanly(after, static_cast<size_t>(now - after.items.data()), px) &&
          moves_cleanly(before, static_cast<size_t>(*was - before.items.data()), px)) {
        out.moves.push_back({px, dy});
        // The rows the move uncovers, and the cut edges.
        add(out.moves.back().uncovered());
        const RectF edge = whole_pixels(area, window);
        cut_edges = {{edge.x, edge.y, edge.w, px.y - edge.y},
                     {edge.x, px.bottom(), edge.w, edge.bottom() - px.bottom()},
                     {edge.x, px.y, px.x - edge.x, px.h},
                     {px.right(), px.y, edge.right() - px.right(), px.h}};
        for (const RectF& e : cut_edges) add(e);
        moved = true;
      }
    }
    // A surface that only grew right or down (an answer's panel a line
    // taller) still holds what it drew before where it was.
    const RectF& was_clip = (*was)->picture_clip;
    const RectF& now_clip = now->picture_clip;
    const bool same_surface = was_clip.x == now_clip.x && was_clip.y == now_clip.y && was_clip.w <= now_clip.w &&
                              was_clip.h <= now_clip.h;
    Repaint repaint{static_cast<size_t>(now - after.items.data()), (*was)->content, (*was)->fade, {}, was_clip, {}};
    for (const RectF& part : moved ? change->moved_parts : change->parts)
      if (part.w > 0 && part.h > 0) {
        const RectF at = transformed_bounds(part, m).inflated(2);
        add(intersect_rect(at, now->bounds));
        repaint.changed.push_back(at);
      }
    if (moved) {
      repaint.move = out.moves.back();
      for (const RectF& e : cut_edges)
        if (e.w > 0 && e.h > 0) repaint.changed.push_back(e);
    }
    // Moved pixels are kept only of a surface that kept its size.
    if (same_surface && (!moved || (was_clip.w == now_clip.w && was_clip.h == now_clip.h)))
      out.repaints.push_back(std::move(repaint));
    // The surface the replay clips to grew or shrank at its bottom.
    if (auto edge = bottom_moved(Geometry::rectangle((*was)->picture_clip), Geometry::rectangle(now->picture_clip), m,
                                 0, union_rect(now->bounds, (*was)->bounds))) {
      if (*edge) join_edge(edges, **edge);
    }
    else
      add(union_rect(now->bounds, (*was)->bounds));
    *was = nullptr;
    now = nullptr;
  }
  // A shape that only moved its bottom edge (a card whose height springs),
  // or lies under clips that only did, damages the band it moved through.
  {
    std::unordered_multimap<uint64_t, const DisplayItem**> by_stem;
    for (const DisplayItem*& g : gone)
      if (g && g->kind != DisplayItem::Kind::Picture) by_stem.emplace(g->stem, &g);
    for (const DisplayItem*& now : come) {
      if (!now || now->kind == DisplayItem::Kind::Picture) continue;
      auto [lo, hi] = by_stem.equal_range(now->stem);
      for (auto it = lo; it != hi; ++it) {
        const DisplayItem*& was = *it->second;
        if (!was) continue;
        if (auto edge = bottom_moved(was->geometry, now->geometry, now->transform, now->spread,
                                     union_rect(now->bounds, was->bounds))) {
          if (*edge) join_edge(edges, **edge);
        }
        else if (was->geometry.kind == now->geometry.kind && Hasher{}.geometry(was->geometry).h ==
                                                                 Hasher{}.geometry(now->geometry).h)
          ;  // only the clips around changed: their bands are below
        else
          add(union_rect(now->bounds, was->bounds));
        was = now = nullptr;
        break;
      }
    }
  }
  for (const auto* list : {&gone, &come})
    for (const DisplayItem* i : *list)
      if (i) add(i->bounds);
  // Clips that only moved their bottom edge: the band between, where what
  // they hold shows more or less.
  {
    std::vector<uint64_t> old_groups = hashes(before, true), new_groups = hashes(after, true);
    std::vector<const DisplayItem*> gone_groups = missing(before, new_groups, true);
    std::unordered_multimap<uint64_t, const DisplayItem**> by_stem;
    for (const DisplayItem*& g : gone_groups) by_stem.emplace(g->stem, &g);
    for (const DisplayItem* now : missing(after, old_groups, true)) {
      auto [lo, hi] = by_stem.equal_range(now->stem);
      for (auto it = lo; it != hi; ++it) {
        const DisplayItem*& was = *it->second;
        if (!was) continue;
        const RectF across = union_rect(now->bounds, was->bounds);
        if (was->clipped != now->clipped) add(across);
        else if (now->clipped) {
          if (auto edge = bottom_moved(was->geometry, now->geometry, now->transform, 0, across)) {
            if (*edge) join_edge(edges, **edge);
          }
          else if (Hasher{}.geometry(was->geometry).h != Hasher{}.geometry(now->geometry).h) add(across);
        }
        was = nullptr;
        break;
      }
    }
  }
  for (const EdgeMove& e : edges)
    for (const RectF& r : edge_parts(e)) add(r);
  out.apart = join_parts(out.parts, false);
  out.parts = join_parts(std::move(out.parts), true);
  return out;
}

std::vector<RectF> display_damage_parts(const DisplayList& before, const DisplayList& after) {
  return display_changes(before, after, false).parts;
}

RectF bounding_rect(const std::vector<RectF>& parts) {
  RectF all{};
  for (const RectF& p : parts) all = union_rect(all, p);
  return all;
}

RectF display_damage(const DisplayList& before, const DisplayList& after) {
  return bounding_rect(display_damage_parts(before, after));
}

namespace {

// Whether every pixel of `area` (window pixels) lies inside the geometry
// drawn through `m` at least `margin` pixels from its outline, so that the
// shape covers it fully, antialiasing and all. Answers only where that is
// plain: upright transforms, rectangles, and round corners and ellipses
// whose radii agree; anything else says no.
bool holds_area(const Geometry& g, const Matrix& m, const RectF& area, float margin) {
  if (!m.upright() || empty(area)) return false;
  const float x0 = (area.x - m.dx) / m.m11, x1 = (area.right() - m.dx) / m.m11;
  const float y0 = (area.y - m.dy) / m.m22, y1 = (area.bottom() - m.dy) / m.m22;
  const float inset = margin / std::min(m.m11, m.m22);
  switch (g.kind) {
    case Geometry::Kind::Rect:
    case Geometry::Kind::RoundedRect: {
      const RectF r = g.rect;
      if (!(x0 >= r.x + inset && y0 >= r.y + inset && x1 <= r.right() - inset && y1 <= r.bottom() - inset))
        return false;
      if (g.kind == Geometry::Kind::Rect || (g.rx <= 0 && g.ry <= 0)) return true;
      if (g.rx != g.ry) return false;
      const float rad = std::min({g.rx, r.w / 2, r.h / 2});
      // Each corner of the area within the rounded corner's circle, less the margin.
      const float reach = rad - inset;
      for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
        const float cx = std::clamp(p.x, r.x + rad, r.right() - rad), cy = std::clamp(p.y, r.y + rad, r.bottom() - rad);
        const float dx = p.x - cx, dy = p.y - cy;
        if ((dx != 0 || dy != 0) && (reach <= 0 || dx * dx + dy * dy > reach * reach)) return false;
      }
      return true;
    }
    case Geometry::Kind::Ellipse: {
      if (g.rx != g.ry) return false;
      const float cx = g.rect.x + g.rect.w / 2, cy = g.rect.y + g.rect.h / 2, reach = g.rx - inset;
      if (reach <= 0) return false;
      for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}})
        if ((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) > reach * reach) return false;
      return true;
    }
    default: return false;
  }
}

// The first item a drawing of `area` needs: the last one outside every
// group that paints all of the area opaque (a panel's body under its
// content), since nothing drawn before it shows there; 0 when none does.
size_t first_visible_item(const DisplayList& list, const RectF& area) {
  size_t first = 0;
  for (size_t i = 0; i < list.items.size(); ++i) {
    const DisplayItem& item = list.items[i];
    if (item.kind == DisplayItem::Kind::BeginGroup) {
      i = item.group_end;
      continue;
    }
    if (item.kind != DisplayItem::Kind::Fill || item.brush.kind != Brush::Kind::Solid || item.brush.colour.a < 1 ||
        item.brush.opacity < 1)
      continue;
    if (holds_area(item.geometry, item.transform, area, 1)) first = i;
  }
  return first;
}

bool is_opaque_black(const Brush& b) {
  return b.kind == Brush::Kind::Solid && b.colour.r == 0 && b.colour.g == 0 && b.colour.b == 0 && b.colour.a >= 1 &&
         b.opacity >= 1;
}

// Whether everything in the group starting at `begin` blends source-over.
// Drawn straight onto opaque black, such content gives the colours it gives
// in a transparent layer (black adds nothing to what it accumulates), and
// the black stays opaque, so the layer, its clear and its composite can go.
bool blends_over(const DisplayList& list, size_t begin) {
  for (size_t i = begin + 1; i < list.items[begin].group_end; ++i) {
    const DisplayItem& item = list.items[i];
    if (item.kind == DisplayItem::Kind::Picture && item.picture && !item.picture->blends_over()) return false;
  }
  return true;
}

}  // namespace

void draw_display_list(const DisplayList& list, Canvas& c, const RectF& area, Point origin) {
  if (empty(area)) return;
  // The canvas's pixel (0, 0) is the list's pixel `origin`.
  const Matrix shift = Matrix::translation(-origin.x, -origin.y);
  c.set_transform(shift);
  c.push_clip(area);
  const size_t first = first_visible_item(list, area);
  if (first == 0) c.clear({0, 0, 0, 0});
  // While only an opaque black cover lies under the area, a group drawn
  // next needs no layer of its own when nothing of it is cut away or faded.
  bool on_black = first > 0 && is_opaque_black(list.items[first].brush);
  std::vector<bool> layered;  // the open groups: drawn through a layer
  for (size_t i = first; i < list.items.size(); ++i) {
    const DisplayItem& item = list.items[i];
    const bool outside = layered.empty();
    switch (item.kind) {
      case DisplayItem::Kind::BeginGroup: {
        RectF visible = intersect_rect(item.bounds, area);
        if (empty(visible)) {
          i = item.group_end;  // past the group's EndGroup
          continue;
        }
        if (outside && on_black && item.opacity >= 1 &&
            (!item.clipped || holds_area(item.geometry, item.transform, area, 1)) && blends_over(list, i)) {
          layered.push_back(false);
          break;
        }
        c.set_transform(item.transform * shift);
        LayerParams params;
        params.content_bounds = transformed_bounds(visible, item.transform.inverted());
        if (item.clipped) params.mask = item.geometry;
        params.opacity = item.opacity;
        c.push_layer(params);
        layered.push_back(true);
        break;
      }
      case DisplayItem::Kind::EndGroup:
        if (layered.empty()) break;
        if (layered.back()) {
          c.set_transform(shift);
          c.pop_layer();
        }
        layered.pop_back();
        if (layered.empty()) on_black = false;
        break;
      case DisplayItem::Kind::Fill:
      case DisplayItem::Kind::Stroke:
        if (empty(intersect_rect(item.bounds, area))) continue;
        // An outline (a rim) passes the area by when it lies well inside.
        if (item.kind == DisplayItem::Kind::Stroke && holds_area(item.geometry, item.transform, area, item.spread + 1))
          continue;
        if (outside && i != first) on_black = false;
        c.set_transform(item.transform * shift);
        if (item.kind == DisplayItem::Kind::Fill) fill_shape(c, item.geometry, item.brush);
        else stroke_shape(c, item.geometry, item.brush, item.stroke_width,
                          item.stroke_style ? &*item.stroke_style : nullptr);
        break;
      case DisplayItem::Kind::Picture:
        if (empty(intersect_rect(item.bounds, area))) continue;
        if (outside) on_black = false;
        c.set_transform(item.transform * shift);
        // Only what reaches into the area is drawn: a repainted answer
        // draws its new words, not the whole answer again.
        const RectF within{area.x - origin.x, area.y - origin.y, area.w, area.h};
        if (item.opacity < 1) {
          LayerParams params;
          params.content_bounds = item.picture_clip;
          params.opacity = item.opacity;
          c.push_layer(params);
          item.picture->replay(c, item.transform * shift, &within);
          c.pop_layer();
        } else {
          c.push_clip(item.picture_clip);
          item.picture->replay(c, item.transform * shift, &within);
          c.pop_clip();
        }
        break;
    }
  }
  c.pop_clip();
  c.set_transform(Matrix::identity());
}

RectF display_bounds(const DisplayList& list) {
  RectF drawn{};
  for (const DisplayItem& i : list.items)
    if (i.kind != DisplayItem::Kind::BeginGroup && i.kind != DisplayItem::Kind::EndGroup)
      drawn = union_rect(drawn, i.bounds);
  if (empty(drawn)) return {};
  const float x0 = std::floor(drawn.x), y0 = std::floor(drawn.y);
  const float x1 = std::ceil(drawn.right()), y1 = std::ceil(drawn.bottom());
  return intersect_rect({x0, y0, x1 - x0, y1 - y0}, {0, 0, list.width, list.height});
}

}  // namespace velka
