// A picture painted again in the same place damages only where its drawing
// changed, and a frame draws only what reaches into its damaged area: a
// countdown's next second redraws its own text and ring, a streamed
// answer's next words their lines.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "comp/display_list.h"
#include "comp/picture.h"
#include "gfx/fixed_text.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

constexpr TextStyle kStyle = text_style(10);  // fixed metrics: 5 px a character, 12.5 px a line

struct Painted {
  std::string label = "Reading";
  std::string time = "24:59";
  float ring = 0.9f;
  std::string answer = "The moon pulls the sea.";
  float clip = 200;
  bool swap = false;  // the time drawn before the label
  bool layer = false;  // the answer inside a layer
  float scroll = 0;  // how far the answer moved up in its clip
};

std::shared_ptr<const Picture> paint(const Painted& p) {
  FixedTypesetter text;
  PictureRecorder rec(text);
  auto box = [&](const std::string& s, RectF r) {
    auto l = rec.make_text_layout(s, kStyle, TextAlign::Leading, r.w, r.h, true);
    EXPECT_TRUE(l.has_value());
    rec.draw_text_layout({r.x, r.y}, **l, Rgba{1, 1, 1, 1});
  };
  rec.fill_rounded_rect({0, 0, 300, 400}, 20, 20, Brush(Rgba{0, 0, 0, 0.8f}));
  if (!p.swap) box(p.label, {40, 10, 100, 20});
  box(p.time, {240, 10, 50, 20});
  if (p.swap) box(p.label, {40, 10, 100, 20});
  rec.draw_ellipse({20, 20}, 8, 8, Brush(Rgba{0, 1, 1, 1}), 2.5f * p.ring, nullptr);
  rec.push_clip({0, 60, 300, p.clip});
  if (p.layer) {
    LayerParams l;
    l.opacity = 0.5f;
    rec.push_layer(l);
  }
  rec.set_transform(Matrix::translation(0, -p.scroll));
  box(p.answer, {20, 60, 100, 10});  // 20 characters a line
  box("Sources", {20, 110, 100, 10});
  rec.set_transform(Matrix::identity());
  if (p.layer) rec.pop_layer();
  rec.pop_clip();
  return rec.finish();
}

TEST(PictureDifference, OnlyWhatChangedIsDamaged) {
  struct Case {
    const char* what;
    std::function<void(Painted&)> change;
    std::optional<RectF> damage;  // none: the whole picture
  } cases[] = {
      {"nothing", [](Painted&) {}, RectF{}},
      {"the countdown's next second", [](Painted& p) { p.time = "24:58", p.ring = 0.89f; },
       RectF{12 - 1.125f, 10, 290 - 12 + 1.125f, 20}},
      // Two lines become three: the second (from y 72.5, its hanging space
      // now 105 px wide) and the third are drawn.
      {"the answer's next words",
       [](Painted& p) { p.answer = "The moon pulls the sea. It rises on the near side."; }, RectF{20, 72.5f, 105, 25}},
      {"an answer that changed its start", [](Painted& p) { p.answer = "A moon pulls the sea."; },
       RectF{20, 60, 100, 25}},
      // The answer lies inside both: only the rows between their bottoms.
      {"the clip round the answer", [](Painted& p) { p.clip = 100; }, RectF{-1, 159, 302, 102}},
      {"the same drawing in another order", [](Painted& p) { p.swap = true; }, std::nullopt},
      {"a layer's content", [](Painted& p) { p.layer = true, p.answer += " More"; }, std::nullopt},
  };
  const auto before = paint(Painted{});
  for (const Case& c : cases) {
    Painted p;
    c.change(p);
    const auto after = paint(p);
    const auto d = picture_difference(*before, *after);
    ASSERT_EQ(d.has_value(), c.damage.has_value()) << c.what;
    if (!d) continue;
    EXPECT_NEAR(d->x, c.damage->x, 0.01f) << c.what;
    EXPECT_NEAR(d->y, c.damage->y, 0.01f) << c.what;
    EXPECT_NEAR(d->w, c.damage->w, 0.01f) << c.what;
    EXPECT_NEAR(d->h, c.damage->h, 0.01f) << c.what;
  }
}

// A streamed answer's next piece damages its last line from where the
// last word it had began (what follows can reshape or wrap that word, not
// what came before it) to where the line now ends, and the lines below;
// the whole last line when that word moved or the line can be reordered.
TEST(PictureDifference, AGrownLineIsDamagedFromItsLastWord) {
  struct Case {
    const char* what;
    std::string before, after;
    std::vector<RectF> damage;
  } cases[] = {
      // "up." begins 20 px into the second line: half a line before it, to
      // half a line past "rises.".
      {"words on the same line", "The moon pulls the sea up.", "The moon pulls the sea up. It rises.",
       {{33.75f, 72.5f, 77.5f, 12.5f}}},
      {"a word's next letters", "The moon pulls the sea ri", "The moon pulls the sea rises.",
       {{33.75f, 72.5f, 42.5f, 12.5f}}},
      {"a word after a space", "The moon pulls the sea ", "The moon pulls the sea up.",
       {{28.75f, 72.5f, 32.5f, 12.5f}}},
      {"a line more", "The moon pulls the sea up.", "The moon pulls the sea up. It rises on the near side.",
       {{33.75f, 72.5f, 86.25f, 12.5f}, {20, 85, 100, 12.5f}}},
      {"the last word wraps", "The moon pulls the sea up and awa", "The moon pulls the sea up and awayfromhere",
       {{20, 72.5f, 100, 12.5f}, {20, 85, 100, 12.5f}}},
      {"a right-to-left word", "The moon pulls the sea \u05D0\u05D5\u05E8", "The moon pulls the sea \u05D0\u05D5\u05E8 up",
       {{20, 72.5f, 100, 12.5f}}},
  };
  for (const Case& c : cases) {
    Painted was, is;
    was.answer = c.before, is.answer = c.after;
    const auto parts = picture_difference_parts(*paint(was), *paint(is));
    ASSERT_TRUE(parts.has_value()) << c.what;
    ASSERT_EQ(parts->size(), c.damage.size()) << c.what;
    for (size_t i = 0; i < c.damage.size(); ++i) {
      const RectF &d = (*parts)[i], &e = c.damage[i];
      EXPECT_NEAR(d.x, e.x, 0.01f) << c.what << " " << i;
      EXPECT_NEAR(d.y, e.y, 0.01f) << c.what << " " << i;
      EXPECT_NEAR(d.w, e.w, 0.01f) << c.what << " " << i;
      EXPECT_NEAR(d.h, e.h, 0.01f) << c.what << " " << i;
    }
  }
}

// The answer's lines moved up in their clip as one: the clip's pixels can
// be moved, and only the rows the move uncovers and the new words drawn.
TEST(PictureDifference, AClipWhoseLinesAllMovedIsMovedAsPixels) {
  struct Case {
    const char* what;
    std::function<void(Painted&)> change;
    float dy;  // 0: no move
    RectF damage;  // once moved
  } cases[] = {
      {"a line up", [](Painted& p) { p.scroll = 12.5f; }, -12.5f, RectF{0, 247.5f, 300, 12.5f}},
      // Its third line comes in at 85 - 12.5: drawn, with the rows uncovered.
      {"a line up as the answer grows",
       [](Painted& p) { p.scroll = 12.5f, p.answer = "The moon pulls the sea. It rises on the near side."; }, -12.5f,
       RectF{0, 60, 300, 200}},
      {"its words changed where it stands", [](Painted& p) { p.answer = "A moon pulls the sea."; }, 0, {}},
  };
  const auto before = paint(Painted{});
  for (const Case& c : cases) {
    Painted p;
    c.change(p);
    const auto change = picture_change(*before, *paint(p));
    ASSERT_TRUE(change.has_value()) << c.what;
    ASSERT_EQ(change->move.has_value(), c.dy != 0) << c.what;
    if (!change->move) continue;
    EXPECT_EQ(change->move->dy, c.dy) << c.what;
    EXPECT_EQ(change->move->area.y, 60) << c.what;
    EXPECT_EQ(change->move->area.h, 200) << c.what;
    RectF moved{};
    for (const RectF& r : change->moved_parts) moved = union_rect(moved, r);
    EXPECT_NEAR(moved.y, c.damage.y, 0.01f) << c.what;
    EXPECT_NEAR(moved.bottom(), c.damage.bottom(), 0.01f) << c.what;
  }
}

// Two frames of a sprite showing the picture at (100, 50) of a window.
struct Frames {
  Compositor c;
  std::shared_ptr<ContainerVisual> root = c.create_container_visual();
  std::shared_ptr<DrawingSurface> surface = c.create_drawing_surface(300, 400);
  DisplayList show(const Painted& p) {
    surface->set_picture(paint(p), 1);
    return build_display_list(*root, 640, 480);
  }
  Frames() {
    auto sprite = c.create_sprite_visual();
    sprite->brush = c.create_surface_brush(surface);
    sprite->set_size({300, 400});
    sprite->set_offset({100, 50, 0});
    (void)root->children().insert_at_top(sprite);
  }
};

TEST(PictureDifference, AFrameDrawsOnlyTheChangedText) {
  Frames f;
  const DisplayList first = f.show(Painted{});
  Painted next;
  next.time = "24:58";
  const DisplayList second = f.show(next);
  const RectF damage = display_damage(first, second);
  EXPECT_LE(damage.h, 24) << "the countdown's row, not the panel";
  EXPECT_GE(damage.x, 100 + 238) << "the time alone";
  RecordingCanvas canvas;
  draw_display_list(second, canvas, damage);
  EXPECT_EQ(canvas.texts(), std::vector<std::string>{"24:58"});

  // The answer growing by a line draws its new lines only.
  Painted grown = next;
  grown.answer += " It rises.";
  const DisplayList third = f.show(grown);
  const RectF lines = display_damage(second, third);
  EXPECT_GE(lines.y, 50 + 70) << "its first line stays";
  canvas.reset();
  draw_display_list(third, canvas, lines);
  EXPECT_EQ(canvas.texts(), std::vector<std::string>{"The moon pulls the\nsea. It rises."})
      << "the answer's layout, clipped to its new lines; no other text";
}

}  // namespace
}  // namespace velka
