// The ssh hand-over with a real OpenSSH client and server: run by
// ssh_hand_over.py, which sets up sshd, the host alias and the remote
// script; skipped when run on its own.

#include <gtest/gtest.h>

#include <chrono>

#include "digest/fetch.h"
#include "support/support.h"

namespace velka::digest {
namespace {

class HandOverReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!::velka::test::get_env("VELKA_TEST_REAL_SSH")) GTEST_SKIP() << "run through ssh_hand_over.py";
  }
};

TEST_F(HandOverReal, ExitZeroIsSuccessEvenWhenItTalks) {
  EXPECT_EQ(hand_over_download_by_ssh("0000000000000000"), std::nullopt);
}

TEST_F(HandOverReal, ExitOneGivesItsTrimmedErrorOutput) {
  EXPECT_EQ(hand_over_download_by_ssh("1111111111111111"), "no download waits under 1111111111111111");
}

TEST_F(HandOverReal, ChattyErrorOutputDoesNotStall) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hand_over_download_by_ssh("2222222222222222"), std::nullopt);
  // A read that stalled on the full error pipe would wait out the 90 s limit;
  // a loaded machine takes seconds over ssh's handshake and the 200 kB.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(HandOverReal, TooSlowIsKilledAtTheLimit) {
  // The 90 s limit scaled down to 3 s.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hand_over_download_by_ssh("3333333333333333", 30), "The Mac took too long to hand the file over.");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(HandOverReal, UnknownHostFailsWithSshsOwnWords) {
  ::velka::test::ScopedEnv host("VELKA_DIGEST_SSH_HOST", "no-such-host.invalid");
  auto text = hand_over_download_by_ssh("0000000000000000");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("no-such-host.invalid"), std::string::npos) << *text;
}

}  // namespace
}  // namespace velka::digest
