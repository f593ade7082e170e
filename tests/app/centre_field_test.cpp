// The Settings tab's assistant field on the island: a request typed and
// sent gives the field back to the status line, which then shows the
// request being set up and its outcome without the user pressing Escape.
#include <gtest/gtest.h>

#include "app/apply_events.h"
#include "app/centre_settings.h"
#include "app/panel_actions.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "base/utf.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using test::Screen;
using K = PanelAction::Kind;

void type(App& app, std::string_view text) {
  for (char16_t unit : utf8_to_utf16(text)) on_text_input_char(app, unit);
}

const HitRegion* region_of(const App& app, K kind) {
  for (const HitRegion& r : app.frame.hit_regions)
    if (r.action.kind == kind) return &r;
  return nullptr;
}

bool caret_shown(const App& app) { return app.scene->caret->opacity() > 0 || app.scene->caret->is_animating("Opacity"); }

TEST(CentreField, ASentRequestShowsItsStatusAndOutcome) {
  test::TempDir dir;
  test::ScopedEnv appdata("APPDATA", path_to_utf8(dir.path()));
  test::ScopedEnv local("LOCALAPPDATA", path_to_utf8(dir.path() / "local"));
  Screen s;
  App& app = s.app;
  app.mode = IslandMode::ShelfSettings;
  refresh_island(app);
  const HitRegion* field = region_of(app, K::AskAssistant);
  ASSERT_NE(field, nullptr);
  run_panel_action(app, field->action);
  ASSERT_EQ(app.input_mode, InputMode::CentreRequest);
  type(app, "music first, hide Teams");
  EXPECT_NE(test::panel_drawing(app).find_text("music first, hide Teams"), nullptr) << "the typed line";
  EXPECT_TRUE(caret_shown(app));

  // Enter in this field starts the request.
  std::vector<std::function<void()>> started;
  start_centre_assistant(app, [&](std::function<void()> body) {
    started.push_back(std::move(body));
    return true;
  });
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(app.input_mode, InputMode::Off) << "the field gives the keyboard back";
  EXPECT_FALSE(s.host->keyboard_taken);
  EXPECT_FALSE(caret_shown(app)) << "no caret is left anywhere on the panel";
  EXPECT_NE(test::panel_drawing(app).find_text("Setting it up: \u201cmusic first, hide Teams\u201d\u2026"), nullptr);

  // The answer comes a second later and shows with its undo, still without
  // the user touching anything.
  s.host->advance(std::chrono::seconds(1));
  Rules rules = app.config.ring_centre;
  std::swap(rules.rules[0], rules.rules.back());
  EXPECT_TRUE(apply_ui_event(
      app, UiEvent::CentreRules{CentreAssistantAnswer{rules, "Music comes first.", "Music First"}, app.centre_request_id}));
  refresh_island(app);
  const RecordingCanvas after = test::panel_drawing(app);
  EXPECT_NE(after.find_text("Saved as \u201cMusic First\u201d: Music comes first."), nullptr);
  EXPECT_NE(after.find_text("Undo"), nullptr);
  EXPECT_NE(region_of(app, K::UndoCentreEdit), nullptr);
}

// Enter in each field that submits: what leaves the field and what keeps it.
TEST(CentreField, EnterInEachFieldThatSubmits) {
  struct Case {
    const char* what;
    IslandMode mode;
    InputMode input;
    const char* typed;
    InputMode after;
  };
  const Case cases[] = {
      {"naming a rule set leaves the field", IslandMode::ShelfSettings, InputMode::SetName, "Evening", InputMode::Off},
      {"a mood leaves the field", IslandMode::Mood, InputMode::MoodText, "rainy and slow", InputMode::Off},
      {"an empty mood keeps it", IslandMode::Mood, InputMode::MoodText, "", InputMode::MoodText},
      {"a Today task keeps it for the next one", IslandMode::ShelfToday, InputMode::TodayTask, "water the plants",
       InputMode::TodayTask},
      {"a blank centre request keeps it", IslandMode::ShelfSettings, InputMode::CentreRequest, "   ",
       InputMode::CentreRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::ScopedEnv appdata("APPDATA", path_to_utf8(dir.path()));
    test::ScopedEnv local("LOCALAPPDATA", path_to_utf8(dir.path() / "local"));
    Screen s;
    s.app.mode = c.mode;
    enter_input_mode(s.app, c.input);
    type(s.app, c.typed);
    EXPECT_TRUE(on_text_input_key(s.app, c.input, vk::kReturn, false, false));
    EXPECT_EQ(s.app.input_mode, c.after);
    EXPECT_TRUE(s.app.input_text.text.empty());
    EXPECT_EQ(s.app.mode, c.mode) << "the view stays";
  }
}

}  // namespace
}  // namespace velka
