#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  int result = RUN_ALL_TESTS();
#ifdef _WIN32
  // Some tests leave workers running that by design never end (folder
  // watchers, pollers). Under Wine an ordinary exit now and then waits for
  // ever on a lock one of them held when it was stopped, long after every
  // result was written, so the process ends here once the output is out.
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
#endif
  return result;
}
