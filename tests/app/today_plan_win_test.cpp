// The Tesselwick plan client over real WinHTTP and Credential Manager,
// against the fake service (Python, on 127.0.0.1): the plan, a done mark
// with its grace and undo, and every answer the service can give.

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/apply_events.h"
#include "frame/island_timers.h"
#include "app/panel_actions.h"
#include "app/today_app.h"
#include "app/ui_events.h"
#include "base/env.h"
#include "base/utf.h"
#include "support/island_fixture.h"
#include "json/json.h"
#include "net/http.h"
#include "support/fake_service_win.h"

namespace velka {
namespace {

using test::FakeService;
using test::Island;
using K = PanelAction::Kind;

// The planner's credential while the object lives. The target name is the
// program's own, so only this one test writes it.
class PlannerKey {
 public:
  explicit PlannerKey(const std::string& secret) {
    std::wstring target = utf8_to_wide(kPlannerCredential);
    std::wstring user = L"velka-test";
    CREDENTIALW c{};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = target.data();
    c.UserName = user.data();
    c.CredentialBlobSize = static_cast<DWORD>(secret.size());
    c.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    written_ = CredWriteW(&c, 0);
  }
  ~PlannerKey() { CredDeleteW(utf8_to_wide(kPlannerCredential).c_str(), CRED_TYPE_GENERIC, 0); }
  bool written() const { return written_; }

 private:
  bool written_ = false;
};

// The next event the workers post, waited for up to 20 s.
std::optional<UiEvent> next_event() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    auto events = drain_ui_event_queue();
    if (!events.empty()) return std::move(events.front());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::vector<json::Value> done_requests(const FakeService& fake) {
  auto reply = http_request("GET", fake.url("/_log"), {}, std::nullopt, 4000);
  std::vector<json::Value> out;
  if (!reply) return out;
  auto log = json::parse(reply->body);
  if (!log || !log->is_array()) return out;
  for (const json::Value& e : log->as_array())
    if (e.find("endpoint")->as_string() == "done") out.push_back(e);
  return out;
}

void script(const FakeService& fake, std::string_view endpoint, std::string_view replies) {
  std::string body = "{\"endpoint\":\"" + std::string(endpoint) + "\",\"replies\":" + std::string(replies) + "}";
  ASSERT_TRUE(http_request("POST", fake.url("/_script"), {{"Content-Type", "application/json"}}, body, 4000));
}

// Where no credential can be stored (under Wine there is no tool to store
// one), the key comes from the environment; set and not blank, it comes
// before the stored one, as the other keys' variables do.
// (Run inside the one test that writes the credential.)
void check_keys_from_the_environment(const FakeService& fake) {
  const std::string variable = "VELKA_TIME_MANAGER_KEY";
  struct Case {
    std::optional<std::string> variable, stored;
    std::optional<std::string_view> error;
    bool authorized;
  };
  const Case cases[] = {
      {"test-key", std::nullopt, std::nullopt, true},
      {" test-key\n", "wrong", std::nullopt, true},
      {"wrong", "test-key", kPlannerKeyRefused, false},
      {"  ", "test-key", std::nullopt, true},
      {"", "test-key", std::nullopt, true},
      {std::nullopt, std::nullopt, kNoPlannerKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)") + " / " + c.stored.value_or("(none)"));
    CredDeleteW(utf8_to_wide(kPlannerCredential).c_str(), CRED_TYPE_GENERIC, 0);
    std::optional<PlannerKey> stored;
    if (c.stored) {
      ASSERT_TRUE(stored.emplace(*c.stored).written());
    }
    set_env_var(variable, c.variable);
    const size_t before = done_requests(fake).size();
    plan_block_done_thread(block_done_url(fake.url(""), "maths-1"), "maths-1");
    auto answer = next_event();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<UiEvent::BlockDone>(answer->value).error, c.error);
    auto sent = done_requests(fake);
    if (c.error == kNoPlannerKey) {
      EXPECT_EQ(sent.size(), before);
    } else {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back().find("authorized")->as_bool(), c.authorized);
    }
  }
  set_env_var(variable, std::nullopt);
}

TEST(TodayPlanWin, PlanAndDoneMarksAgainstTheService) {
  auto fake = FakeService::start("tesselwick", "127.0.0.1", 120);
  ASSERT_TRUE(fake) << "the fake service did not start";
  CredDeleteW(utf8_to_wide(kPlannerCredential).c_str(), CRED_TYPE_GENERIC, 0);
  open_ui_event_channel([] {});

  Island i;
  i.app.config.planner_url = fake->url("/");

  // The plan, through a real "velka-planner" thread.
  start_plan_fetch(i.app);
  auto plan = next_event();
  ASSERT_TRUE(plan);
  ASSERT_TRUE(apply_ui_event(i.app, std::move(*plan)));
  ASSERT_TRUE(i.app.plan);
  ASSERT_EQ(i.app.plan->size(), 2u);
  EXPECT_EQ((*i.app.plan)[0].key, "essay 1/2");
  EXPECT_EQ((*i.app.plan)[0].title, "Persuasive essay outline");
  EXPECT_TRUE((*i.app.plan)[0].due_soon);
  EXPECT_FALSE((*i.app.plan)[1].due_soon);

  // No stored key: nothing goes out, the block opens again with the reason.
  mark_plan_block_done_later(i.app, 0);
  send_pending_plan_block_done(i.app);
  EXPECT_TRUE((*i.app.plan)[0].done);  // shown done while the request runs
  auto refused = next_event();
  ASSERT_TRUE(refused);
  EXPECT_EQ(std::get<UiEvent::BlockDone>(refused->value).error, kNoPlannerKey);
  apply_ui_event(i.app, std::move(*refused));
  EXPECT_FALSE((*i.app.plan)[0].done);
  EXPECT_EQ(i.app.block_notice, kNoPlannerKey);
  EXPECT_TRUE(done_requests(*fake).empty());
  auto reread = next_event();  // every answer reads the plan again
  ASSERT_TRUE(reread);
  ASSERT_TRUE(std::holds_alternative<UiEvent::Plan>(reread->value));
  apply_ui_event(i.app, std::move(*reread));

  PlannerKey key("test-key");
  ASSERT_TRUE(key.written());

  // Marked and undone within the grace: nothing is sent.
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 0));
  run_panel_action(i.app, PanelAction::of(K::UndoBlockDone));
  EXPECT_FALSE(i.host->armed.count(kPlanGraceTimer));

  // Marked and left: the grace's end sends one POST with the key, the key
  // as one path segment.
  run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, 0));
  EXPECT_TRUE(done_requests(*fake).empty());
  ASSERT_EQ(i.host->armed[kPlanGraceTimer], 4000u);
  on_island_timer(i.app, kPlanGraceTimer);
  auto accepted = next_event();
  ASSERT_TRUE(accepted);
  const auto& done = std::get<UiEvent::BlockDone>(accepted->value);
  EXPECT_EQ(done.key, "essay 1/2");
  EXPECT_EQ(done.error, std::nullopt);
  auto sent = done_requests(*fake);
  ASSERT_EQ(sent.size(), 1u);  // the undone mark never went out
  EXPECT_EQ(sent[0].find("path")->as_string(), "/api/blocks/essay%201%2F2/done");
  EXPECT_TRUE(sent[0].find("authorized")->as_bool());
  // The answer reads the plan again, where the block is now done.
  apply_ui_event(i.app, std::move(*accepted));
  auto refetched = next_event();
  ASSERT_TRUE(refetched);
  apply_ui_event(i.app, std::move(*refetched));
  ASSERT_TRUE(i.app.plan);
  EXPECT_TRUE((*i.app.plan)[0].done);

  // Each answer of the service and its text; a slow one runs past the
  // 4,000 ms receive time-out, a dropped one gives no reply at all.
  script(*fake, "done", R"([401, 409, 503, 500, {"drop": true}, {"delay_ms": 6000, "status": 200}])");
  const std::string_view texts[] = {kPlannerKeyRefused, kBlockGone, kPlannerHasNoKey, kBlockNotMarked,
                                    kPlannerNotRunning, kPlannerNotRunning};
  for (std::string_view text : texts) {
    plan_block_done_thread(block_done_url(fake->url(""), "maths-1"), "maths-1");
    auto answer = next_event();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<UiEvent::BlockDone>(answer->value).error, text);
  }

  check_keys_from_the_environment(*fake);
}

// Each way the plan fails to arrive through WinHTTP is told apart.
TEST(TodayPlanWin, ABrokenPlanReplySaysWhy) {
  auto fake = FakeService::start("tesselwick", "127.0.0.1", 60);
  ASSERT_TRUE(fake) << "the fake service did not start";
  open_ui_event_channel([] {});
  script(*fake, "plan", R"([503, {"body": "{\"today\": 5}"}, {"drop": true}])");
  const PlanFailure failures[] = {{PlanFailure::Status, 503}, {PlanFailure::Unreadable}, {PlanFailure::Unreachable}};
  for (const PlanFailure& failure : failures) {
    plan_fetch_thread(fake->url("/api/plan"));
    auto e = next_event();
    ASSERT_TRUE(e);
    const PlanRead& read = std::get<UiEvent::Plan>(e->value).blocks;
    ASSERT_FALSE(read) << plan_failure_text(failure);
    EXPECT_EQ(read.error(), failure) << plan_failure_text(failure);
  }
  plan_fetch_thread(fake->url("/api/plan"));
  auto ok = next_event();
  ASSERT_TRUE(ok);
  EXPECT_TRUE(std::get<UiEvent::Plan>(ok->value).blocks);

  // The time manager stopped (it ends within moments of being told):
  // nothing listens at its port any more.
  const std::string url = fake->url("/api/plan");
  fake.reset();
  std::optional<PlanRead> read;
  for (int tries = 0; tries < 100 && (!read || *read); ++tries) {
    if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    plan_fetch_thread(url);
    auto e = next_event();
    ASSERT_TRUE(e);
    read = std::get<UiEvent::Plan>(e->value).blocks;
  }
  ASSERT_FALSE(*read);
  EXPECT_EQ(read->error(), PlanFailure{PlanFailure::Unreachable});
}

}  // namespace
}  // namespace velka
