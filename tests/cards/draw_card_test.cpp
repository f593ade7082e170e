#include "cards/draw_card.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/fnv.h"
#include "cards/boarding.h"
#include "cards/card_helpers.h"
#include "cards/console.h"
#include "cards/film.h"
#include "cards/magazine.h"
#include "cards/postcard.h"
#include "cards/receipt.h"
#include "cards/ticket.h"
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

// Runs the drawings in turn on one thread of their own, within one time
// limit: one that never ends cannot be stopped, so the test run ends with the
// failure naming it. One thread serves the whole table because a thread
// started for each drawing now and then never got going under Wine on a
// loaded machine.
struct TimedDrawing {
  std::string what;
  std::function<void()> draw;
};

void all_finish_in_time(std::vector<TimedDrawing> drawings) {
  struct Progress {
    std::atomic<size_t> current{0};
    std::atomic<bool> done{false};
  };
  auto progress = std::make_shared<Progress>();
  auto shared = std::make_shared<std::vector<TimedDrawing>>(std::move(drawings));
  std::thread([progress, shared] {
    for (size_t i = 0; i < shared->size(); ++i) {
      progress->current.store(i);
      (*shared)[i].draw();
    }
    progress->done.store(true);
  }).detach();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!progress->done.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (progress->done.load()) return;
  const std::string& what = (*shared)[progress->current.load()].what;
  ADD_FAILURE() << what << " did not end";
  std::fprintf(stderr, "%s did not end\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string rect_text(const RectF& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + ")";
}

// Nothing is drawn into a rectangle that is empty, not a number or beyond
// any screen, and nothing hangs over one.
TEST(DrawCard, DrawsNothingIntoARectangleNoScreenShows) {
  const RectF refused[] = {
      {16, 16, 408, 0},    {16, 16, 0, 184},     {0, 0, 0, 0},          {16, 16, -408, 184},
      {16, 16, 408, 0.5f}, {kNan, 16, 408, 184}, {16, kNan, 408, 184},  {16, 16, kNan, 184},
      {16, 16, 408, kNan}, {kInf, 16, 408, 184}, {16, 16, 408, kInf},   {-kInf, 16, 408, 184},
      {1e9f, 16, 408, 184}, {16, 1e9f, 408, 184}, {-1e9f, -1e9f, 408, 184}, {16, 16, 1e9f, 184},
      {16, 16, 408, 1e9f}, {32500, 16, 408, 184},
  };
  const CardData d = sample_card();
  constexpr size_t kRects = std::size(refused);
  std::vector<size_t> ops(kCardStyleCount * kRects, 0);
  std::vector<TimedDrawing> drawings;
  for (int s = 0; s < kCardStyleCount; ++s)
    for (size_t r = 0; r < kRects; ++r)
      drawings.push_back({"style " + std::to_string(s) + " in " + rect_text(refused[r]),
                          [&d, &ops, s, r, rect = refused[r]] {
                            RecordingCanvas c;
                            draw_card(c, static_cast<CardStyle>(s), rect, d);
                            ops[s * kRects + r] = c.ops().size();
                          }});
  all_finish_in_time(std::move(drawings));
  for (int s = 0; s < kCardStyleCount; ++s)
    for (size_t r = 0; r < kRects; ++r) EXPECT_EQ(ops[s * kRects + r], 0u) << s << " " << rect_text(refused[r]);
}

// The smallest, thinnest and farthest rectangles still taken are drawn,
// and in time.
TEST(DrawCard, DrawsIntoTheEdgeRectanglesItTakes) {
  const RectF taken[] = {{16, 16, 1, 1}, {16, 16, 408, 1}, {16, 16, 1, 184}, {32000, 32000, 408, 184},
                         {-32768, -32768, 408, 184}};
  const CardData d = sample_card();
  constexpr size_t kRects = std::size(taken);
  std::vector<size_t> ops(kCardStyleCount * kRects, 0);
  std::vector<int> depth(kCardStyleCount * kRects, -1);
  std::vector<TimedDrawing> drawings;
  for (int s = 0; s < kCardStyleCount; ++s)
    for (size_t r = 0; r < kRects; ++r)
      drawings.push_back({"style " + std::to_string(s) + " in " + rect_text(taken[r]),
                          [&d, &ops, &depth, s, r, rect = taken[r]] {
                            RecordingCanvas c;
                            draw_card(c, static_cast<CardStyle>(s), rect, d);
                            ops[s * kRects + r] = c.ops().size();
                            depth[s * kRects + r] = c.open_depth();
                          }});
  all_finish_in_time(std::move(drawings));
  for (int s = 0; s < kCardStyleCount; ++s)
    for (size_t r = 0; r < kRects; ++r) {
      EXPECT_GT(ops[s * kRects + r], 0u) << s << " " << rect_text(taken[r]);
      EXPECT_EQ(depth[s * kRects + r], 0) << s << " " << rect_text(taken[r]);
    }
}

// The painters' own loops end too when handed such a rectangle directly:
// they count their steps instead of waiting for a float to pass an edge.
TEST(DrawCard, PaintersLoopsEndOverDegenerateRectangles) {
  const CardData d = sample_card();
  const RectF flat{16, 16, 408, 0}, unknown{16, 16, 408, kNan}, far{1e9f, 16, 408, 184};
  using Paint = void (*)(Canvas&, const RectF&, const CardData&);
  const Paint postcard = [](Canvas& c, const RectF& r, const CardData& data) {
    draw_postcard_card(c, r, postcard_layout(r, data.palette[0]), data);
  };
  const Paint barcode = [](Canvas& c, const RectF& r, const CardData&) { draw_barcode(c, r, 7, {0, 0, 0, 1}); };
  const struct {
    const char* what;
    Paint paint;
    RectF rect;
  } cases[] = {
      {"postcard, no height", postcard, flat},       {"postcard, height not a number", postcard, unknown},
      {"postcard, far", postcard, far},              {"console, far", draw_console_prelude, far},
      {"ticket, far", draw_ticket_card, far},        {"receipt, far", draw_receipt_prelude, far},
      {"boarding pass, far", draw_boarding_prelude, far}, {"magazine, far", draw_magazine_card, far},
      {"film, far", draw_film_card, far},            {"barcode, far", barcode, far},
      {"barcode, width not a number", barcode, {16, 16, kNan, 10}},
  };
  std::vector<TimedDrawing> drawings;
  for (const auto& c : cases)
    drawings.push_back({c.what, [&d, &c] {
                          RecordingCanvas canvas;
                          c.paint(canvas, c.rect, d);
                        }});
  all_finish_in_time(std::move(drawings));

  EXPECT_EQ(card_step_bound(0, 10, 1), 12u);
  EXPECT_EQ(card_step_bound(0, 10, 0), 0u);
  EXPECT_EQ(card_step_bound(kNan, 10, 1), 0u);
  EXPECT_EQ(card_step_bound(0, 10, kNan), 0u);
  EXPECT_EQ(card_step_bound(10, 0, 1), 0u);
  EXPECT_LE(card_step_bound(0, 1e30f, 1e-30f), 1'000'002u);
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
