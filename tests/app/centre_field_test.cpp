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
#include "panels/widgets.h"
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

// A request that fails is said on the status line in amber; what was asked
// is kept, and the field gives it back when it is opened again (at once when
// it is open and still empty), so that Enter asks again. Every failure is
// logged once a streak: the same one again is not news, another one or the
// same after a good answer is.
TEST(CentreField, AFailedRequestIsSaidKeptAndLoggedOncePerStreak) {
  Screen s;
  App& app = s.app;
  app.config.chat_endpoint = "https://models.example/v1/chat/completions";
  app.mode = IslandMode::ShelfSettings;
  refresh_island(app);
  const auto no_thread = [](std::function<void()>) { return true; };
  const auto ask = [&](std::string_view typed) {
    run_panel_action(app, region_of(app, K::AskAssistant)->action);
    app.input_text = InputLine{};
    type(app, typed);
    start_centre_assistant(app, no_thread);
  };
  const auto fail = [&](std::string sentence) {
    EXPECT_TRUE(apply_ui_event(app, UiEvent::CentreRules{std::unexpected(std::move(sentence)), app.centre_request_id}));
    refresh_island(app);
  };
  const auto lines = [&] { return test::log_lines(s, "centre: "); };
  const std::string at = "centre: the assistant's request to https://models.example/\u2026 failed: ";
  const std::string busy = "The model answered with an error (500)";

  ask("music first, hide Teams");
  fail(busy);
  const RecordingCanvas failed = test::panel_drawing(app);
  const DrawOp* said = failed.find_text(busy);
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->brush.colour, palette::kAmber);
  EXPECT_EQ(lines(), (std::vector<std::string>{at + busy}));
  run_panel_action(app, region_of(app, K::AskAssistant)->action);
  ASSERT_EQ(app.input_mode, InputMode::CentreRequest);
  EXPECT_EQ(app.input_text.text, "music first, hide Teams");
  EXPECT_EQ(app.input_text.caret, app.input_text.text.size());
  EXPECT_NE(test::panel_drawing(app).find_text("music first, hide Teams"), nullptr) << "the field shows it";

  // Enter asks again; it fails the same way while the field is open again,
  // empty: the request comes back at once, and the log says nothing new.
  start_centre_assistant(app, no_thread);
  run_panel_action(app, region_of(app, K::AskAssistant)->action);
  EXPECT_TRUE(app.input_text.text.empty());
  fail(busy);
  EXPECT_EQ(app.input_text.text, "music first, hide Teams");
  EXPECT_EQ(lines().size(), 1u);

  // Another failure is news; what is being typed is never overwritten.
  start_centre_assistant(app, no_thread);
  run_panel_action(app, region_of(app, K::AskAssistant)->action);
  type(app, "hide");
  fail("The model couldn't be reached.");
  EXPECT_EQ(app.input_text.text, "hide");
  EXPECT_EQ(lines(), (std::vector<std::string>{at + busy, at + "The model couldn't be reached."}));
  leave_input_mode(app);

  // A good answer ends the streak and keeps nothing for the field; a
  // worker that cannot start is a failure like another.
  ask("quiet");
  EXPECT_TRUE(apply_ui_event(app, UiEvent::CentreRules{CentreAssistantAnswer{app.config.ring_centre, "Done.", "Quiet"},
                                                      app.centre_request_id}));
  run_panel_action(app, region_of(app, K::AskAssistant)->action);
  EXPECT_TRUE(app.input_text.text.empty());
  type(app, "quieter");
  start_centre_assistant(app, [](std::function<void()>) { return false; });
  EXPECT_EQ(app.centre_status, (CentreStatus{CentreStatus::Kind::Failed, "The request couldn't be started."}));
  run_panel_action(app, region_of(app, K::AskAssistant)->action);
  EXPECT_EQ(app.input_text.text, "quieter");
  start_centre_assistant(app, no_thread);
  fail(busy);
  EXPECT_EQ(lines(), (std::vector<std::string>{at + busy, at + "The model couldn't be reached.",
                                               at + "The request couldn't be started.", at + busy}));
}

// A request that fails while the Settings tab is shown, nothing being
// typed, is back in its field at once with its caret after it, the keyboard
// the field's, so the next key and Enter go there; why it failed stands in
// amber under the field. Shown elsewhere, or with another text being typed,
// the request waits for the field as before.
TEST(CentreField, AFailedRequestIsBackInItsFieldWithItsCaret) {
  struct Case {
    const char* name;
    IslandMode shown;       // when the answer comes
    bool started = true;    // false: the request's worker did not start
    bool back_at_once = true;
  } cases[] = {
      {"the tab shown", IslandMode::ShelfSettings},
      {"a worker that did not start", IslandMode::ShelfSettings, false},
      {"Home shown meanwhile", IslandMode::Home, true, false},
  };
  const std::string asked = "music first, hide Teams";
  const std::string busy = "The model answered with an error (500)";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Screen s;
    App& app = s.app;
    app.mode = IslandMode::ShelfSettings;
    refresh_island(app);
    run_panel_action(app, region_of(app, K::AskAssistant)->action);
    type(app, asked);
    start_centre_assistant(app, [&](std::function<void()>) { return k.started; });
    if (k.started) {
      ASSERT_EQ(app.input_mode, InputMode::Off);
      app.mode = k.shown;
      refresh_island(app);
      EXPECT_TRUE(apply_ui_event(app, UiEvent::CentreRules{std::unexpected(busy), app.centre_request_id}));
    }
    if (!k.back_at_once) {
      EXPECT_EQ(app.input_mode, InputMode::Off);
      EXPECT_FALSE(s.host->keyboard_taken);
      continue;
    }
    ASSERT_EQ(app.input_mode, InputMode::CentreRequest);
    EXPECT_EQ(app.input_text.text, asked);
    EXPECT_EQ(app.input_text.caret, asked.size());
    EXPECT_TRUE(s.host->keyboard_taken) << "the next key goes to the field";
    refresh_island(app);
    EXPECT_TRUE(caret_shown(app));
    const RecordingCanvas shown = test::panel_drawing(app);
    EXPECT_NE(shown.find_text(asked), nullptr) << "the field shows it";
    const std::string why = k.started ? busy : "The request couldn't be started.";
    const DrawOp* said = shown.find_text(why);
    ASSERT_NE(said, nullptr) << "why it failed is still said";
    EXPECT_EQ(said->brush.colour, palette::kAmber);

    // Enter asks again with it.
    std::vector<std::function<void()>> again;
    start_centre_assistant(app, [&](std::function<void()> body) {
      again.push_back(std::move(body));
      return true;
    });
    EXPECT_EQ(again.size(), 1u);
    EXPECT_EQ(app.centre_status, (CentreStatus{CentreStatus::Kind::Asking, asked}));
  }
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
    s.app.mood_threads.request = [](MoodJob) { return true; };  // a request under way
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
