// The time manager's plan client over real WinHTTP and Credential Manager,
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
    std::optional<BlockDoneFailure> error;
    bool authorized;
  };
  const BlockDoneFailure refused{BlockDoneFailure::Status, 401};
  const Case cases[] = {
      {"test-key", std::nullopt, std::nullopt, true},
      {" test-key\n", "wrong", std::nullopt, true},
      {"wrong", "test-key", refused, false},
      {"  ", "test-key", std::nullopt, true},
      {"", "test-key", std::nullopt, true},
      {std::nullopt, std::nullopt, BlockDoneFailure{BlockDoneFailure::NoKey}, false},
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
    if (c.error == BlockDoneFailure{BlockDoneFailure::NoKey}) {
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
  EXPECT_EQ(std::get<UiEvent::BlockDone>(refused->value).error, BlockDoneFailure{BlockDoneFailure::NoKey});
  apply_ui_event(i.app, std::move(*refused));
  EXPECT_FALSE((*i.app.plan)[0].done);
  EXPECT_EQ(i.app.block_notice, (App::TodayNotice{std::string(kNoPlannerKey), "essay 1/2"}));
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
  using F = BlockDoneFailure;
  const F failures[] = {{F::Status, 401}, {F::Status, 409}, {F::Status, 503},
                        {F::Status, 500}, {F::Unreachable}, {F::Unreachable}};
  for (const F& failure : failures) {
    plan_block_done_thread(block_done_url(fake->url(""), "maths-1"), "maths-1");
    auto answer = next_event();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<UiEvent::BlockDone>(answer->value).error, failure) << block_done_failure_text(failure);
  }

  check_keys_from_the_environment(*fake);
}

// The time manager stops after the plan was read: each Done pressed then
// gets no answer through WinHTTP, opens its block again with the plan's
// sentence said below it, and the log has one line for the streak; the plan
// read again after each answer fails too, and keeps the plan of before.
TEST(TodayPlanWin, DoneWhileTheTimeManagerIsDown) {
  auto fake = FakeService::start("tesselwick", "127.0.0.1", 60);
  ASSERT_TRUE(fake) << "the fake service did not start";
  open_ui_event_channel([] {});
  Island i;
  i.app.config.planner_url = fake->url("/");
  set_env_var("VELKA_TIME_MANAGER_KEY", std::string("test-key"));
  start_plan_fetch(i.app);
  auto plan = next_event();
  ASSERT_TRUE(plan);
  apply_ui_event(i.app, std::move(*plan));
  ASSERT_TRUE(i.app.plan);
  ASSERT_EQ(i.app.plan->size(), 2u);

  // Stopped: nothing listens at its port once a plan read finds it gone.
  fake.reset();
  for (int tries = 0; tries < 100; ++tries) {
    plan_fetch_thread(i.app.config.planner_url + "api/plan");
    auto e = next_event();
    ASSERT_TRUE(e);
    if (!std::get<UiEvent::Plan>(e->value).blocks) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  for (uint64_t n : {0u, 1u, 0u}) {
    SCOPED_TRACE(n);
    const std::string key = (*i.app.plan)[n].key;
    run_panel_action(i.app, PanelAction::at(K::MarkBlockDone, n));
    on_island_timer(i.app, kPlanGraceTimer);
    EXPECT_TRUE((*i.app.plan)[n].done);  // shown done while the request runs
    auto answer = next_event();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(std::holds_alternative<UiEvent::BlockDone>(answer->value));
    EXPECT_EQ(std::get<UiEvent::BlockDone>(answer->value).error, BlockDoneFailure{BlockDoneFailure::Unreachable});
    apply_ui_event(i.app, std::move(*answer));
    EXPECT_FALSE((*i.app.plan)[n].done);
    EXPECT_EQ(i.app.block_notice, (App::TodayNotice{"Couldn't reach the time manager.", key}));
    auto reread = next_event();  // the plan read again, which fails too
    ASSERT_TRUE(reread);
    ASSERT_TRUE(std::holds_alternative<UiEvent::Plan>(reread->value));
    apply_ui_event(i.app, std::move(*reread));
    EXPECT_EQ(i.app.plan_failure, PlanFailure{PlanFailure::Unreachable});
    ASSERT_TRUE(i.app.plan);
    EXPECT_EQ(i.app.plan->size(), 2u);
  }
  set_env_var("VELKA_TIME_MANAGER_KEY", std::nullopt);
  const std::string base = i.app.config.planner_url.substr(0, i.app.config.planner_url.size() - 1);
  EXPECT_EQ(test::log_lines(i, "plan: "),
            (std::vector<std::string>{"plan: no answer from the time manager at " + base + " to a block's done mark",
                                      "plan: no answer from the time manager at " + base}));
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
