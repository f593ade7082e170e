/*
 * Gives each test its own profile folders by pointing the environment at them in `SetUp`, before
 * the test body runs code that looks them up.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/support.h"

namespace velka::test {

// A private profile: APPDATA, LOCALAPPDATA and USERPROFILE point into a
// temporary folder for the life of the test.
class ProfileTest : public ::testing::Test {
 protected:
  // Only names the folders and creates none; a derived fixture with its own `SetUp` must call this
  // one first.
  void SetUp() override {
    roaming_ = dir_.path() / "Roaming";
    local_ = dir_.path() / "Local";
    env_.push_back(std::make_unique<ScopedEnv>("APPDATA", roaming_.string()));
    env_.push_back(std::make_unique<ScopedEnv>("LOCALAPPDATA", local_.string()));
    env_.push_back(std::make_unique<ScopedEnv>("USERPROFILE", (dir_.path() / "User").string()));
  }
  // Drops the overrides while `dir_` still exists.
  void TearDown() override { env_.clear(); }

  std::filesystem::path config_path() const { return roaming_ / "Velka" / "config.json"; }
  std::filesystem::path log_path() const { return local_ / "Velka" / "velka.log"; }
  // A log not yet written reads as empty text.
  std::string log_text() const { return std::filesystem::exists(log_path()) ? read_file(log_path()) : std::string(); }
  void write_config(const std::string& text) {
    std::filesystem::create_directories(config_path().parent_path());
    write_file(config_path(), text);
  }

  TempDir dir_;
  std::filesystem::path roaming_, local_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace velka::test
