#include "comp/display_list.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "../scene/clocked_scene.h"
#include "comp/kept_parts.h"
#include "comp/picture.h"
#include "comp/scene_frame.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

// A window-sized root with a clipped card (a rounded rectangle shape with a
// shadow below it) and a painted sprite inside the clip.
struct Fixture {
  Compositor comp;
  std::shared_ptr<ContainerVisual> root = comp.create_container_visual();
  std::shared_ptr<ShapeVisual> card = comp.create_shape_visual();
  std::shared_ptr<CompositionRoundedRectangleGeometry> body = comp.create_rounded_rectangle_geometry();
  std::shared_ptr<CompositionRoundedRectangleGeometry> shadow = comp.create_rounded_rectangle_geometry();
  std::shared_ptr<ContainerVisual> content = comp.create_container_visual();
  std::shared_ptr<SpriteVisual> layer = comp.create_sprite_visual();
  std::shared_ptr<DrawingSurface> surface = comp.create_drawing_surface(100, 40);
  FixedTypesetter text;

  Fixture() {
    root->set_relative_size({1, 1});
    card->set_relative_size({1, 1});
    auto s = comp.create_sprite_shape(shadow);
    s->fill_brush = comp.create_color_brush({0, 0, 0, 0.3f});
    card->shapes.push_back(s);
    auto b = comp.create_sprite_shape(body);
    b->fill_brush = comp.create_color_brush({0.1f, 0.1f, 0.12f, 1});
    card->shapes.push_back(b);
    place({10, 10, 200, 60}, 20);
    content->set_relative_size({1, 1});
    content->clip = comp.create_geometric_clip(body);
    layer->brush = comp.create_surface_brush(surface);
    layer->set_size({100, 40});
    layer->set_offset({20, 20, 0});
    paint("Hello");
    (void)root->children().insert_at_top(card);
    (void)root->children().insert_at_top(content);
    (void)content->children().insert_at_top(layer);
  }
  void place(RectF r, float radius) {
    (void)body->set("Offset", Vec2{r.x, r.y});
    (void)body->set("Size", Vec2{r.w, r.h});
    (void)body->set("CornerRadius", Vec2{radius, radius});
    (void)shadow->set("Offset", Vec2{r.x - 2, r.y - 2});
    (void)shadow->set("Size", Vec2{r.w + 4, r.h + 4});
    (void)shadow->set("CornerRadius", Vec2{radius + 2, radius + 2});
  }
  void paint(std::string_view word, Rgba ink = {1, 1, 1, 1}, bool far_mark = false) {
    PictureRecorder rec(text);
    rec.fill_rect({0, 0, 10, 10}, Rgba{1, 0, 0, 1});
    auto l = rec.make_text_layout(word, TextStyle{}, TextAlign::Leading, 90, 20, false);
    rec.draw_text_layout({5, 5}, **l, ink);
    if (far_mark) rec.fill_rect({80, 30, 5, 5}, Rgba{0, 1, 0, 1});
    surface->set_picture(rec.finish(), 1.0f);
  }
  DisplayList frame() { return build_display_list(*root, 640, 520); }
};

// A part of a frame keeps the pixels the device drew for it by the key of
// what drawing it asks: equal only where the drawing there is the same.
TEST(PartKeys, AreEqualWhereThePartsDrawingIsTheSameAndOnlyThere) {
  const RectF part{25, 25, 30, 20};  // over the start of the word
  struct Case {
    const char* what;
    void (*change)(Fixture&);
    Point origin;
    bool same;
  } cases[] = {
      {"the same word painted again", [](Fixture& f) { f.paint("Hello"); }, {}, true},
      {"a mark far from the part", [](Fixture& f) { f.paint("Hello", {1, 1, 1, 1}, true); }, {}, true},
      {"another word", [](Fixture& f) { f.paint("Jello"); }, {}, false},
      {"the word in another colour", [](Fixture& f) { f.paint("Hello", {1, 1, 0.9f, 1}); }, {}, false},
      {"the card moved a pixel", [](Fixture& f) { f.place({11, 10, 200, 60}, 20); }, {}, false},
      {"the layer half a pixel lower", [](Fixture& f) { f.layer->set_offset({20, 20.5f, 0}); }, {}, false},
      {"the layer fading", [](Fixture& f) { f.layer->set_opacity(0.5f); }, {}, false},
      {"the same part of a surface placed elsewhere", [](Fixture&) {}, {1, 0}, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::optional<uint64_t> before = display_part_key(f.frame(), part);
    c.change(f);
    const std::optional<uint64_t> after = display_part_key(f.frame(), part, c.origin);
    ASSERT_TRUE(before && after) << c.what;
    EXPECT_EQ(*before == *after, c.same) << c.what;
  }
}

TEST(DisplayList, DrawsTheTreeBottomToTopInsideTheClip) {
  Fixture f;
  RecordingCanvas c;
  DisplayList list = f.frame();
  draw_display_list(list, c, {0, 0, 640, 520});
  std::vector<DrawOp::Kind> kinds;
  for (const DrawOp& op : c.ops()) kinds.push_back(op.kind);
  using K = DrawOp::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::PushClip, K::Clear, K::FillRoundedRect, K::FillRoundedRect, K::PushLayer,
                                   K::PushClip, K::FillRect, K::DrawText, K::PopClip, K::PopLayer, K::PopClip}));
  const DrawOp* clip_layer = c.ops_of(K::PushLayer)[0];
  ASSERT_TRUE(clip_layer->layer.mask.has_value());
  EXPECT_EQ(clip_layer->layer.mask->kind, Geometry::Kind::RoundedRect);
  EXPECT_EQ(clip_layer->layer.mask->rect, (RectF{10, 10, 200, 60}));
  // The painted picture lands at the sprite's offset.
  const DrawOp* text = c.find_text("Hello");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->transform.dx, 20);
  EXPECT_EQ(text->transform.dy, 20);
  EXPECT_EQ(c.open_depth(), 0);
}

TEST(DisplayList, DamageIsOnlyWhatChanged) {
  Fixture f;
  DisplayList a = f.frame();
  EXPECT_EQ(display_damage(a, f.frame()).w, 0);  // nothing moved
  f.paint("Hello");                              // painted again, same content
  EXPECT_EQ(display_damage(a, f.frame()).w, 0);

  f.paint("World");
  RectF d = display_damage(a, f.frame());
  // The layer's area only (the sprite is 100 x 40 at 20, 20), not the window.
  EXPECT_GE(d.x, 18);
  EXPECT_LE(d.right(), 122);
  EXPECT_LE(d.bottom(), 62);

  DisplayList b = f.frame();
  f.place({10, 10, 300, 60}, 20);
  RectF grown = display_damage(b, f.frame());
  EXPECT_LE(grown.x, 8);
  EXPECT_GE(grown.right(), 312);
  EXPECT_LE(grown.bottom(), 76);
  EXPECT_EQ(display_damage(DisplayList{}, f.frame()), (RectF{0, 0, 640, 520}));
}

// Painted labels placed anywhere in a 1000 x 600 window.
struct Labels {
  IslandScene scene;
  Compositor& comp = *(scene.compositor = std::make_unique<Compositor>());
  std::shared_ptr<ContainerVisual> root = comp.create_container_visual();
  std::vector<std::shared_ptr<DrawingSurface>> surfaces;
  FixedTypesetter text;

  explicit Labels(const std::vector<Point>& at) {
    scene.root = root;
    root->set_relative_size({1, 1});
    for (Point p : at) {
      auto sprite = comp.create_sprite_visual();
      surfaces.push_back(comp.create_drawing_surface(60, 20));
      sprite->brush = comp.create_surface_brush(surfaces.back());
      sprite->set_size({60, 20});
      sprite->set_offset({p.x, p.y, 0});
      (void)root->children().insert_at_top(sprite);
      paint(surfaces.size() - 1, "0:00");
    }
  }
  void paint(size_t i, std::string_view word) {
    PictureRecorder rec(text);
    auto l = rec.make_text_layout(word, TextStyle{}, TextAlign::Leading, 60, 20, false);
    rec.draw_text_layout({0, 0}, **l, {1, 1, 1, 1});
    surfaces[i]->set_picture(rec.finish(), 1.0f);
  }
  DisplayList frame() { return build_display_list(*root, 1000, 600); }
};

TEST(DisplayList, ChangesApartAreDamagedApart) {
  struct Case {
    const char* what;
    std::vector<Point> labels;
    std::vector<size_t> changed;
    size_t parts;  // at most
  };
  const Case cases[] = {
      {"one label", {{100, 100}, {700, 100}}, {0}, 1},
      {"two labels side by side are one part", {{100, 100}, {162, 100}}, {0, 1}, 1},
      {"a countdown and a chip far apart", {{100, 40}, {800, 120}, {400, 300}}, {0, 1}, 2},
      {"six changes far apart become at most four parts",
       {{0, 0}, {900, 0}, {0, 500}, {900, 500}, {450, 250}, {450, 0}},
       {0, 1, 2, 3, 4, 5},
       kDamageParts},
  };
  for (const Case& c : cases) {
    Labels l(c.labels);
    const DisplayList before = l.frame();
    for (size_t i : c.changed) l.paint(i, "9:59");
    const DisplayList after = l.frame();
    const std::vector<RectF> parts = display_damage_parts(before, after);
    ASSERT_FALSE(parts.empty()) << c.what;
    EXPECT_LE(parts.size(), c.parts) << c.what;
    double area = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      area += static_cast<double>(parts[i].w) * parts[i].h;
      for (size_t j = i + 1; j < parts.size(); ++j)
        EXPECT_TRUE(intersect_rect(parts[i], parts[j]).w <= 0 || intersect_rect(parts[i], parts[j]).h <= 0)
            << c.what << ": parts " << i << " and " << j << " overlap";
    }
    // Every changed label lies inside one part; unchanged ones far from
    // the changes are not redrawn.
    for (size_t i = 0; i < c.labels.size(); ++i) {
      const RectF label{c.labels[i].x, c.labels[i].y, 60, 20};
      const bool changed = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
      const bool covered = std::any_of(parts.begin(), parts.end(), [&](const RectF& p) {
        return p.x <= label.x && p.y <= label.y && p.right() >= label.right() && p.bottom() >= label.bottom();
      });
      if (changed) { EXPECT_TRUE(covered) << c.what << ": label " << i; }
    }
    if (c.parts == 2) { EXPECT_LT(area, 0.05 * 1000 * 600) << c.what << ": the rows between are not redrawn"; }
    EXPECT_EQ(bounding_rect(parts), display_damage(before, after)) << c.what;
  }
}

TEST(DisplayList, AFrameDrawsOnlyItsChangedPartsUnlessAskedForMore) {
  Labels l({{100, 40}, {400, 40}, {800, 40}});
  SceneFrames frames;
  IslandScene& scene = l.scene;
  RecordingCanvas first;
  frames.draw(first, frames.prepare(scene, 1000, 600));
  EXPECT_EQ(first.ops_of(DrawOp::Kind::DrawText).size(), 3u);
  l.paint(0, "9:59");
  l.paint(2, "9:59");
  const RectF area = frames.prepare(scene, 1000, 600);
  EXPECT_EQ(frames.parts_within(area).size(), 2u);
  EXPECT_EQ(frames.parts_within({0, 0, 1000, 600}), (std::vector<RectF>{{0, 0, 1000, 600}}))
      << "a new surface is drawn whole";
  RecordingCanvas next;
  frames.draw(next, area);
  EXPECT_EQ(next.ops_of(DrawOp::Kind::DrawText).size(), 2u) << "the middle label is not drawn again";
}

TEST(DisplayList, DrawingAnAreaSkipsWhatLiesOutside) {
  Fixture f;
  f.layer->set_offset({400, 300, 0});  // outside the card: clipped away entirely
  RecordingCanvas c;
  draw_display_list(f.frame(), c, {0, 0, 100, 100});
  EXPECT_EQ(c.find_text("Hello"), nullptr);
  EXPECT_EQ(c.ops_of(DrawOp::Kind::FillRoundedRect).size(), 2u);
  RecordingCanvas far;
  draw_display_list(f.frame(), far, {500, 400, 50, 50});
  EXPECT_EQ(far.ops_of(DrawOp::Kind::FillRoundedRect).size(), 0u);
}

TEST(DisplayList, APartInsideAnOpaqueBodyDrawsNothingTheBodyHides) {
  // The card's body (opaque, 200 x 60 at (10, 10), corners of 20) with a
  // 2 px rim: a part well inside it draws neither the shadow under it, nor
  // the clear, nor the rim; a part that reaches the edge or a corner, or a
  // body that lets the shadow through, draws them all. Over a black body
  // the clipped content needs no layer there, unless it blends otherwise.
  const Rgba grey{0.1f, 0.1f, 0.12f, 1}, black{0, 0, 0, 1};
  struct Case {
    const char* what;
    RectF area;
    Rgba body;
    bool adds;  // the content blends by adding
    bool hidden_drawn, rim_drawn, label_drawn, layered;
  };
  const Case cases[] = {
      {"well inside", {60, 30, 40, 20}, grey, false, false, false, true, true},
      {"well inside a black body", {60, 30, 40, 20}, black, false, false, false, true, false},
      {"well inside a black body, content that adds", {60, 30, 40, 20}, black, true, false, false, true, true},
      {"across the edge", {0, 0, 60, 40}, black, false, true, true, true, true},
      {"in the corner's curve", {12, 12, 8, 8}, black, false, true, true, false, true},
      {"inside, but within the rim's reach", {11, 30, 10, 10}, black, false, false, true, false, true},
      {"inside a body the shadow shows through", {60, 30, 40, 20}, {0, 0, 0, 0.9f}, false, true, false, true, true},
  };
  for (const Case& k : cases) {
    Fixture f;
    if (k.adds) {
      PictureRecorder rec(f.text);
      rec.set_primitive_blend(PrimitiveBlend::Add);
      auto l = rec.make_text_layout("Hello", TextStyle{}, TextAlign::Leading, 90, 20, false);
      rec.draw_text_layout({5, 5}, **l, {1, 1, 1, 1});
      f.surface->set_picture(rec.finish(), 1.0f);
    }
    auto body = f.card->shapes.back();
    body->fill_brush = f.comp.create_color_brush(k.body);
    body->stroke_brush = f.comp.create_color_brush({0.3f, 0.3f, 0.3f, 1});
    ASSERT_TRUE(body->set("StrokeThickness", 2.0f).has_value());
    RecordingCanvas c;
    draw_display_list(f.frame(), c, k.area);
    using K = DrawOp::Kind;
    const auto fills = c.ops_of(K::FillRoundedRect);
    const bool shadow = std::any_of(fills.begin(), fills.end(), [](const DrawOp* op) { return op->brush.colour.a < 0.5f; });
    EXPECT_EQ(shadow, k.hidden_drawn) << k.what;
    EXPECT_EQ(!c.ops_of(K::Clear).empty(), k.hidden_drawn) << k.what;
    EXPECT_EQ(!c.ops_of(K::DrawRoundedRect).empty(), k.rim_drawn) << k.what;
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const DrawOp* op) { return op->brush.colour.a > 0.5f; }))
        << k.what << ": the body is drawn";
    EXPECT_EQ(c.find_text("Hello") != nullptr, k.label_drawn) << k.what << ": the content above the body";
    EXPECT_EQ(c.ops_of(K::PushLayer).empty(), !k.layered) << k.what;
    EXPECT_EQ(c.open_depth(), 0) << k.what;
  }
}

TEST(DisplayList, DrawingIntoAPartOfTheWindowShiftsEveryOperation) {
  // A canvas that holds only the window's part from (150, 8): the same
  // operations, each moved by that much, and the clip of the area there.
  Fixture f;
  const DisplayList list = f.frame();
  RecordingCanvas whole, part;
  draw_display_list(list, whole, {0, 0, 640, 520});
  draw_display_list(list, part, {0, 0, 640, 520}, {150, 8});
  ASSERT_EQ(part.ops().size(), whole.ops().size());
  for (size_t i = 0; i < whole.ops().size(); ++i) {
    const DrawOp &a = whole.ops()[i], &b = part.ops()[i];
    EXPECT_EQ(b.kind, a.kind) << i;
    Point pa = a.transform.apply({3, 7}), pb = b.transform.apply({3, 7});
    EXPECT_FLOAT_EQ(pb.x, pa.x - 150) << i;
    EXPECT_FLOAT_EQ(pb.y, pa.y - 8) << i;
  }
  EXPECT_EQ(part.find_text("Hello")->transform.dx, 20 - 150);
  EXPECT_EQ(part.open_depth(), 0);
}

TEST(DisplayList, BoundsAreTheWholePixelsDrawn) {
  Fixture f;
  // The shadow (8, 8, 204 x 64) and a pixel of antialiasing round it.
  EXPECT_EQ(display_bounds(f.frame()), (RectF{7, 7, 206, 66}));
  f.card->set_visible(false);
  f.layer->set_opacity(0);
  EXPECT_EQ(display_bounds(f.frame()).w, 0);
  // What lies past the window's edge is not drawn.
  f.card->set_visible(true);
  f.place({600, 500, 200, 60}, 20);
  RectF cut = display_bounds(f.frame());
  EXPECT_EQ(cut.right(), 640);
  EXPECT_EQ(cut.bottom(), 520);
}

TEST(DisplaySurface, CoversWhatIsDrawnInWholeCellsAndKeepsItsSizeWhileItFits) {
  struct Case {
    const char* name;
    RectF current, drawn, want;
  };
  const Case cases[] = {
      {"first frame: the cells round what is drawn", {}, {70, 3, 100, 20}, {64, 0, 128, 64}},
      {"nothing drawn: one cell at the corner", {}, {}, {0, 0, 64, 64}},
      {"a panel grown past the surface takes more cells", {64, 0, 128, 64}, {70, 3, 300, 90}, {64, 0, 320, 128}},
      {"a panel a little smaller keeps the surface", {64, 0, 320, 128}, {70, 3, 250, 90}, {64, 0, 320, 128}},
      {"a sliver after a panel closes: the surface shrinks", {0, 0, 640, 448}, {70, 3, 100, 20}, {64, 0, 128, 64}},
      {"moved out of the surface", {64, 0, 128, 64}, {300, 3, 100, 20}, {256, 0, 192, 64}},
      {"cut at the window's edges", {}, {600, 500, 100, 100}, {576, 448, 64, 72}},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_surface(c.current, c.drawn, 640, 520), c.want) << c.name;
}

// Pixels moved inside a buffer that holds part of the window (the window's
// own, or a kept raster cut from a large picture): only the part of the
// move's area the buffer holds moves, each pixel taking the one dy rows
// above it there, and the rows whose pixels would come from outside that
// part are named to be drawn and left as they were.
TEST(PixelMoves, MoveWhatTheBufferHoldsAndNameTheRowsTheyUncover) {
  constexpr size_t kW = 8, kH = 6;
  const Point origin{10, 20};  // the buffer's pixel (0, 0) in the window
  struct Case {
    const char* what;
    RectF area;  // window pixels
    int dy;
    RectF uncovered;
  } cases[] = {
      {"inside, up a row", {11, 21, 5, 4}, -1, {11, 24, 5, 1}},
      {"inside, down two rows", {11, 21, 5, 4}, 2, {11, 21, 5, 2}},
      {"from above and left of the buffer", {6, 17, 8, 7}, -2, {10, 22, 4, 2}},
      {"past its bottom and right", {14, 23, 10, 10}, 1, {14, 23, 4, 1}},
      {"as far as the part is tall", {11, 21, 5, 3}, -3, {11, 21, 5, 3}},
      {"outside it", {30, 21, 5, 3}, -1, {}},
  };
  auto at = [](size_t x, size_t y) { return static_cast<uint32_t>(y << 8 | x); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> pixels(kW * kH);
    for (size_t y = 0; y < kH; ++y)
      for (size_t x = 0; x < kW; ++x) pixels[y * kW + x] = at(x, y);
    const RectF uncovered = move_pixels(PixelMove{c.area, c.dy}, pixels.data(), kW, kH, origin);
    EXPECT_EQ(uncovered.x, c.uncovered.x);
    EXPECT_EQ(uncovered.y, c.uncovered.y);
    EXPECT_EQ(uncovered.w, c.uncovered.w);
    EXPECT_EQ(uncovered.h, c.uncovered.h);
    // The part held, in the buffer's pixels.
    const RectF held = intersect_rect(c.area, {origin.x, origin.y, kW, kH});
    for (size_t y = 0; y < kH; ++y)
      for (size_t x = 0; x < kW; ++x) {
        const Point p{static_cast<float>(x) + origin.x, static_cast<float>(y) + origin.y};
        const bool in = held.w > 0 && held.h > 0 && p.x >= held.x && p.x < held.right() && p.y >= held.y &&
                        p.y < held.bottom();
        const bool drawn = p.x >= uncovered.x && p.x < uncovered.right() && p.y >= uncovered.y &&
                           p.y < uncovered.bottom();
        const uint32_t want = in && !drawn ? at(x, static_cast<size_t>(static_cast<long>(y) - c.dy)) : at(x, y);
        EXPECT_EQ(pixels[y * kW + x], want) << "at " << p.x << ", " << p.y;
      }
  }
}

TEST(DisplayList, OpacityAndVisibility) {
  Fixture f;
  f.layer->set_opacity(0.5f);
  RecordingCanvas c;
  draw_display_list(f.frame(), c, {0, 0, 640, 520});
  auto layers = c.ops_of(DrawOp::Kind::PushLayer);
  ASSERT_EQ(layers.size(), 2u);  // the card's clip, then the faded sprite as one group
  EXPECT_FLOAT_EQ(layers[1]->layer.opacity, 0.5f);

  f.layer->set_opacity(0);
  f.card->set_visible(false);
  RecordingCanvas none;
  draw_display_list(f.frame(), none, {0, 0, 640, 520});
  EXPECT_TRUE(none.ops_of(DrawOp::Kind::FillRoundedRect).empty());
  EXPECT_EQ(none.find_text("Hello"), nullptr);
}

TEST(Picture, ReplaysUnderTheGivenTransformAndClosesWhatThePainterLeftOpen) {
  FixedTypesetter text;
  PictureRecorder rec(text);
  rec.set_transform(Matrix::translation(5, 0));
  rec.push_clip({0, 0, 10, 10});
  rec.fill_ellipse({3, 3}, 2, 2, Rgba{0, 1, 0, 1});
  rec.pop_layer();  // not open: ignored
  auto pic = rec.finish();
  RecordingCanvas c;
  pic->replay(c, Matrix::scale(2, 2));
  ASSERT_EQ(c.ops().size(), 3u);
  EXPECT_EQ(c.ops()[1].kind, DrawOp::Kind::FillEllipse);
  EXPECT_EQ(c.ops()[1].transform, (Matrix{2, 0, 0, 2, 10, 0}));
  EXPECT_EQ(c.ops()[2].kind, DrawOp::Kind::PopClip);
  EXPECT_EQ(c.open_depth(), 0);
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

// A circle in one colour looks the same at every turn about its centre (a
// dial's ornament turning): it is not damaged, so it is not drawn again.
TEST(DisplayList, ACircleTurnedAboutItsCentreIsNotDamaged) {
  struct Case {
    const char* what;
    Vec2 radius;
    Vec2 about;  // the centre of the turn
    bool gradient;
    bool by_visual;  // the visual turns, not the shape
    bool damaged;
  } cases[] = {
      {"a circle about its centre", {40, 40}, {200, 150}, false, false, false},
      {"a circle whose visual turns about its centre", {40, 40}, {200, 150}, false, true, false},
      {"a circle about another point", {40, 40}, {260, 150}, false, false, true},
      {"an ellipse about its centre", {40, 25}, {200, 150}, false, false, true},
      {"a circle in a gradient", {40, 40}, {200, 150}, true, false, true},
  };
  for (const Case& c : cases) {
    Compositor comp;
    auto root = comp.create_container_visual();
    root->set_relative_size({1, 1});
    auto v = comp.create_shape_visual();
    v->set_relative_size({1, 1});
    auto circle = comp.create_ellipse_geometry();
    ASSERT_TRUE(circle->set("Center", Vec2{200, 150}));
    ASSERT_TRUE(circle->set("Radius", c.radius));
    auto shape = comp.create_sprite_shape(circle);
    if (c.gradient) {
      auto g = comp.create_linear_gradient_brush();
      g->stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
      shape->stroke_brush = g;
    } else {
      shape->stroke_brush = comp.create_color_brush({1, 0.6f, 0.2f, 0.4f});
    }
    ASSERT_TRUE(shape->set("StrokeThickness", 0.8f));
    v->shapes.push_back(shape);
    ASSERT_TRUE(root->children().insert_at_top(v));
    CompositionObject& turned = c.by_visual ? static_cast<CompositionObject&>(*v) : *shape;
    if (c.by_visual) ASSERT_TRUE(v->set("CenterPoint", Vec3{c.about.x, c.about.y, 0}));
    else ASSERT_TRUE(shape->set("CenterPoint", c.about));
    const DisplayList before = build_display_list(*root, 400, 300);
    bool damaged = false;
    for (float degrees : {0.37f, 13.0f, 90.0f, 211.5f}) {
      ASSERT_TRUE(turned.set("RotationAngleInDegrees", degrees));
      damaged = damaged || display_damage(before, build_display_list(*root, 400, 300)).w > 0;
    }
    EXPECT_EQ(damaged, c.damaged) << c.what;
  }
}

// A line that creeps (turning once in 30 s, as the dial's star does) beside
// one that moves 3 pixels a frame: the creeping one is damaged only once it
// has moved half a pixel, never lags further than that, and is listed
// exactly where it is from the frame after it stops.
class CreepingLine : public ClockedScene {
 protected:
  void SetUp() override {
    make(1.0f, 10);
    Compositor& c = *scene.compositor;
    auto line = [&](Point a, Point b) {
      auto g = c.create_line_geometry();
      (void)g->set("Start", Vec2{a.x, a.y});
      (void)g->set("End", Vec2{b.x, b.y});
      auto shape = c.create_sprite_shape(g);
      shape->stroke_brush = c.create_color_brush({1, 0.6f, 0.2f, 0.4f});
      (void)shape->set("StrokeThickness", 0.8f);
      auto v = c.create_shape_visual();
      v->set_relative_size({1, 1});
      v->shapes.push_back(shape);
      EXPECT_TRUE(scene.root->children().insert_at_top(v).has_value());
      return v;
    };
    slow = line({200, 200}, {226, 200});
    fast = line({400, 300}, {410, 300});
    (void)slow->set("CenterPoint", Vec3{200, 200, 0});
    auto turn = c.create_key_frame_animation(1);
    ASSERT_TRUE(turn->insert_key_frame(0, 0.0f).has_value());
    ASSERT_TRUE(turn->insert_key_frame(1, -6.2832f).has_value());
    turn->set_duration_ticks(30'000 * kTicksPerMs);
    turn->set_forever(true);
    ASSERT_TRUE(slow->start_animation("RotationAngle", turn).has_value());
    auto go = c.create_key_frame_animation(1);
    ASSERT_TRUE(go->insert_key_frame(0, 0.0f).has_value());
    ASSERT_TRUE(go->insert_key_frame(1, 96.0f).has_value());
    go->set_duration_ticks(1000 * kTicksPerMs);
    go->set_forever(true);
    ASSERT_TRUE(fast->start_animation("Offset.X", go).has_value());
  }
  // The slow line's tip as the prepared frame lists it, and as it really is.
  std::pair<Point, Point> tips() const {
    const DisplayList now = build_display_list(*scene.root, 640, 520);
    auto tip = [](const DisplayList& l) {
      for (const DisplayItem& i : l.items)
        if (i.kind == DisplayItem::Kind::Stroke && i.local_bounds.x == 200) return i.transform.apply({226, 200});
      return Point{-1, -1};
    };
    return {tip(frames.prepared()), tip(now)};
  }
  // One frame 1/32 s on: whether it damaged the slow line's square.
  bool frame() {
    now += 1.0 / 32;
    const RectF damage = frames.prepare(scene, 640, 520);
    (void)damage;
    bool hit = false;
    for (const RectF& p : frames.damage_parts()) hit = hit || intersect_rect(p, {170, 170, 60, 60}).w > 0;
    return hit;
  }

  SceneFrames frames;
  std::shared_ptr<ShapeVisual> slow, fast;
};

TEST_F(CreepingLine, IsDrawnAgainEachHalfPixelAndExactlyOnceItStops) {
  frame();
  frames.drawn();
  int damaged = 0;
  const int n = 96;
  for (int k = 0; k < n; ++k) {
    if (frame()) ++damaged;
    const auto [listed, real] = tips();
    EXPECT_LT(std::hypot(listed.x - real.x, listed.y - real.y), kHoldStep) << "frame " << k;
    frames.drawn();
  }
  // Its tip moves 0.17 px a frame: drawn again about every third frame.
  EXPECT_GE(damaged, n / 6);
  EXPECT_LE(damaged, n / 2) << "it is not drawn again at every frame the fast one asks for";

  slow->stop_animation("RotationAngle");
  frame();
  const auto [listed, real] = tips();
  EXPECT_EQ(listed.x, real.x) << "once it stops it is listed where it is";
  EXPECT_EQ(listed.y, real.y);
  frames.drawn();
  EXPECT_FALSE(frame()) << "and stays there";
}

}  // namespace
}  // namespace velka
