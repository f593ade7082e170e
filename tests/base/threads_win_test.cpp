// Each started thread already carries its name when its body begins, read
// back through the system as a debugger would.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/threads.h"
#include "base/utf.h"

// Not declared by every mingw-w64 release; kernel32 has it since Windows 10 1607.
extern "C" __declspec(dllimport) HRESULT WINAPI GetThreadDescription(HANDLE, PWSTR*);

namespace velka {
namespace {

std::string own_thread_name() {
  PWSTR text = nullptr;
  if (FAILED(GetThreadDescription(GetCurrentThread(), &text)) || !text) return "";
  std::string name = wide_to_utf8(text);
  LocalFree(text);
  return name;
}

TEST(ThreadsWin, EveryStarterNamesTheThreadBeforeItsBody) {
  struct Case {
    bool detached;
    const wchar_t* name;
    std::string expected;
  } cases[] = {
      {false, L"velka-fetch-output", "velka-fetch-output"},
      {true, L"velka-bridge-worker", "velka-bridge-worker"},
      {true, L"velka-caf\u00e9", "velka-caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    auto seen = std::make_shared<std::promise<std::string>>();
    auto name = seen->get_future();
    auto body = [seen] { seen->set_value(own_thread_name()); };
    if (c.detached) {
      ASSERT_TRUE(start_detached_thread(c.name, body)) << c.expected;
    } else {
      start_named_thread(c.name, body).join();
    }
    ASSERT_EQ(name.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.expected;
    EXPECT_EQ(name.get(), c.expected);
  }
  // The starting thread keeps its own name.
  EXPECT_EQ(own_thread_name().find("velka-fetch-output"), std::string::npos);
}

}  // namespace
}  // namespace velka
