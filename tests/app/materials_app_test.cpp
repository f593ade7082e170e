#include "app/materials_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/island_fixture.h"
#include "app/apply_events.h"
#include "app/island_modes.h"
#include "app/notices.h"
#include "app/panel_actions.h"
#include "app/text_input.h"
#include "base/time.h"
#include "digest/materials.h"

namespace velka {
namespace {

using test::Island;

// What the island asked to start, in order.
struct Started {
  std::vector<std::string> calls;
  MaterialsStarter starter() {
    return {[this](std::string subject, std::string topic, std::string kind, uint64_t n) {
              calls.push_back("search " + subject + "|" + topic + "|" + kind + " #" + std::to_string(n));
            },
            [this](std::string id, uint64_t n) { calls.push_back("resume " + id + " #" + std::to_string(n)); }};
  }
};

const MaterialsJob::Searching* searching(const App& app) {
  return std::get_if<MaterialsJob::Searching>(&app.materials.state);
}

TEST(MaterialsRequest, EnterStartsASearchForWhatWasTypedOrShowsTheHint) {
  struct Case {
    const char* typed;
    const char* started;  // "" when nothing starts
  };
  const Case cases[] = {
      {"Biology: cells and tissue", "search Biology|cells and tissue|test"},
      {"  History\uff1a the Tudors ", "search History|the Tudors|test"},
      {"Maths \u2014 Quiz on fractions", "search Maths|Quiz on fractions|quiz"},
      {"French - verbs: \u00eatre", "search French - verbs|\u00eatre|test"},  // the colon comes first
      {"Chemistry", ""},
      {"Physics:   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Island island;
    App& app = island.app;
    enter_input_mode(app, InputMode::TestRequest);
    const uint64_t earlier = digest::next_materials_request();
    app.materials = MaterialsJob{MaterialsJob::Notice{"earlier"}, earlier};
    app.input_text = InputLine{c.typed, 3, true};
    Started started;
    submit_typed_material_request(app, started.starter());

    EXPECT_TRUE(app.input_text.text.empty()) << c.typed;
    EXPECT_EQ(app.input_text.caret, 0u) << c.typed;
    EXPECT_FALSE(app.input_text.select_all) << c.typed;
    if (*c.started) {
      ASSERT_EQ(started.calls.size(), 1u) << c.typed;
      EXPECT_EQ(started.calls[0], std::string(c.started) + " #" + std::to_string(app.materials.request)) << c.typed;
      EXPECT_GT(app.materials.request, earlier) << "a new request number, so older answers are told apart";
      ASSERT_TRUE(searching(app)) << c.typed;
      EXPECT_EQ(searching(app)->started, island.host->now());
      EXPECT_EQ(app.input_mode, InputMode::Off) << c.typed;
    } else {
      EXPECT_TRUE(started.calls.empty()) << c.typed;
      const auto* notice = std::get_if<MaterialsJob::Notice>(&app.materials.state);
      ASSERT_TRUE(notice) << c.typed;
      EXPECT_EQ(notice->text, digest::kMaterialsHint);
      EXPECT_EQ(app.materials.request, earlier) << "a search under way keeps its claim on its answer";
      EXPECT_EQ(app.input_mode, InputMode::TestRequest) << "the field stays for another try";
    }
  }
}

TEST(MaterialsRequest, ATestPreparationRowShowsResumesOrStartsItsSearch) {
  Island island;
  App& app = island.app;
  Report report;
  report.date = format_time("%Y-%m-%d", island.host->local_now());
  report.sections.test_prep = {
      {"Biology", "cells", std::nullopt, "", std::nullopt, std::nullopt},
      {"Maths", "fractions", std::nullopt, "", std::string("s-7"), std::string("QUIZ")},
      {"History", "Quiz: Tudors", std::nullopt, "", std::nullopt, std::nullopt},
  };
  app.report = report;
  Started started;

  request_material_quiz(app, 0, started.starter());
  ASSERT_EQ(started.calls.size(), 1u);
  EXPECT_EQ(started.calls.back(), "search Biology|cells|test #" + std::to_string(app.materials.request));
  ASSERT_TRUE(searching(app));
  EXPECT_EQ(searching(app)->subject, "Biology");
  EXPECT_EQ(app.mode, IslandMode::Materials);

  // The same row again while it runs only shows it.
  app.mode = IslandMode::Sliver;
  request_material_quiz(app, 0, started.starter());
  EXPECT_EQ(started.calls.size(), 1u);
  EXPECT_EQ(app.mode, IslandMode::Materials);

  // A row with a search already made resumes it; a quiz topic asks for a quiz.
  request_material_quiz(app, 1, started.starter());
  EXPECT_EQ(started.calls.back(), "resume s-7 #" + std::to_string(app.materials.request));
  request_material_quiz(app, 2, started.starter());
  EXPECT_EQ(started.calls.back(), "search History|Quiz: Tudors|quiz #" + std::to_string(app.materials.request));

  // The found search of a row is shown, not asked for again.
  digest::Search found;
  found.id = "s-7";
  app.materials = MaterialsJob{MaterialsJob::Found{found}, 9};
  request_material_quiz(app, 1, started.starter());
  EXPECT_EQ(started.calls.size(), 3u);

  // Past the list, or with no report, nothing happens.
  request_material_quiz(app, 3, started.starter());
  app.report.reset();
  request_material_quiz(app, 0, started.starter());
  EXPECT_EQ(started.calls.size(), 3u);
  EXPECT_EQ(app.materials.request, 9u);
}

// A typed search that fails keeps what was typed: the field gives it back
// when it is opened again, or at once when it is open and still empty, so
// that Enter asks again. Every failure is logged once a streak; a search
// found ends the streak, and a failure after it is news again.
TEST(MaterialsRequest, AFailedSearchKeepsWhatWasTypedAndIsLoggedOncePerStreak) {
  Island island;
  App& app = island.app;
  app.config.digest_url = "http://127.0.0.1:8080/api/digests?token=abc";
  Started started;
  auto ask = [&](const char* typed) {
    open_materials_view(app);
    app.input_text = InputLine{typed, 0, false};
    submit_typed_material_request(app, started.starter());
    return app.materials.request;
  };
  auto answer = [&](uint64_t n, MaterialsJob::Notice notice) {
    EXPECT_TRUE(apply_ui_event(app, UiEvent::Materials{MaterialsJob{std::move(notice), n}}));
  };
  auto lines = [&] { return test::log_lines(island, "materials: "); };
  const std::string busy = "Brimcott answered 503.";
  const std::string at = "materials: a search at http://127.0.0.1:8080/\u2026 failed: ";

  // The view says why, and its field holds the request again with the
  // keyboard, so the next key and Enter go to it at once; opened again, it
  // still holds it.
  const uint64_t first = ask("Biology: cells and tissue");
  EXPECT_EQ(app.input_mode, InputMode::Off) << "the field gives way to the search";
  EXPECT_FALSE(island.host->keyboard_taken);
  answer(first, {busy});
  EXPECT_EQ(app.input_mode, InputMode::TestRequest);
  EXPECT_TRUE(island.host->keyboard_taken);
  EXPECT_EQ(app.input_text.text, "Biology: cells and tissue");
  EXPECT_EQ(app.input_text.caret, 25u) << "after it";
  leave_input_mode(app);
  open_materials_view(app);
  EXPECT_EQ(app.input_mode, InputMode::TestRequest);
  EXPECT_EQ(app.input_text.text, "Biology: cells and tissue");
  EXPECT_EQ(lines(), (std::vector<std::string>{at + busy}));

  // Failing while another view is shown leaves the keyboard where it is.
  const uint64_t elsewhere = ask("Biology: cells and tissue");
  app.mode = IslandMode::Home;
  answer(elsewhere, {busy});
  EXPECT_EQ(app.input_mode, InputMode::Off);
  EXPECT_FALSE(island.host->keyboard_taken);

  // Asked again and failing the same way: not news. Typing again while it
  // is asked, on an empty line: the request comes back at once.
  const uint64_t again = ask("Biology: cells and tissue");
  open_materials_view(app);
  enter_input_mode(app, InputMode::TestRequest);
  EXPECT_TRUE(app.input_text.text.empty());
  answer(again, {busy});
  EXPECT_EQ(app.input_text.text, "Biology: cells and tissue");
  EXPECT_EQ(lines().size(), 1u);

  // Another failure is; what is being typed is never overwritten.
  const uint64_t third = ask("History: the Tudors");
  enter_input_mode(app, InputMode::TestRequest);
  app.input_text = InputLine{"Hist", 4, false};
  answer(third, {"Brimcott isn't reachable."});
  EXPECT_EQ(app.input_text.text, "Hist");
  EXPECT_EQ(lines(), (std::vector<std::string>{at + busy, at + "Brimcott isn't reachable."}));

  // A search found ends the streak and keeps nothing for the field.
  const uint64_t found = ask("History: the Tudors");
  EXPECT_TRUE(apply_ui_event(app, UiEvent::Materials{MaterialsJob{MaterialsJob::Found{}, found}}));
  answer(ask("History: the Tudors"), {"Brimcott isn't reachable."});
  EXPECT_EQ(lines().size(), 3u);

  // The hint of a request that does not read keeps nothing to give back,
  // and a row's search has nothing typed to keep.
  open_materials_view(app);
  app.input_text = InputLine{"Chemistry", 9, false};
  submit_typed_material_request(app, started.starter());
  leave_input_mode(app);
  open_materials_view(app);
  EXPECT_TRUE(app.input_text.text.empty());
  Report report;
  report.date = format_time("%Y-%m-%d", island.host->local_now());
  report.sections.test_prep = {{"Maths", "fractions", std::nullopt, "", std::nullopt, std::nullopt}};
  app.report = report;
  leave_input_mode(app);
  request_material_quiz(app, 0, started.starter());
  answer(app.materials.request, {busy});
  open_materials_view(app);
  EXPECT_TRUE(app.input_text.text.empty());
}

}  // namespace
}  // namespace velka
