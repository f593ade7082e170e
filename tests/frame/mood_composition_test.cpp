// The Mood view's composition parts on a real scene: the cover layer under
// the panel with its drift, the caption layer only when the caption does
// not fit, the control shapes that spring and recolour, and all of them
// gone once the island leaves the view.
#include "frame/mood_composition.h"

#include <gtest/gtest.h>

#include <memory>

#include "frame/island_frame.h"
#include "app/island_modes.h"
#include "app/placement.h"
#include "app/refresh.h"
#include "cards/cover.h"
#include "gfx/recording_canvas.h"
#include "gfx/fixed_text.h"
#include "support/island_fixture.h"
#include "panels/mood_controls.h"

namespace velka {
namespace {

struct MoodScreen : test::Island {
  explicit MoodScreen(float scale = 1) {
    auto made = comp_init(std::make_shared<FixedTypesetter>(), scale);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock([this] { return clock; });
    app.dock = Dock::edge(Dock::Kind::Top, 0.5f);
    take_work_area(app, {0, 0, 1920, 1079, scale});
    app.mood_threads.play = [](QqPlayJob) { return true; };
  }
  void show_playlist(std::string vibe, CardStyle card = CardStyle::Vinyl) {
    Playlist p;
    p.title = "Night Bus";
    p.vibe = std::move(vibe);
    p.card = card;
    p.design = CoverDesign::Stars;
    p.songs.resize(3);
    app.mood.value = MoodState::Ready{p};
  }
  void open() {
    open_mood_view(app);
    refresh_island(app);
  }
  IslandScene& scene() { return *app.scene; }
  size_t index_in_layer_root(const std::shared_ptr<ContainerVisual>& v) {
    const auto& items = scene().layer_root->children().items();
    return static_cast<size_t>(std::find(items.begin(), items.end(), v) - items.begin());
  }
  const MoodControlVisual* shape(std::string_view key) {
    for (const MoodControlVisual& v : scene().mood.shapes)
      if (v.key == key) return &v;
    return nullptr;
  }
  double clock = 100;
};

TEST(MoodComposition, ControlShapesOfTheRoutineAndTheRows) {
  App app;
  app.mood_songs = 20;
  app.config.mood_routine = false;
  FixedTypesetter text;
  auto shapes = mood_control_shapes(text, app, 540, {100, 50});
  std::vector<std::string> keys;
  for (const ControlShape& s : shapes) keys.push_back(s.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"routine:pill", "routine:track", "routine:knob", "seg:Songs:track",
                                            "seg:Songs", "seg:Energy:track", "seg:Energy"}));
  const float p = text.measure_text("Routine", text_style(12)) + 64;
  EXPECT_EQ(shapes[0].rect, (RectF{100 + 540 - 16 - p, 71, p, 24}));
  EXPECT_EQ(shapes[1].rect, (RectF{shapes[0].rect.right() - 36, 76, 26, 14}));
  EXPECT_EQ(shapes[2].rect.x, shapes[1].rect.x + 1.5f);
  EXPECT_EQ(shapes[1].colour, rgb8(72, 72, 74));
  const MoodChipRow songs = layout_mood_chip_row(text, kMoodSongOptions, kMoodSongsRowY);
  EXPECT_EQ(shapes[4].rect, (RectF{songs.chips[2].x + 100, songs.chips[2].y + 50, songs.chips[2].w, 22}));
  EXPECT_EQ(shapes[3].radius, 13);
  EXPECT_EQ(shapes[4].radius, 11);

  app.config.mood_routine = true;
  app.mood_songs = 12;  // no chip of its own: no thumb
  app.mood_energy_set = true;
  app.mood_energy = 2;
  shapes = mood_control_shapes(text, app, 540, {0, 0});
  EXPECT_EQ(shapes.size(), 6u);
  EXPECT_EQ(shapes[1].colour, rgb8(48, 209, 88));
  EXPECT_EQ(shapes[2].rect.x, shapes[1].rect.x + 13.5f);
  EXPECT_EQ(shapes[4].key, "seg:Energy:track");
  const MoodChipRow energy = layout_mood_chip_row(text, kMoodEnergyOptions, kMoodEnergyRowY);
  EXPECT_EQ(shapes[5].rect, energy.chips[2]);
}

TEST(MoodComposition, CaptionScrollsOnlyWhenTooWide) {
  EXPECT_FALSE(mood_caption_scroll(100, 100));
  EXPECT_FALSE(mood_caption_scroll(100, 60));
  const auto scroll = mood_caption_scroll(100, 110);
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->cycle, 158);
  EXPECT_FLOAT_EQ(scroll->period, 158.0f / 30 + 2.2f);
}

TEST(MoodComposition, CoverLiesUnderThePanelAndDrifts) {
  MoodScreen s;
  s.show_playlist("short");
  s.open();
  IslandScene& scene = s.scene();
  ASSERT_TRUE(scene.mood.cover.visual);
  EXPECT_EQ(scene.mood.cover.key, "Night Bus#stars");
  const RectF island = s.app.frame.last_frame->rect;
  EXPECT_EQ(scene.mood.cover.rect, (RectF{island.x + 16, island.y + 16, island.w - 32, (island.w - 32) * 184 / 408}));
  // Above the backdrop, below the named panel layer.
  const size_t cover_at = s.index_in_layer_root(scene.mood.cover.visual);
  EXPECT_EQ(cover_at, s.index_in_layer_root(scene.backdrop) + 1);
  ASSERT_FALSE(scene.layers.empty());
  EXPECT_LT(cover_at, s.index_in_layer_root(scene.layers.back().sprite));
  EXPECT_TRUE(scene.mood.cover.sprite->any_animation());
  EXPECT_TRUE(scene.mood.cover.visual->clip);
  // Another frame of the same playlist keeps the layer.
  const auto before = scene.mood.cover.visual;
  refresh_island(s.app);
  EXPECT_EQ(scene.mood.cover.visual, before);
  // A short caption fits the vinyl's slot: no caption layer.
  EXPECT_FALSE(scene.mood.caption.visual);
}

// The cover's corners are the card's: 18 units of the card's design at the
// scale the view draws the card at, in pixels at the screen's scale, for
// the paint inside its layer; a smaller one shows the cover as an arc beside
// each of the card's corners. The layer's clip follows the same outline a
// pixel inside it all round, its corners about the card's centres, so that
// no pixel of the rim the card's drawing shades but lightly shows the cover.
TEST(MoodComposition, TheCoversCornersAreTheCards) {
  for (const float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    MoodScreen s(scale);
    s.show_playlist("short", CardStyle::Radio);
    s.open();
    const MoodSceneLayer& cover = s.scene().mood.cover;
    ASSERT_TRUE(cover.visual && cover.visual->clip);
    const float card_radius = 18 * cover.rect.w / 408;  // the view draws the 408-unit card this wide
    EXPECT_GT(card_radius, 18.5f) << "the view is wider than the card's design";
    const auto* outline =
        dynamic_cast<const CompositionRoundedRectangleGeometry*>(cover.visual->clip->geometry().get());
    ASSERT_NE(outline, nullptr);
    EXPECT_FLOAT_EQ(outline->corner_radius().x, card_radius * scale - 1);
    EXPECT_FLOAT_EQ(outline->corner_radius().y, card_radius * scale - 1);
    EXPECT_EQ(outline->offset(), (Vec2{1, 1}));
    EXPECT_FLOAT_EQ(outline->size().x, cover.rect.w * scale - 2);
    EXPECT_FLOAT_EQ(outline->size().y, cover.rect.h * scale - 2);

    RecordingCanvas painted;
    const Playlist& shown = *s.app.mood.ready_playlist();
    paint_cover_layer(CoverSpec{cover.rect.w, cover.rect.h, shown.title, shown.palette, shown.design}, painted);
    ASSERT_FALSE(painted.ops().empty());
    const DrawOp& layer = painted.ops().front();
    ASSERT_EQ(layer.kind, DrawOp::Kind::PushLayer);
    ASSERT_TRUE(layer.layer.mask);
    EXPECT_FLOAT_EQ(layer.layer.mask->rx, card_radius);
    EXPECT_FLOAT_EQ(layer.layer.mask->ry, card_radius);
  }
}

TEST(MoodComposition, InstantModeNeitherDriftsNorScrolls) {
  MoodScreen s;
  s.host->animations = false;
  s.show_playlist(std::string(200, 'w'));
  s.open();
  ASSERT_TRUE(s.scene().mood.cover.sprite);
  EXPECT_FALSE(s.scene().mood.cover.sprite->any_animation());
  ASSERT_TRUE(s.scene().mood.caption.sprite);
  EXPECT_FALSE(s.scene().mood.caption.sprite->any_animation());
}

TEST(MoodComposition, AWideCaptionScrollsOverTheCard) {
  MoodScreen s;
  s.show_playlist(std::string(200, 'w'));
  s.open();
  IslandScene& scene = s.scene();
  ASSERT_TRUE(scene.mood.caption.visual);
  EXPECT_EQ(scene.mood.caption.key, "Night Bus#stars#vinyl#" + std::string(200, 'w'));
  EXPECT_TRUE(scene.mood.caption.sprite->any_animation());
  EXPECT_EQ(scene.layer_root->children().items().back(), scene.mood.caption.visual);
  // A design without a caption slot has no caption layer.
  s.show_playlist(std::string(200, 'w'), CardStyle::Magazine);
  refresh_island(s.app);
  EXPECT_FALSE(scene.mood.caption.visual);
}

TEST(MoodComposition, RoutineSwitchSpringsAndRecolours) {
  MoodScreen s;
  s.open();  // no playlist: the controls are in the island itself
  IslandScene& scene = s.scene();
  ASSERT_TRUE(scene.mood.container);
  EXPECT_FALSE(scene.mood.apart);
  const MoodControlVisual* knob = s.shape("routine:knob");
  ASSERT_TRUE(knob);
  EXPECT_FALSE(knob->geometry->any_animation());  // new shapes are set at once
  const RectF island = s.app.frame.last_frame->rect;
  EXPECT_EQ(s.shape("routine:pill")->rect.y, island.y + 21);
  const float on_x = knob->rect.x;
  s.app.config.mood_routine = false;
  refresh_island(s.app);
  knob = s.shape("routine:knob");
  EXPECT_EQ(knob->rect.x, on_x - 12);
  EXPECT_TRUE(knob->geometry->any_animation());
  EXPECT_TRUE(s.shape("routine:track")->brush->any_animation());
  // Another songs count moves the thumb; the track stays.
  s.app.mood_songs = 30;
  refresh_island(s.app);
  EXPECT_TRUE(s.shape("seg:Songs")->geometry->any_animation());
  s.app.mood_songs = 11;
  refresh_island(s.app);
  EXPECT_FALSE(s.shape("seg:Songs"));
  EXPECT_TRUE(s.shape("seg:Songs:track"));
}

TEST(MoodComposition, AReadyPlaylistMovesTheControlsIntoTheirCard) {
  MoodScreen s;
  s.show_playlist("short");
  s.open();
  IslandScene& scene = s.scene();
  ASSERT_TRUE(s.app.frame.mood_controls_rect.shown);
  EXPECT_TRUE(scene.mood.apart);
  const RectF card = s.app.frame.mood_controls_rect.rect;
  EXPECT_EQ(s.shape("routine:pill")->rect.y, card.y + 21);
  ASSERT_GT(scene.slots.size(), 25u);
  EXPECT_TRUE(scene.slots[25].container->children().contains(*scene.mood.container));
  // The controls' own layer is painted and its targets are in window units.
  ASSERT_TRUE(scene.slots[25].layer);
  EXPECT_EQ(scene.slots[25].layer->key, "MoodControls");
  const auto routine = std::find_if(s.app.frame.hit_regions.begin(), s.app.frame.hit_regions.end(), [](const HitRegion& h) {
    return h.action.kind == PanelAction::Kind::ToggleRoutine;
  });
  ASSERT_NE(routine, s.app.frame.hit_regions.end());
  EXPECT_EQ(routine->rect.y, card.y + 21);
}

TEST(MoodComposition, LeavingTheViewTakesEverythingAway) {
  MoodScreen s;
  s.show_playlist(std::string(200, 'w'));
  s.open();
  IslandScene& scene = s.scene();
  ASSERT_TRUE(scene.mood.cover.visual && scene.mood.caption.visual && scene.mood.container);
  dismiss_to_sliver(s.app);
  refresh_island(s.app);
  EXPECT_FALSE(scene.mood.cover.visual);
  EXPECT_FALSE(scene.mood.cover.key);
  EXPECT_FALSE(scene.mood.caption.visual);
  EXPECT_FALSE(scene.mood.container);
  EXPECT_TRUE(scene.mood.shapes.empty());
}

}  // namespace
}  // namespace velka
