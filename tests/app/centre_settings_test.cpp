// The corner-ring settings on the App: edits, sets, undo, reordering, the
// assistant's requests and answers, and the tuning rows, against a real
// config.json in a private profile.
#include <gtest/gtest.h>

#include "app/centre_settings.h"
#include "app/panel_actions.h"
#include "appfiles/paths.h"
#include "settings/tuning.h"
#include "support/island_fixture.h"
#include "json/json.h"

namespace velka {
namespace {

using test::Island;
using K = PanelAction::Kind;
using S = CentreSource;

class CentreSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.emplace_back(std::make_unique<test::ScopedEnv>("APPDATA", path_to_utf8(dir_.path())));
    env_.emplace_back(std::make_unique<test::ScopedEnv>("LOCALAPPDATA", path_to_utf8(dir_.path() / "local")));
  }
  std::filesystem::path config_path() const { return dir_.path() / "Velka" / "config.json"; }
  std::string file() const {
    return std::filesystem::exists(config_path()) ? test::read_file(config_path()) : std::string();
  }
  json::Value key(std::string_view name) const {
    auto v = json::parse(file());
    if (!v || !v->find(name)) return json::Value();
    return *v->find(name);
  }
  App& app() { return island_.app; }
  SavedSet set_of(std::string name, size_t preset) { return SavedSet{std::move(name), centre_preset_rules(preset)}; }

  test::TempDir dir_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  Island island_;
};

TEST_F(CentreSettings, EditsSaveRingCentreAndClearStatusAndUndo) {
  app().centre_status = {CentreStatus::Kind::Done, "Deleted “x”."};
  app().centre_undo = CentreUndo{};
  const uint64_t before = app().refresh_count;
  run_panel_action(app(), PanelAction::rule_row(2, 0));  // toggle teams
  EXPECT_FALSE(app().config.ring_centre.rules[2].on);
  EXPECT_EQ(app().centre_status.kind, CentreStatus::Kind::None);
  EXPECT_FALSE(app().centre_undo);
  EXPECT_GT(app().refresh_count, before);
  EXPECT_EQ(key("ring_centre"), centre_rules_to_json_value(app().config.ring_centre));
  // The one-key rewrite lists "otherwise" first and a rule's keys in byte order.
  EXPECT_NE(file().find("\"ring_centre\": {\n    \"otherwise\": 0,\n    \"rules\": [\n      {\n        \"on\": true,\n"
                        "        \"option\": 0,\n        \"source\": \"limit\"\n"),
            std::string::npos)
      << file();

  run_panel_action(app(), PanelAction::rule_row(0, 2, 1));  // limit: Over 75%, switched on
  EXPECT_EQ(app().config.ring_centre.rules[0], (Rule{true, S::Limit, 1}));
  run_panel_action(app(), PanelAction::rule_row(2, 2, 9));  // a stale option byte stays in range
  EXPECT_EQ(app().config.ring_centre.rules[2], (Rule{true, S::Teams, 1}));
  run_panel_action(app(), PanelAction::bytes(K::OtherwiseRow, 1, 1));
  EXPECT_EQ(app().config.ring_centre.otherwise, 1);
  run_panel_action(app(), PanelAction::bytes(K::ApplyPreset, 2));
  EXPECT_EQ(app().config.ring_centre, centre_preset_rules(2));
  EXPECT_EQ(key("ring_centre"), centre_rules_to_json_value(centre_preset_rules(2)));
  // A rule index past the list changes nothing but still saves.
  std::filesystem::remove(config_path());
  run_panel_action(app(), PanelAction::rule_row(40, 0));
  EXPECT_EQ(app().config.ring_centre, centre_preset_rules(2));
  EXPECT_EQ(key("ring_centre"), centre_rules_to_json_value(centre_preset_rules(2)));
}

TEST_F(CentreSettings, OneKeySavesKeepEverythingElseOnDisk) {
  // A ring_centre the loader refuses makes every setting fall back to its
  // default in memory; an edit must still rewrite only its own key.
  const std::string hand_written = R"({
  "hover_ms": 900,
  "chat_model": "mine",
  "my_note": [1, 2],
  "ring_centre": {"rules": [{"source": "limit", "on": 1, "option": 0}]}
})";
  std::filesystem::create_directories(config_path().parent_path());
  test::write_file(config_path(), hand_written);
  app().config = load_config();
  EXPECT_EQ(app().config.hover_ms, 450u);  // the defaults
  run_panel_action(app(), PanelAction::rule_row(0, 0));
  EXPECT_EQ(key("hover_ms"), json::Value(900));
  EXPECT_EQ(key("chat_model"), json::Value("mine"));
  EXPECT_EQ(key("my_note"), json::Value(json::Array{1, 2}));
  EXPECT_EQ(key("ring_centre"), centre_rules_to_json_value(app().config.ring_centre));
  EXPECT_EQ(key("card_volume"), json::Value());  // no default written in for other keys
}

TEST_F(CentreSettings, SavedSetsLoadDeleteAndUndo) {
  app().config.ring_sets = {set_of("Calm", 4), set_of("Night", 3)};
  run_panel_action(app(), PanelAction::at(K::LoadRuleSet, 0));
  EXPECT_EQ(match_centre_preset(app().config.ring_centre), 4u);  // content, not names
  run_panel_action(app(), PanelAction::at(K::LoadRuleSet, 5));  // past the list: nothing
  EXPECT_EQ(match_centre_preset(app().config.ring_centre), 4u);

  run_panel_action(app(), PanelAction::at(K::DeleteRuleSet, 0));
  ASSERT_EQ(app().config.ring_sets.size(), 1u);
  EXPECT_EQ(app().centre_status.text, "Deleted \u201cCalm\u201d.");
  EXPECT_EQ(key("ring_sets"), centre_saved_sets_to_json_value(app().config.ring_sets));
  run_panel_action(app(), PanelAction::of(K::UndoCentreEdit));
  ASSERT_EQ(app().config.ring_sets.size(), 2u);
  EXPECT_EQ(app().config.ring_sets[0].name, "Calm");  // back at its old place
  EXPECT_EQ(app().centre_status.kind, CentreStatus::Kind::None);
  EXPECT_EQ(key("ring_sets"), centre_saved_sets_to_json_value(app().config.ring_sets));
  run_panel_action(app(), PanelAction::of(K::UndoCentreEdit));  // empty slot: nothing
  EXPECT_EQ(app().config.ring_sets.size(), 2u);

  // After a delete, any edit of the rules makes undo a no-op.
  run_panel_action(app(), PanelAction::at(K::DeleteRuleSet, 1));
  run_panel_action(app(), PanelAction::bytes(K::ApplyPreset, 0));
  EXPECT_EQ(app().centre_status.kind, CentreStatus::Kind::None);
  run_panel_action(app(), PanelAction::of(K::UndoCentreEdit));
  EXPECT_EQ(app().config.ring_sets.size(), 1u);
}

TEST_F(CentreSettings, TypedSetNameStoresTheLiveRules) {
  app().input_mode = InputMode::SetName;
  app().input_text = InputLine{"  deep   FOCUS ", 3, false};
  app().centre_undo = CentreUndo{};
  save_typed_centre_set(app());
  ASSERT_EQ(app().config.ring_sets.size(), 1u);
  EXPECT_EQ(app().config.ring_sets[0].name, "deep FOCUS (mine)");
  EXPECT_EQ(app().config.ring_sets[0].rules, app().config.ring_centre);
  EXPECT_EQ(app().centre_status.text, "Saved as \u201cdeep FOCUS (mine)\u201d.");
  EXPECT_FALSE(app().centre_undo);
  EXPECT_EQ(app().input_mode, InputMode::Off);
  EXPECT_TRUE(app().input_text.text.empty());
  EXPECT_EQ(key("ring_centre"), json::Value());  // the live rules are not written
  EXPECT_EQ(key("ring_sets"), centre_saved_sets_to_json_value(app().config.ring_sets));
}

TEST_F(CentreSettings, DragReordersByWholeRows) {
  struct Case {
    uint64_t from;
    float dy;
    uint64_t to;
  } cases[] = {{0, 50, 1}, {0, 51, 2}, {0, 16.9f, 0}, {0, 17, 1}, {3, -17, 2}, {7, 200, 7}, {2, -1000, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(rule_drag_target(c.from, c.dy, 8), c.to) << c.from << " by " << c.dy;
    app().config.ring_centre = default_centre_rules();
    const Rule moved = app().config.ring_centre.rules[c.from];
    drop_rule_row(app(), c.from, c.dy);
    EXPECT_EQ(app().config.ring_centre.rules[c.to], moved);
    EXPECT_EQ(normalise_centre_rules(app().config.ring_centre), app().config.ring_centre);
  }
  EXPECT_EQ(key("ring_centre"), centre_rules_to_json_value(app().config.ring_centre));
}

TEST_F(CentreSettings, AssistantRequestsAndOnlyTheLatestAnswer) {
  std::vector<std::function<void()>> started;
  auto spawn = [&](std::function<void()> body) {
    started.push_back(std::move(body));
    return true;
  };
  app().input_mode = InputMode::CentreRequest;
  app().input_text = InputLine{"   ", 3, false};
  app().centre_status = {CentreStatus::Kind::Failed, "earlier"};
  start_centre_assistant(app(), spawn);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(app().centre_status.text, "earlier");  // a blank request leaves the status
  EXPECT_TRUE(app().input_text.text.empty());

  app().input_text = InputLine{" music first ", 5, false};
  start_centre_assistant(app(), spawn);
  app().input_text = InputLine{"hide Teams", 5, false};
  start_centre_assistant(app(), spawn);
  EXPECT_EQ(started.size(), 2u);
  EXPECT_EQ(app().centre_request_id, 2u);
  EXPECT_EQ(app().centre_status, (CentreStatus{CentreStatus::Kind::Asking, "hide Teams"}));
  EXPECT_EQ(app().input_mode, InputMode::Off);  // the line shows the request's status now

  app().config.ring_sets = {set_of("Deep Focus (mine)", 1), set_of("Other", 0)};
  app().settings_item = SettingsTarget{SettingsTarget::Kind::Rule, 3};
  const Rules before = app().config.ring_centre;
  const Rules quiet = centre_preset_rules(4);
  // The first request's answer comes last and is dropped.
  EXPECT_TRUE(apply_centre_answer(app(), {CentreAssistantAnswer{quiet, "Quieter.", "deep focus"}, 2}));
  EXPECT_FALSE(apply_centre_answer(app(), {CentreAssistantAnswer{centre_preset_rules(3), "x", "y"}, 1}));
  EXPECT_EQ(app().config.ring_centre, quiet);
  ASSERT_EQ(app().config.ring_sets.size(), 2u);
  EXPECT_EQ(app().config.ring_sets[0], (SavedSet{"deep focus (mine)", quiet}));
  EXPECT_EQ(app().centre_status.text, "Saved as \u201cdeep focus (mine)\u201d: Quieter.");
  EXPECT_FALSE(app().settings_item);
  EXPECT_EQ(key("ring_centre"), centre_rules_to_json_value(quiet));
  EXPECT_EQ(key("ring_sets"), centre_saved_sets_to_json_value(app().config.ring_sets));

  // Undo puts back the replaced set and the old rules.
  undo_centre_edit(app());
  EXPECT_EQ(app().config.ring_centre, before);
  EXPECT_EQ(app().config.ring_sets[0], set_of("Deep Focus (mine)", 1));
  EXPECT_EQ(key("ring_centre"), centre_rules_to_json_value(before));

  // A new name is added, and undo removes it again.
  app().centre_request_id = 3;
  EXPECT_TRUE(apply_centre_answer(app(), {CentreAssistantAnswer{quiet, "Done.", "Evening"}, 3}));
  EXPECT_EQ(app().config.ring_sets.size(), 3u);
  undo_centre_edit(app());
  EXPECT_EQ(app().config.ring_sets.size(), 2u);
  EXPECT_EQ(key("ring_sets"), centre_saved_sets_to_json_value(app().config.ring_sets));

  // A worker that cannot start says so instead of asking forever.
  app().input_text = InputLine{"quieter", 7, false};
  start_centre_assistant(app(), [](std::function<void()>) { return false; });
  EXPECT_EQ(app().centre_status, (CentreStatus{CentreStatus::Kind::Failed, "The request couldn't be started."}));
  EXPECT_EQ(app().centre_request_id, 4u);

  // A failure only sets the status.
  EXPECT_TRUE(apply_centre_answer(app(), {std::unexpected(std::string("The model couldn't be reached.")), 4}));
  EXPECT_EQ(app().centre_status, (CentreStatus{CentreStatus::Kind::Failed, "The model couldn't be reached."}));
  EXPECT_EQ(app().config.ring_sets.size(), 2u);
}

TEST_F(CentreSettings, TuningRowsApplyLiveAndCommitOnce) {
  // A press and drags change the live value only; the release writes it.
  DragState press;
  begin_setting_drag(app(), press, HitRegion{{14, 200, 290, 24}, PanelAction::bytes(K::DragSetting, 3)},
                     22 + 274 * 0.5f);  // 100 + 0.5 x 1400 = 800
  EXPECT_EQ(press.control, 3);
  EXPECT_EQ(press.track_x, 22);
  EXPECT_EQ(press.track_w, 274);
  EXPECT_EQ(app().config.hover_ms, 800u);
  drag_setting(app(), 3, 22 + 274, 22, 274);
  EXPECT_EQ(app().config.hover_ms, 1500u);
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  release_setting(app(), 3);
  EXPECT_EQ(key("hover_ms"), json::Value(1500));

  // The card row: 0 switches card sounds off and writes both keys.
  press_setting(app(), 0, 0, 22, 274);
  release_setting(app(), 0);
  EXPECT_FALSE(app().config.card_sounds);
  EXPECT_EQ(key("card_volume"), json::Value(0.0));
  EXPECT_EQ(key("card_sounds"), json::Value(false));
  apply_setting_value(app(), 0, 0.95f, true);
  EXPECT_TRUE(app().config.card_sounds);
  EXPECT_NE(file().find("\"card_volume\": 0.949999988079071"), std::string::npos) << file();

  // A switch and a reset arrow.
  run_panel_action(app(), PanelAction::bytes(K::ToggleSetting, 10));
  EXPECT_FALSE(app().config.beat);
  EXPECT_EQ(key("beat"), json::Value(false));
  app().config.clipboard_limit = 40;
  app().clipboard.limit = 40;
  run_panel_action(app(), PanelAction::bytes(K::ResetSetting, 5));
  EXPECT_EQ(app().clipboard.limit, 200u);
  EXPECT_EQ(key("clipboard_limit"), json::Value(200));
  run_panel_action(app(), PanelAction::of(K::ToggleRoutine));
  EXPECT_FALSE(app().config.mood_routine);
  EXPECT_EQ(key("mood_routine"), json::Value(false));
}

}  // namespace
}  // namespace velka
