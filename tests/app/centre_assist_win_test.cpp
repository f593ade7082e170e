// The corner-ring assistant end to end under Wine: a typed wish goes out
// over real WinHTTP to the fake model on 127.0.0.1 from the "velka-assist"
// thread, and its answer comes back through the worker-event channel.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/apply_events.h"
#include "app/centre_settings.h"
#include "app/ui_events.h"
#include "base/file_io.h"
#include "support/island_fixture.h"
#include "json/json.h"
#include "net/http.h"
#include "support/fake_service_win.h"
#include "support/support.h"

namespace velka {
namespace {

// Events as they arrive, up to a bound (never a fixed sleep).
std::vector<UiEvent> wait_for_events(size_t n, int seconds) {
  // Polls every 20 ms and returns as soon as n events are in, or when the deadline passes. A drain
  // is appended whole, so the result can hold more than n events, or fewer after a timeout;
  // callers must check the size before indexing.
  std::vector<UiEvent> got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (got.size() < n && std::chrono::steady_clock::now() < until) {
    for (UiEvent& e : drain_ui_event_queue()) got.push_back(std::move(e));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return got;
}

// Starts two requests back to back, collects both answers before applying either, then checks the
// status line, the live config, the file on disk and what the fake model received.
TEST(CentreAssistWin, TypedWishesReachTheModelAndTheLatestAnswerIsSaved) {
  auto fake = test::FakeService::start("centre_assist", "127.0.0.1", 120, {"--set", "delay=3"});
  ASSERT_TRUE(fake) << "the fake model did not start";
  // Declared before the environment overrides that point into it, so it is destroyed after them.
  // The saved config is read back from under this folder further down.
  test::TempDir profile;
  test::ScopedEnv appdata("APPDATA", path_to_utf8(profile.path()));
  test::ScopedEnv localdata("LOCALAPPDATA", path_to_utf8(profile.path() / "local"));
  test::ScopedEnv key("VELKA_OPENCODE_GO_KEY", "test-key");
  // The callback does nothing because the test polls the queue itself through wait_for_events.
  open_ui_event_channel([] {});

  App app;
  app.host = std::make_shared<test::RecordingHost>();
  app.config.chat_endpoint = fake->url("/v1/chat/completions");
  app.config.chat_model = "fake-model";
  app.input_mode = InputMode::CentreRequest;
  app.input_text = InputLine{"slow, only the limit", 4, false};
  start_centre_assistant(app);
  // The spaces around this wish are deliberate: both the status and the message sent to the model
  // must hold it trimmed.
  app.input_text = InputLine{"  music first, hide Teams ", 4, false};
  start_centre_assistant(app);  // made before the first one answers
  // No event has been applied yet, so this status comes from the start call itself and already
  // shows the second wish.
  EXPECT_EQ(app.centre_status, (CentreStatus{CentreStatus::Kind::Asking, "music first, hide Teams"}));

  std::vector<UiEvent> events = wait_for_events(2, 30);
  // Must stop the test on a mismatch, since the lines below index both events.
  ASSERT_EQ(events.size(), 2u);
  // The slow first answer arrives last and is dropped on arrival.
  auto* last = std::get_if<UiEvent::CentreRules>(&events.back().value);
  ASSERT_TRUE(last);
  // The event that came last carries the first request's number, which is how it can be told from
  // the current one. These checks must precede the moves below, because last points into events.
  EXPECT_EQ(last->request_id, 1u);
  EXPECT_TRUE(last->answer) << "the model's first answer reads as rules too";
  // The newer answer is applied first and reports a change; the older one then returns false and
  // must leave the result alone.
  EXPECT_TRUE(apply_ui_event(app, std::move(events[0])));
  EXPECT_FALSE(apply_ui_event(app, std::move(events[1])));

  // The second request's answer stands, whichever came last.
  ASSERT_EQ(app.centre_status.kind, CentreStatus::Kind::Done) << app.centre_status.text;
  EXPECT_EQ(app.centre_status.text,
            "Saved as \u201cMusic First\u201d: Music now comes first and the Brief is off.");
  const Rules& live = app.config.ring_centre;
  // Guards the indexing of rules 0 and 2 below.
  ASSERT_EQ(live.rules.size(), 8u);
  EXPECT_EQ(live.rules[0], (Rule{true, CentreSource::Music, 0}));
  EXPECT_EQ(live.rules[2], (Rule{false, CentreSource::Teams, 0}));
  EXPECT_EQ(live.otherwise, 1);
  ASSERT_EQ(app.config.ring_sets.size(), 1u);
  EXPECT_EQ(app.config.ring_sets[0].name, "Music First");
  // Applying the answer must also have written it to disk, so the file is compared with the config
  // in memory.
  auto saved = json::parse(test::read_file(profile.path() / "Velka" / "config.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved->find("ring_centre"), centre_rules_to_json_value(live));
  EXPECT_EQ(*saved->find("ring_sets"), centre_saved_sets_to_json_value(app.config.ring_sets));

  // What the model was sent: the headers in order and the body.
  auto listed = http_get_ok_body(fake->url("/requests"));
  ASSERT_TRUE(listed);
  auto requests = json::parse(*listed);
  ASSERT_TRUE(requests && requests->is_array());
  ASSERT_EQ(requests->as_array().size(), 2u);
  for (const json::Value& r : requests->as_array()) {
    const json::Value& h = *r.find("headers");
    EXPECT_EQ(h.find("content-type")->as_string(), "application/json");
    EXPECT_EQ(h.find("authorization")->as_string(), "Bearer test-key");
    // rfind with position 0 can match only at the very start, so this tests for the prefix; the
    // rest of the value differs per request, as checked at the end.
    EXPECT_EQ(h.find("x-opencode-session")->as_string().rfind("velka-settings-", 0), 0u);
  }
  // The two threads may reach the model in either order.
  std::string body;
  std::optional<json::Value> parsed;
  for (const json::Value& r : requests->as_array()) {
    auto p = json::parse(r.find("body")->as_string());
    ASSERT_TRUE(p);
    // Message 1 holds the wish, after the system message at 0, so its text picks out the second
    // request whatever its place in the list.
    if (p->find("messages")->as_array()[1].find("content")->as_string() == "music first, hide Teams") {
      body = r.find("body")->as_string();
      parsed = std::move(*p);
    }
  }
  // Still empty if neither body held the trimmed wish.
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed->find("model"), json::Value("fake-model"));
  EXPECT_EQ(*parsed->find("stream"), json::Value(false));
  const json::Array& messages = parsed->find("messages")->as_array();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].find("content")->as_string(), "music first, hide Teams");
  EXPECT_EQ(messages[0].find("role")->as_string(), "system");
  // Sorted keys put "messages" before "model" and "content" before "role", so the body must open
  // with exactly this text.
  EXPECT_EQ(body.find("{\"messages\":[{\"content\":"), 0u);  // compact, keys sorted
  EXPECT_NE(requests->as_array()[0].find("headers")->find("x-opencode-session")->as_string(),
            requests->as_array()[1].find("headers")->find("x-opencode-session")->as_string());
}

// Calls the asking function directly, without an App or the event channel, and compares the error
// sentence it returns.
TEST(CentreAssistWin, FailuresBecomeTheStatusSentence) {
  auto fake = test::FakeService::start("centre_assist", "127.0.0.1", 60);
  ASSERT_TRUE(fake);
  // Only the key lookup is replaced, so the requests still travel over the real transport.
  CentreAssistantDeps deps = real_centre_assistant_deps();
  deps.key = [] { return std::optional<std::string>("test-key"); };
  const std::string url = fake->url("/v1/chat/completions");
  const Rules r = default_centre_rules();
  // The address, model and rules stay the same in the calls to the fake; the wording of the wish
  // selects which failure it plays.
  EXPECT_EQ(ask_model_for_centre_rules(url, "m", r, "denied please", deps).error(),
            "The model answered with an error (401): This key may not use that model.");
  EXPECT_EQ(ask_model_for_centre_rules(url, "m", r, "broken", deps).error(), "The answer had no settings in it.");
  // A message of filler is not quoted.
  EXPECT_EQ(ask_model_for_centre_rules(url, "m", r, "failing, music first", deps).error(),
            "The model answered with an error (500)");
  // From here the key is what fails: an ordinary wish now gets a 401 with a different message from
  // the one above.
  deps.key = [] { return std::optional<std::string>("sk-wrong-0000"); };
  EXPECT_EQ(ask_model_for_centre_rules(url, "m", r, "music", deps).error(),
            "The model answered with an error (401): Missing or wrong key.");
  // Nothing listens on the discard port.
  EXPECT_EQ(ask_model_for_centre_rules("http://127.0.0.1:9/v1", "m", r, "music", deps).error(),
            "The model couldn't be reached.");
}

}  // namespace
}  // namespace velka
