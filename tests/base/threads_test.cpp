#include "base/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace velka {
namespace {

// Bodies that own what they carry (a channel's receiver, a sink) are moved
// into their thread, never copied.
TEST(Threads, JoinableThreadRunsAMoveOnlyBodyElsewhere) {
  auto carried = std::make_unique<int>(7);
  std::thread::id ran_on;
  int seen = 0;
  std::thread t = start_named_thread(L"velka-test", [carried = std::move(carried), &ran_on, &seen] {
    ran_on = std::this_thread::get_id();
    seen = *carried;
  });
  ASSERT_TRUE(t.joinable());
  t.join();
  EXPECT_EQ(seen, 7);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(Threads, DetachedThreadSaysItStartedAndRunsTheBody) {
  auto done = std::make_shared<std::promise<int>>();
  auto result = done->get_future();
  auto carried = std::make_unique<int>(11);
  EXPECT_TRUE(
      start_detached_thread(L"velka-test", [done, carried = std::move(carried)] { done->set_value(*carried); }));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), 11);
}

}  // namespace
}  // namespace velka
