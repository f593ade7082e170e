/*
 * Checks where the chat's keys come from and which are fit for use. A usable environment variable
 * comes first; the key for the chat service can otherwise be read from opencode's auth.json, found
 * through XDG_DATA_HOME or the user's profile. Each test runs in a temporary profile with the
 * variables cleared, then overrides them in inner scopes, so what applies at a line depends on the
 * ScopedEnv objects alive there.
 */
#include "chat/chat_keys.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace velka {
namespace {

// Natively there is no credential store, so the environment and the file
// are the sources here; the stored credential is checked under Wine.
class ChatKeys : public testing::Test {
 protected:
  // Only folders are made here. Until a test calls write_auth there is no key file to find.
  void SetUp() override {
    std::filesystem::create_directories(profile() / ".local" / "share" / "opencode");
    std::filesystem::create_directories(xdg() / "opencode");
  }
  std::filesystem::path profile() const { return dir_.path() / "Profile"; }
  std::filesystem::path xdg() const { return dir_.path() / "xdg"; }
  void write_auth(const std::filesystem::path& data, const std::string& text) {
    test::write_file(data / "opencode" / "auth.json", text);
  }

  // Must stay the first member: members are initialised in the order of declaration, and home_
  // below calls profile(), which reads dir_.
  test::TempDir dir_;
  // Unset at the start, so a key in the environment of whoever runs the tests cannot decide a
  // result.
  test::ScopedEnv key_{"VELKA_OPENCODE_GO_KEY", std::nullopt};
  test::ScopedEnv serper_{"VELKA_SERPER_KEY", std::nullopt};
  test::ScopedEnv xdg_{"XDG_DATA_HOME", std::nullopt};
  test::ScopedEnv home_{"USERPROFILE", profile().string()};
};

TEST_F(ChatKeys, Sources) {
  write_auth(profile() / ".local" / "share", R"({"opencode-go":{"type":"api","key":"from-file"}})");
  EXPECT_EQ(find_opencode_go_key(), "from-file");
  {
    // An empty variable counts as unset, and the search goes on to the file.
    test::ScopedEnv empty("VELKA_OPENCODE_GO_KEY", "");
    EXPECT_EQ(find_opencode_go_key(), "from-file");
  }
  {
    test::ScopedEnv spaced("VELKA_OPENCODE_GO_KEY", " sk-1 ");
    EXPECT_EQ(find_opencode_go_key(), " sk-1 ");  // used as it stands
  }
  {
    test::ScopedEnv broken("VELKA_OPENCODE_GO_KEY", "sk-1\r\nX-Injected: 1");
    // A key with a line break is passed over, and the file is still tried.
    EXPECT_EQ(find_opencode_go_key(), "from-file");  // never put into a header
  }
  {
    // XDG_DATA_HOME wins even without an opencode folder of its own.
    test::ScopedEnv data("XDG_DATA_HOME", (dir_.path() / "elsewhere").string());
    // The profile's file still holds a key here, but once XDG_DATA_HOME is an absolute path there
    // is no falling back to it.
    EXPECT_EQ(find_opencode_go_key(), std::nullopt);
  }
  {
    test::ScopedEnv data("XDG_DATA_HOME", xdg().string());
    write_auth(xdg(), R"({"opencode-go":{"key":""}})");
    EXPECT_EQ(find_opencode_go_key(), "");  // an empty key is the service's to refuse
  }
}

TEST_F(ChatKeys, NeverRelativeToTheWorkingFolder) {
  write_auth(profile() / ".local" / "share", R"({"opencode-go":{"key":"home"}})");
  {
    test::ScopedEnv data("XDG_DATA_HOME", "");  // empty counts as unset
    EXPECT_EQ(opencode_auth_path(), profile() / ".local" / "share" / "opencode" / "auth.json");
    EXPECT_EQ(find_opencode_go_key(), "home");
  }
  {
    // A relative path is ignored as if the variable were unset, so the profile's file is read.
    test::ScopedEnv data("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(find_opencode_go_key(), "home");
  }
  // Both data overrides have ended, so the profile is the only base left; whether it is unset or
  // relative, there is no path at all.
  test::ScopedEnv no_home("USERPROFILE", std::nullopt);
  EXPECT_EQ(opencode_auth_path(), std::nullopt);
  test::ScopedEnv relative_home("USERPROFILE", ".");
  EXPECT_EQ(opencode_auth_path(), std::nullopt);
}

TEST_F(ChatKeys, AuthFileShapes) {
  struct Case {
    const char* text;
    std::optional<std::string> key;
  };
  // Anything but an object with a string key under "opencode-go" gives no key, and broken JSON is
  // treated the same way rather than as an error.
  const Case cases[] = {
      {R"({"opencode-go":{"type":"api","key":"k","extra":[1]}})", "k"},
      {R"({"opencode-go":{"key":5}})", std::nullopt},
      {R"({"opencode-go":"k"})", std::nullopt},
      {R"({"opencode":{"key":"k"}})", std::nullopt},
      {R"(["opencode-go"])", std::nullopt},
      {R"({"opencode-go":{"key":"k"})", std::nullopt},  // cut short
      {"", std::nullopt},
      {R"({"opencode-go":{"key":"tab\there"}})", "tab\there"},  // read as written; refused later
  };
  for (const auto& c : cases) EXPECT_EQ(opencode_key_from_auth_json(c.text), c.key) << c.text;
}

TEST_F(ChatKeys, UsableKeys) {
  for (const char* good : {"sk-abc", " spaced ", "", "ключ"}) EXPECT_TRUE(is_usable_key(good)) << good;
  // Refused are control characters, including DEL and U+0085 (written C2 85), bytes that are not
  // UTF-8, and the replacement character U+FFFD itself. The message prints them escaped, since
  // they would not be visible otherwise.
  for (const char* bad : {"a\rb", "a\nb", "a\tb", "nul\x01", "del\x7f", "c1\xC2\x85", "bad\xFF", "\xEF\xBF\xBD"})
    EXPECT_FALSE(is_usable_key(bad)) << testing::PrintToString(std::string(bad));
}

TEST_F(ChatKeys, SearchKey) {
  EXPECT_EQ(find_search_key(), std::nullopt);
  test::ScopedEnv set("VELKA_SERPER_KEY", "serp ");
  EXPECT_EQ(find_search_key(), "serp ");
  // This hides the usable value set above. The search key has no file to fall back to, so an
  // unusable variable means no key.
  test::ScopedEnv bad("VELKA_SERPER_KEY", "serp\n");
  EXPECT_EQ(find_search_key(), std::nullopt);
}

}  // namespace
}  // namespace velka
