// The command line and the texts of system error codes.
#include <gtest/gtest.h>

#include "shell/command_line.h"
#include "shell/error_text.h"

namespace velka {
namespace {

// Only a whole, exact match counts: --Install, --install2 and -install all fall through to Run,
// with no error for an unknown argument.
TEST(CommandLine, WholeCaseSensitiveArguments) {
  using A = CommandLine::Action;
  struct Case {
    std::vector<std::string> args;
    A action;
    bool quiet;
  };
  // The quiet flag is independent of the action and of its place in the list. When both actions
  // are given, Install results even though --uninstall comes first.
  const std::vector<Case> cases = {
      {{}, A::Run, false},
      {{"--quiet"}, A::Run, true},
      {{"--install"}, A::Install, false},
      {{"--uninstall", "--quiet"}, A::Uninstall, true},
      {{"--uninstall", "--install"}, A::Install, false},
      {{"--Install"}, A::Run, false},
      {{"--install2", "x"}, A::Run, false},
      {{"-install"}, A::Run, false},
      {{"other", "--quiet", "--uninstall"}, A::Uninstall, true},
  };
  for (const auto& c : cases) {
    auto line = parse_command_line(c.args);
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.args);
    EXPECT_EQ(line.quiet, c.quiet) << testing::PrintToString(c.args);
  }
}

TEST(ErrorText, CodesAndDescriptions) {
  // A plain code keeps its low 16 bits under 0x80070000, so 5 gives 0x80070005 and 0x12345 loses
  // its leading 1 to give 0x80072345.
  EXPECT_EQ(hresult_from_win32_code(5), static_cast<int32_t>(0x80070005u));
  EXPECT_EQ(hresult_from_win32_code(0x12345), static_cast<int32_t>(0x80072345u));
  EXPECT_EQ(hresult_from_win32_code(0), 0);
  // -2147467259 is 0x80004005 read as signed, already an HRESULT, so it comes back unchanged.
  EXPECT_EQ(hresult_from_win32_code(-2147467259), static_cast<int32_t>(0x80004005u));
  // GetLastError's DWORD holding an HRESULT: not wrapped again.
  for (uint32_t hr : {0x80004005u, 0x8007000Eu, 0x80070005u, 0xC0000005u})
    EXPECT_EQ(hresult_from_win32_code(hr), static_cast<int32_t>(hr)) << std::hex << hr;
  EXPECT_EQ(format_system_error("Access is denied.\r\n", static_cast<int32_t>(0x80070005u)),
            "Access is denied. (0x80070005)");
  // A description that is blank once trimmed leaves the bare code, without parentheses.
  EXPECT_EQ(format_system_error("  \r\n", static_cast<int32_t>(0x80004005u)), "0x80004005");
  EXPECT_EQ(hresult_hex(0x1a), "0x0000001A");
}

}  // namespace
}  // namespace velka
