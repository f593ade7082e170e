#include "chat/chat_worker.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

// The setting is read once at start; what passes goes to every request.
TEST(ChatEndpoint, OnlyAWholeHttpUrlIsUsed) {
  struct Case {
    const char* setting;
    bool usable;
  } cases[] = {
      {"https://api.example/inference/go/v1/chat/completions", true},
      {"http://127.0.0.1:8080/v1/chat/completions", true},
      {"http://[::1]:65535/", true},
      {"http://", false},
      {"https://", false},
      {"http://h:99999/v1", false},
      {"http://h:/v1", false},
      {"http://a:b:80/", false},
      {"http://a b/", false},
      {"ftp://h/", false},
      {"HTTP://h/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto endpoint = usable_chat_endpoint(c.setting);
    EXPECT_EQ(endpoint.has_value(), c.usable) << c.setting;
    if (endpoint) {
      EXPECT_EQ(*endpoint, c.setting);
    }
  }
}

}  // namespace
}  // namespace velka
