// The centre painters, the rule rows and chips, the corner-ring settings
// tab, the rule editor and "Sound, motion & more", on the recording canvas.
#include <gtest/gtest.h>

#include "app/centre_snapshot.h"
#include "base/utf.h"
#include "settings/tuning.h"
#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/centre_painters.h"
#include "panels/view_size.h"
#include "panels/views.h"

namespace velka {
namespace {

using K = PanelAction::Kind;
using S = CentreSource;

// Gives an icon's code point as the UTF-8 text the canvas records, for comparing with texts().
std::string glyph(char32_t cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

App still_app() {
  App app;
  test::use_still_clock(app);
  return app;
}

// Returns the nth region of a kind in list order, counting from 0, or nullptr. nth goes down only
// when the kind matches, because && tests that first; nth 3 therefore finds the fourth match. The
// pointer refers into the caller's vector, which must stay alive and unchanged while it is used.
const HitRegion* find_region(const std::vector<HitRegion>& regions, K kind, size_t nth = 0) {
  for (const HitRegion& r : regions)
    if (r.action.kind == kind && nth-- == 0) return &r;
  return nullptr;
}

TEST(CentreContent, NumbersDotsIconsAndCovers) {
  App app = still_app();
  RecordingCanvas c;
  paint_centre_content(c, app, Shown{S::Focus, {CentreContent::Kind::Number, "7"}}, 50, 50, 10);
  paint_centre_content(c, app, Shown{S::Focus, {CentreContent::Kind::Number, "1h"}}, 50, 50, 10);
  paint_centre_content(c, app, Shown{S::Focus, {CentreContent::Kind::Number, "é"}}, 50, 50, 10);
  // Nothing is reset between the three paints, so their texts stand in paint order. The size goes
  // by the number of characters: 12.5 for one, 11 for two.
  const auto texts = c.ops_of(DrawOp::Kind::DrawText);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_FLOAT_EQ(texts[0]->style.size(), 12.5f);
  EXPECT_FLOAT_EQ(texts[1]->style.size(), 11.0f);
  EXPECT_FLOAT_EQ(texts[2]->style.size(), 12.5f);  // one character of two bytes
  EXPECT_EQ(texts[0]->brush.colour, rgb8(100, 210, 255));

  // Limit, Next, Music and no source at all share one icon. A Cover draws that icon too, in this
  // App that was given no picture.
  struct Case {
    std::optional<S> source;
    CentreContent::Kind kind;
    char32_t glyph;
  } icons[] = {{S::Limit, CentreContent::Kind::Icon, 0xEC4F},  {S::Next, CentreContent::Kind::Icon, 0xEC4F},
               {S::Music, CentreContent::Kind::Icon, 0xEC4F},  {std::nullopt, CentreContent::Kind::Icon, 0xEC4F},
               {S::Music, CentreContent::Kind::Cover, 0xEC4F}, {S::Answer, CentreContent::Kind::Icon, 0xE8BD},
               {S::Done, CentreContent::Kind::Icon, 0xE73E}};
  for (const Case& k : icons) {
    // Without the reset, texts() would still hold the icons of earlier rows and the count of one
    // would fail.
    c.reset();
    paint_centre_content(c, app, Shown{k.source, {k.kind, ""}}, 50, 50, 10);
    ASSERT_EQ(c.texts().size(), 1u);
    EXPECT_EQ(c.texts()[0], glyph(k.glyph));
  }
  // Limit colours by the five-hour figure: 95 and 80 are inclusive.
  const std::pair<std::optional<float>, Rgba> limits[] = {
      {95.0f, rgb8(255, 69, 58)}, {80.0f, rgb8(255, 159, 10)}, {79.9f, rgb8(217, 119, 87)}, {std::nullopt, rgb8(217, 119, 87)}};
  for (auto [p, colour] : limits) {
    // The first member says whether the figure is known. The nullopt row becomes {false, 0} and
    // must give the same ordinary colour as 79.9.
    app.claude.five_hour = {p.has_value(), p.value_or(0), std::nullopt};
    EXPECT_EQ(centre_source_colour(app, 0), colour);
  }
  c.reset();
  paint_centre_content(c, app, Shown{S::Teams, {CentreContent::Kind::Dot, ""}}, 50, 40, 10);
  ASSERT_EQ(c.ops_of(DrawOp::Kind::FillEllipse).size(), 1u);
  // The dot is centred on the given point with a radius of 3.4: 50 - 3.4 = 46.6 and 40 - 3.4 =
  // 36.6, and it is 6.8 wide.
  EXPECT_EQ(geometry_bounds(c.ops()[0].shape), (RectF{46.6f, 36.6f, 6.8f, 6.8f}));
  c.reset();
  paint_centre_content(c, app, Shown{}, 50, 50, 10);
  EXPECT_TRUE(c.ops().empty());
}

// The fraction is the share of time left, so 10 of 20 minutes gives 0.5. It is held between 0 and
// 1: five minutes past the end gives 0, and a clock reading before the start gives 1.
TEST(CentreContent, FocusFraction) {
  const Instant t0 = test::kMono;
  const FocusTimer focus{"x", t0, std::chrono::minutes(20)};
  EXPECT_FLOAT_EQ(centre_focus_fraction(focus, t0), 1.0f);
  EXPECT_FLOAT_EQ(centre_focus_fraction(focus, t0 + std::chrono::minutes(10)), 0.5f);
  EXPECT_FLOAT_EQ(centre_focus_fraction(focus, t0 + std::chrono::minutes(25)), 0.0f);
  EXPECT_FLOAT_EQ(centre_focus_fraction(focus, t0 - std::chrono::minutes(1)), 1.0f);
  // A timer of no length must give 0 even at its start, where dividing the time left by the length
  // would be 0 / 0.
  EXPECT_FLOAT_EQ(centre_focus_fraction(FocusTimer{"x", t0, {}}, t0), 0.0f);
}

TEST(CentrePreview, SegmentsGapsAndTheFaintCircle) {
  App app = still_app();
  RecordingCanvas c;
  const Rgba one[] = {rgb8(10, 132, 255)};
  paint_centre_preview(c, app, Shown{}, 50, 50, 20, one);
  const auto strokes = c.ops_of(DrawOp::Kind::DrawEllipse);
  ASSERT_EQ(strokes.size(), 1u);  // one full ring, no gap
  EXPECT_FLOAT_EQ(strokes[0]->stroke_width, 2.8f);
  c.reset();
  // With no segments a single faint circle is drawn. Its stroke is 1.5 at radius 5, where scaling
  // the 2.8 used at radius 20 would leave only 0.7.
  paint_centre_preview(c, app, Shown{}, 50, 50, 5, {});
  ASSERT_EQ(c.ops().size(), 1u);
  EXPECT_EQ(c.ops()[0].brush.colour, (Rgba{1, 1, 1, 0.16f}));
  EXPECT_FLOAT_EQ(c.ops()[0].stroke_width, 1.5f);
}

TEST(DialBubble, SessionInitial) {
  App app = still_app();
  // This reference is used only before the next emplace_back, which may move the sessions and
  // leave it dangling.
  ClaudeSession& s = app.claude.sessions.emplace_back();
  s.name = "  _élan";
  s.working = true;
  ClaudeSession& t = app.claude.sessions.emplace_back();
  t.name = "--";
  t.working = true;
  // Leading spaces and the underscore are skipped, and the first letter is made a capital even
  // outside ASCII. A name without a letter gives "?", and so does index 2, past the two sessions.
  const std::pair<uint8_t, const char*> cases[] = {{0, "É"}, {1, "?"}, {2, "?"}};
  for (auto [index, want] : cases) {
    RecordingCanvas c;
    paint_dial_bubble_glyph(c, app, 10, index);
    ASSERT_EQ(c.texts().size(), 1u);
    EXPECT_EQ(c.texts()[0], want);
  }
}

TEST(RuleRow, OffShowingLiftedAndRegions) {
  App app = still_app();
  app.config.ring_centre.rules[1].on = false;
  RecordingCanvas c;
  std::vector<HitRegion> regions;
  paint_centre_rule_row(c, app, 1, 100, 526, 8, false, &regions);
  EXPECT_NE(c.find_text("Off"), nullptr);
  EXPECT_EQ(c.find_text("Chat answer")->brush.colour, rgb8(152, 152, 157));
  EXPECT_EQ(c.find_text("Now"), nullptr);
  EXPECT_EQ(c.ops_of(DrawOp::Kind::DrawEllipse).size(), 1u);  // the preview's ring is still drawn
  ASSERT_EQ(regions.size(), 2u);
  // The row's own region also covers the switch, so the switch has to come first in the list to
  // get its clicks.
  EXPECT_EQ(regions[0].rect, (RectF{38, 101, 42, 32}));  // the switch grown by 4 and 6
  EXPECT_EQ(regions[0].action, PanelAction::rule_row(1, 0));
  EXPECT_EQ(regions[1].rect, (RectF{14, 101, 512, 32}));
  EXPECT_EQ(regions[1].action, PanelAction::rule_row(1, 1));

  c.reset();
  // The argument after the width names the rule that is showing. It is 0 here, this very row, so
  // the row gets its label and a faint highlight; the paint above passed 8. A null region list is
  // allowed.
  paint_centre_rule_row(c, app, 0, 100, 526, 0, false, nullptr);
  ASSERT_NE(c.find_text("Now"), nullptr);
  EXPECT_FLOAT_EQ(c.find_text("Now")->text_box.x + c.find_text("Now")->text_box.w, 498);
  EXPECT_EQ(c.ops()[0].brush.colour, (Rgba{1, 1, 1, 0.06f}));
  EXPECT_NE(c.find_text("Over 90%"), nullptr);
  c.reset();
  // A lifted row drops the "Now" label and gets an opaque fill with an outline, so the rows it
  // passes over do not show through.
  paint_centre_rule_row(c, app, 0, 100, 526, 0, true, nullptr);
  EXPECT_EQ(c.find_text("Now"), nullptr);
  EXPECT_EQ(c.ops()[0].brush.colour, rgb8(44, 44, 46));
  EXPECT_EQ(c.ops()[1].kind, DrawOp::Kind::DrawRoundedRect);
}

TEST(PresetChips, CustomOnlyWhenNothingMatchesAndRowsWrap) {
  App app = still_app();
  RecordingCanvas c;
  // Writes the row as one digit per chip: 0 for a built-in preset, 1 for a saved set, 2 for Custom
  // and 3 for the chip that saves the current rules.
  auto kinds = [&] {
    std::string out;
    for (const CentreChip& chip : layout_centre_preset_chips(c, app).chips) out += char('0' + chip.kind);
    return out;
  };
  EXPECT_EQ(kinds(), "00000");
  app.config.ring_sets = {{"Calm", centre_preset_rules(4)}};
  EXPECT_EQ(kinds(), "000001");
  // Switching one rule off leaves the current rules equal to no preset and no saved set, which
  // brings in chips 2 and 3.
  app.config.ring_centre.rules[0].on = false;
  EXPECT_EQ(kinds(), "00000123");
  app.config.ring_sets.push_back({"Mine", app.config.ring_centre});
  EXPECT_EQ(kinds(), "0000011");  // equal to a saved set: no Custom

  const TextStyle style = text_style(13, FontFamily::SegoeUi, 1);
  const CentreChipLayout one_row = layout_centre_preset_chips(c, app);
  // A preset chip is its measured text plus 26, a saved set's chip 16 wider than that, and
  // neighbouring chips stand 8 apart.
  EXPECT_FLOAT_EQ(one_row.chips[0].w, c.measure_text("Balanced", style) + 26);
  EXPECT_FLOAT_EQ(one_row.chips[5].w, c.measure_text("Calm", style) + 42);
  EXPECT_FLOAT_EQ(one_row.chips[1].x, one_row.chips[0].w + 8);
  // Names read from the file stay as written, so a chip can be wider than a row.
  app.config.ring_sets = {{std::string(22, 'W'), centre_preset_rules(4)},
                          {std::string(120, 'M'), app.config.ring_centre}};
  const CentreChipLayout wrapped = layout_centre_preset_chips(c, app);
  // A chip either ends within the row or starts one, so an overlong name cannot push the layout
  // into wrapping forever.
  for (const CentreChip& chip : wrapped.chips)
    EXPECT_TRUE(chip.x == 0 || chip.x + chip.w <= kChipRowWidth) << chip.x << " " << chip.w;
  EXPECT_EQ(wrapped.chips.back().x, 0);  // the first chip of a row stays, however wide
  EXPECT_GT(wrapped.chips.back().x + wrapped.chips.back().w, kChipRowWidth);
  EXPECT_FLOAT_EQ(wrapped.height, wrapped.chips.back().y + 40);
  EXPECT_GE(wrapped.chips.back().y, 68);
}

TEST(SettingsTab, DefaultsCardPreviewAndHeight) {
  App app = still_app();
  app.config.card_volume = 0.8f;
  RecordingCanvas c;
  const auto regions = paint_centre_settings_tab(c, app, {22, 58, 496, 600}).hits;
  EXPECT_NE(c.find_text("Cards 80% \u00b7 Dial 100% \u00b7 Animation 1.00\u00d7 \u00b7 Hover 450 ms"), nullptr);
  EXPECT_NE(c.find_text("Nothing: the centre stays dark"), nullptr);
  EXPECT_EQ(c.find_text("Balanced")->brush.colour, (Rgba{0, 0, 0, 0.9f}));
  EXPECT_EQ(c.find_text("Custom"), nullptr);
  EXPECT_EQ(c.find_text("+ Save"), nullptr);
  ASSERT_TRUE(find_region(regions, K::OpenTuning));
  EXPECT_EQ(regions.front().action.kind, K::OpenTuning);
  // The first rule row starts at 166 + 40 + 74 = 280, where 40 is the height of a single line of
  // chips. Eight rows of 34 follow, which puts the Otherwise row at 552.
  EXPECT_EQ(find_region(regions, K::OtherwiseRow)->rect, (RectF{14, 166 + 40 + 74 + 8 * 34, 512, 34}));
  // 80 + (8 + 1) x 34 + 182 + the chip block: 22 under the Otherwise row.
  const ViewSize size = island_view_size(c, app, test::view_of(IslandView::Kind::Shelf, ShelfTab::Settings),
                                         test::fixed_now());
  EXPECT_FLOAT_EQ(size.height, 80 + 9 * 34 + 182 + 40);

  // The volume is still 0.8, but switched-off card sounds must read as "Off", not as 80%.
  app.config.card_sounds = false;
  app.config.motion_scale = 1;
  c.reset();
  paint_centre_settings_tab(c, app, {22, 58, 496, 600});
  EXPECT_NE(c.find_text("Cards Off"), nullptr);

  // The day of the month as the fallback.
  app.config.ring_centre.otherwise = 1;
  c.reset();
  paint_centre_settings_tab(c, app, {22, 58, 496, 600});
  EXPECT_NE(c.find_text("No rule applies: today's date"), nullptr);
  // At 92 the limit rule applies, so the text names that rule and the fallback date gives way.
  app.claude.five_hour = {true, 92, std::nullopt};
  c.reset();
  paint_centre_settings_tab(c, app, {22, 58, 496, 600});
  EXPECT_NE(c.find_text("5-hour limit \u00b7 Over 90%"), nullptr);
}

TEST(SettingsTab, AssistantFieldStates) {
  App app = still_app();
  RecordingCanvas c;
  // Each call starts from an empty canvas, so find_text sees the latest paint alone and pointers
  // into the earlier one must not be kept.
  auto paint = [&] {
    c.reset();
    return paint_centre_settings_tab(c, app, {22, 58, 496, 600}).hits;
  };
  paint();
  EXPECT_EQ(c.find_text("Describe it:")->brush.colour, rgb8(99, 99, 102));
  app.centre_status = {CentreStatus::Kind::Asking, "music first"};
  paint();
  EXPECT_NE(c.find_text("Setting it up: \u201cmusic first\u201d\u2026"), nullptr);
  app.centre_status = {CentreStatus::Kind::Failed, "The model couldn't be reached."};
  paint();
  EXPECT_EQ(c.find_text("couldn't be reached")->brush.colour, rgb8(255, 159, 10));
  app.centre_status = {CentreStatus::Kind::Done, "Saved as \u201cCalm\u201d: Quieter."};
  auto regions = paint();
  EXPECT_EQ(c.find_text("Undo"), nullptr);
  // The Done status alone offers no Undo; centre_undo must hold a value as well.
  app.centre_undo = CentreUndo{};
  regions = paint();
  ASSERT_NE(c.find_text("Undo"), nullptr);
  const HitRegion* undo = find_region(regions, K::UndoCentreEdit);
  const HitRegion* ask = find_region(regions, K::AskAssistant);
  ASSERT_TRUE(undo && ask);
  // Both pointers lie in the same vector, so comparing them compares their places in the list.
  EXPECT_LT(undo, ask);  // the Undo region comes first and wins inside the field
  EXPECT_EQ(hit_test(regions, {undo->rect.x + 5, undo->rect.y + 5})->action.kind, K::UndoCentreEdit);
  // Naming a set takes over the field's text even though the status is still Done.
  app.input_mode = InputMode::SetName;
  paint();
  EXPECT_NE(c.find_text("Name this set, then press Enter"), nullptr);
}

TEST(SettingsTab, DraggedRowFollowsThePointer) {
  App app = still_app();
  const float y0 = 166 + 40 + 74;
  // The dragged row follows the pointer but stays within the list: 1000 is held at the last of the
  // eight slots, y0 + 238, and -50 at the first. The drag names no row, so rule 0 is the one that
  // moves.
  struct Case {
    float dy;
    float top;
  } cases[] = {{80, y0 + 80}, {1000, y0 + 7 * 34}, {-50, y0}};
  for (const Case& k : cases) {
    DragState drag;
    drag.row_press = drag.row_moved = true;
    drag.row_dy = k.dy;
    app.drag = drag;
    RecordingCanvas c;
    const auto regions = paint_centre_settings_tab(c, app, {22, 58, 496, 600}).hits;
    EXPECT_EQ(find_region(regions, K::RuleRow), nullptr);  // no rule adds regions during a drag
    // Gathers the first four rules' labels in paint order, which is what shows that the dragged
    // row lies on top.
    std::vector<const DrawOp*> labels;
    for (const DrawOp& op : c.ops())
      if (op.kind == DrawOp::Kind::DrawText && (op.text == "5-hour limit" || op.text == "Chat answer" ||
                                                op.text == "Brief" || op.text == "Focus timer"))
        labels.push_back(&op);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels.back()->text, "5-hour limit");  // painted last, on top
    EXPECT_FLOAT_EQ(labels.back()->text_box.y, k.top);
    // A drag of 80 is about 2.4 rows, so rules 1 and 2 close up by one slot while rule 3 keeps its
    // place at 3 x 34 = 102. The dragged row itself stays at 80 and does not snap to a slot.
    if (k.dy == 80) {
      EXPECT_FLOAT_EQ(labels[0]->text_box.y, y0);       // rule 1 moved up a slot
      EXPECT_FLOAT_EQ(labels[1]->text_box.y, y0 + 34);  // rule 2 too
      EXPECT_FLOAT_EQ(labels[2]->text_box.y, y0 + 102);
    }
  }
}

TEST(RuleEditor, TilesStatusesAndTheOtherwisePage) {
  App app = still_app();
  RecordingCanvas c;
  auto paint = [&](SettingsTarget t) {
    c.reset();
    return paint_centre_rule_editor(c, app, t, 420, 326);
  };
  // Picks out the choice tiles by their top edge at 208.
  auto tiles = [](const std::vector<HitRegion>& regions) {
    std::vector<RectF> out;
    for (const HitRegion& r : regions)
      if (r.rect.y == 208) out.push_back(r.rect);
    return out;
  };
  auto regions = paint({SettingsTarget::Kind::Rule, 0});
  auto t = tiles(regions);
  ASSERT_EQ(t.size(), 3u);
  // Tiles are 118 wide with a gap of 10, so each starts 128 after the one before and the third is
  // at 278.
  EXPECT_FLOAT_EQ(t[0].w, 118);
  EXPECT_FLOAT_EQ(t[2].x, 22 + 2 * 128);
  // The close button and the switch take the first two places, so the tiles start at index 2. The
  // action's last number is the tile's index.
  EXPECT_EQ(regions[2].action, PanelAction::rule_row(0, 2, 0));
  EXPECT_NE(c.find_text("Priority 1 of 8"), nullptr);
  EXPECT_NE(c.find_text("Shows the window's use"), nullptr);
  EXPECT_NE(c.find_text("Show it when"), nullptr);
  EXPECT_EQ(regions[0].action.kind, K::CloseSettingsItem);
  EXPECT_EQ(regions[1].action, PanelAction::rule_row(0, 0));

  regions = paint({SettingsTarget::Kind::Rule, 5});
  t = tiles(regions);
  ASSERT_EQ(t.size(), 1u);
  // A lone tile keeps the common width and is not stretched over the page.
  EXPECT_FLOAT_EQ(t[0].w, 118);

  // Showing, then off, then behind an earlier rule.
  app.claude.five_hour = {true, 96, std::nullopt};
  paint({SettingsTarget::Kind::Rule, 0});
  EXPECT_EQ(c.find_text("Showing now")->brush.colour, (Rgba{0.188f, 0.820f, 0.345f, 1}));
  // The figure is still 96, so this shows that a rule switched off reports that before anything
  // else. Its switch keeps its region, or the rule could not be turned on again here.
  app.config.ring_centre.rules[0].on = false;
  regions = paint({SettingsTarget::Kind::Rule, 0});
  EXPECT_NE(c.find_text("Off: never shown"), nullptr);
  EXPECT_EQ(regions[1].action, PanelAction::rule_row(0, 0));
  app.config.ring_centre.rules[0].on = true;
  // The unseen digest makes Brief apply, and the new order puts it ahead of the 5-hour rule, which
  // becomes rule 1. Both apply now, so the page must name the one that wins.
  app.unseen_digest = "d";
  app.config.ring_centre.rules = {app.config.ring_centre.rules[2], app.config.ring_centre.rules[0]};
  app.config.ring_centre = normalise_centre_rules(app.config.ring_centre);
  paint({SettingsTarget::Kind::Rule, 1});
  EXPECT_EQ(c.find_text("Applies, but Brief comes first")->brush.colour, (Rgba{1.0f, 0.624f, 0.039f, 1}));

  // Rule 9 of 8 is the Otherwise page.
  regions = paint({SettingsTarget::Kind::Rule, 9});
  EXPECT_NE(c.find_text("After every rule"), nullptr);
  // The limit and the digest are still set from the steps above, so the fallback is not what
  // shows.
  EXPECT_NE(c.find_text("A rule applies now"), nullptr);
  t = tiles(regions);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(regions.back().action, PanelAction::bytes(K::OtherwiseRow, 1, 1));
  EXPECT_NE(c.find_text("Date"), nullptr);
  EXPECT_NE(c.find_text("Empty"), nullptr);
}

TEST(TuningPage, RegionsValueTextsAndResetArrows) {
  App app = still_app();
  RecordingCanvas c;
  auto regions = paint_settings_more_page(c, app, 620, 598);
  EXPECT_EQ(regions.size(), 13u);  // back and the twelve rows: no reset arrow at the defaults
  EXPECT_NE(c.find_text("1.00\u00d7"), nullptr);
  EXPECT_NE(c.find_text("450 ms"), nullptr);
  EXPECT_NE(c.find_text("25 min"), nullptr);
  EXPECT_NE(c.find_text("200 clips"), nullptr);
  const HitRegion* hover = find_region(regions, K::DragSetting, 3);
  ASSERT_TRUE(hover);
  // The fourth slider is the hover delay, setting 3, and its region starts at 80 + 26 + 60 + 34 =
  // 200.
  EXPECT_EQ(hover->rect, (RectF{316, 80 + 26 + 60 + 34, 290, 24}));

  app.config.card_sounds = false;
  app.config.dial_volume = 0.15f;
  app.config.hover_ms = 100;
  app.config.beat = false;
  c.reset();
  regions = paint_settings_more_page(c, app, 620, 598);
  // Four settings now differ from their defaults, each adding a reset arrow: 13 + 4 = 17.
  EXPECT_EQ(regions.size(), 17u);
  EXPECT_EQ(c.find_text("Off")->brush.colour, (Rgba{0.596f, 0.596f, 0.616f, 1}));
  EXPECT_NE(c.find_text("15%"), nullptr);  // the step's precision, not 15.000001%
  // The reset arrow of a switch comes before its row and wins the click.
  const HitRegion* reset = find_region(regions, K::ResetSetting, 3);
  ASSERT_TRUE(reset);
  // The arrows follow the order of the settings, so the fourth belongs to the last one changed,
  // the beat switch, which is setting 10.
  EXPECT_EQ(reset->action.byte0, 10);
  EXPECT_EQ(hit_test(regions, {reset->rect.x + 2, reset->rect.y + 2})->action.kind, K::ResetSetting);
  // At its minimum a slider still fills 4 units.
  bool found = false;
  // The slider's fill is recognised by its colour and its top edge at 210, as the recorded
  // operations carry no setting number.
  for (const DrawOp& op : c.ops())
    if (op.kind == DrawOp::Kind::FillRoundedRect && op.brush.colour == Rgba{1.0f, 0.647f, 0.227f, 1} &&
        geometry_bounds(op.shape).y == 80 + 26 + 60 + 44)
      found = found || geometry_bounds(op.shape).w == 4;
  EXPECT_TRUE(found);
}

TEST(TuningPage, ValueTexts) {
  // Zero and below read "Off" for a volume, and a volume may pass 100%. Setting 2 always shows two
  // decimals, so 1 becomes 1.00.
  const std::tuple<uint8_t, float, const char*> cases[] = {
      {0, 0, "Off"},          {0, -1, "Off"},         {0, 0.15f, "15%"},      {1, 2, "200%"},
      {0, 0.35f, "35%"},      {2, 1, "1.00\u00d7"},   {2, 0.75f, "0.75\u00d7"}, {3, 450, "450 ms"},
      {4, 25, "25 min"},      {5, 200, "200 clips"},  {6, 80, "80"},
  };
  // item is a uint8_t, which a stream would print as a character, hence the int.
  for (auto [item, v, text] : cases) EXPECT_EQ(tuning_value_text(item, v), text) << int(item) << " " << v;
}

}  // namespace
}  // namespace velka
