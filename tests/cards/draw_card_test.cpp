#include "cards/draw_card.h"

#include <gtest/gtest.h>

#include "base/fnv.h"
#include "gfx/recording_canvas.h"

namespace velka {
namespace {

CardData sample_card() {
  CardData d;
  d.title = "Rainy Sunday Focus";
  d.seed = fnv1a32(d.title);
  d.request_label = "rainy sunday";
  d.songs = {{"Song One", "Singer A", ""}, {"Song Two", "Singer B", ""}, {"Song Three", "Singer A", ""}};
  d.status = "3 songs · ▶ one to play from there";
  return d;
}

// The designs that shape their own outline instead of taking the card clip.
bool draws_its_own_outline(CardStyle s) { return s == CardStyle::Radio || s == CardStyle::Cassette; }

TEST(DrawCard, EveryStyleDrawsInsideItsOwnClipAndShowsTheTitle) {
  const RectF rect{16, 16, 408, 184};
  const CardData d = sample_card();
  for (int s = 0; s < kCardStyleCount; ++s) {
    RecordingCanvas c;
    draw_card(c, static_cast<CardStyle>(s), rect, d);
    EXPECT_EQ(c.open_depth(), 0) << s;
    EXPECT_EQ(c.unbalanced_pops(), 0) << s;
    ASSERT_FALSE(c.ops().empty()) << s;
    // The ticket prints the title in capitals.
    EXPECT_TRUE(c.find_text("Rainy Sunday") || c.find_text("RAINY SUNDAY")) << s;
    if (draws_its_own_outline(static_cast<CardStyle>(s))) continue;
    const auto layers = c.ops_of(DrawOp::Kind::PushLayer);
    ASSERT_FALSE(layers.empty()) << s;
    ASSERT_TRUE(layers[0]->layer.mask.has_value());
    // The instant photo cuts its front photo's window out of the card.
    const Geometry& first = *layers[0]->layer.mask;
    const bool cut = first.kind == Geometry::Kind::Combined;
    if (cut) {
      ASSERT_EQ(first.children.size(), 2u) << s;
      EXPECT_EQ(first.combine, CombineMode::Exclude) << s;
    }
    const Geometry& mask = cut ? first.children[0] : first;
    EXPECT_EQ(mask.kind, Geometry::Kind::RoundedRect) << s;
    EXPECT_EQ(mask.rect, rect);
    EXPECT_EQ(mask.rx, 18);
  }
}

TEST(DrawCard, ClipRadiusStaysEighteenAtAnyScale) {
  // A card drawn at twice the size keeps the corner radius of 18 units.
  RecordingCanvas c;
  draw_card(c, CardStyle::Magazine, {0, 0, 816, 368}, sample_card());
  EXPECT_EQ(c.ops_of(DrawOp::Kind::PushLayer).at(0)->layer.mask->rx, 18);
}

TEST(PostcardLayout, WholeUnitMessageSideAndWarmPaper) {
  const PostcardLayout p = postcard_layout({16, 16, 408, 184}, {1, 0, 0, 1});
  EXPECT_EQ(p.k, 1);
  EXPECT_EQ(p.margin, 7);
  EXPECT_EQ(p.message, (RectF{30, 30, 210, 156}));
  EXPECT_EQ(p.picture, (RectF{250, 30, 160, 156}));
  const Rgba base = rgb8(243, 234, 214);
  EXPECT_FLOAT_EQ(p.paper.r, base.r + 0.05f * (1 - base.r));
  EXPECT_FLOAT_EQ(p.paper.g, base.g * 0.95f);
  EXPECT_FLOAT_EQ(p.paper.a, 1);

  // 0.55 w - 14 = 211.5 for w = 410: rounded up to a whole unit.
  const PostcardLayout q = postcard_layout({0, 0, 410, 184}, {1, 1, 1, 1});
  EXPECT_EQ(q.message.w, 212);
  const PostcardLayout big = postcard_layout({0, 0, 816, 368}, {1, 1, 1, 1});
  EXPECT_EQ(big.k, 2);
  EXPECT_EQ(big.message, (RectF{28, 28, 421, 312}));
}

}  // namespace
}  // namespace velka
