// The helper program under Wine against our own QQMusicApi.dll.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/utf.h"
#include "support/support.h"

namespace velka {
namespace {

namespace fs = std::filesystem;

// What one run of the helper leaves: its exit code and the raw bytes of both output streams, so
// "\r\n" arrives unchanged. If the process doesn't start, the defaults stay and the test is
// already marked as failed.
struct Ran {
  DWORD exit_code = 0;
  std::string out, err;
};

// Reads until ReadFile fails, as it does on a pipe once the last write handle is closed. The
// caller must therefore close its own write handle first.
std::string read_all(HANDLE pipe) {
  std::string text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got) text.append(buf, got);
  return text;
}

// Runs the helper with these arguments (already quoted as needed).
Ran run_qqcmd(const std::wstring& args, const fs::path& working_dir) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out_r, out_w, err_r, err_w;
  // Each pipe gets a 1 MiB buffer, because standard output is drained to its end before anything
  // is read from standard error, and error text has to wait in its pipe until then.
  EXPECT_TRUE(CreatePipe(&out_r, &out_w, &sa, 1 << 20));
  EXPECT_TRUE(CreatePipe(&err_r, &err_w, &sa, 1 << 20));
  // The read ends stay in this process; the child inherits just the write ends.
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out_w;
  si.hStdError = err_w;
  const std::wstring exe = utf8_to_wide(QQCMD_EXE);
  // The quoted program path comes first, as the child expects in its argument list. The string
  // isn't const because CreateProcessW may write to the command-line buffer.
  std::wstring line = L"\"" + exe + L"\" " + args;
  PROCESS_INFORMATION pi{};
  Ran ran;
  const std::wstring dir = working_dir.wstring();
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, dir.c_str(), &si,
                      &pi)) {
    ADD_FAILURE() << "qqcmd didn't start: " << GetLastError();
    return ran;
  }
  // While this process held these copies open, the pipes would never report their end and read_all
  // would hang.
  CloseHandle(out_w);
  CloseHandle(err_w);
  ran.out = read_all(out_r);
  ran.err = read_all(err_r);
  // Closed pipes don't prove that the process has ended, so the exit code is asked for after this
  // wait.
  WaitForSingleObject(pi.hProcess, 30000);
  GetExitCodeProcess(pi.hProcess, &ran.exit_code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(out_r);
  CloseHandle(err_r);
  return ran;
}

// Gives each test its own folder with a copy of the fake library in a subfolder. The library's
// call log lies beside that subfolder, and the helper runs with the outer folder as its working
// folder.
class Qqcmd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A space and non-ASCII letters in the name put the quoting and the wide-character paths to
    // the test.
    qq_ = dir_.path() / u8"QQ Music 音乐";
    fs::create_directories(qq_);
    fs::copy_file(FAKE_QQ_API, qq_ / "QQMusicApi.dll");
    // Set in this process and inherited by the helper, which is started with a null environment
    // block.
    log_env_ = std::make_unique<test::ScopedEnv>("QQFAKE_LOG", path_to_utf8(log_path()));
  }
  fs::path log_path() const { return dir_.path() / "calls.log"; }
  // One entry per logged line. No log file gives an empty list, which is how tests see that the
  // library got no call.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    if (!fs::exists(log_path())) return lines;
    std::istringstream in(test::read_file(log_path()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::wstring folder_arg() const { return L"\"" + qq_.wstring() + L"\""; }
  Ran run(const std::wstring& rest) { return run_qqcmd(folder_arg() + L" " + rest, dir_.path()); }

  test::TempDir dir_;
  fs::path qq_;
  std::unique_ptr<test::ScopedEnv> log_env_;
};

constexpr const char* kUsage = "usage: qqcmd <QQ Music folder> <gap ms> <command> [<command> ...]\r\n";
const std::wstring kPlay = L"\"/playbysongid cmd_count==1&&id_0=97773&&songtype_0==0\"";

// The first case lacks a command; the others have a gap that is no number, has trailing letters,
// is empty, or is 2^32, one more than 32 bits hold. Each must stop before the library is called.
TEST_F(Qqcmd, UsageWithTooFewArgumentsOrABadGap) {
  for (const std::wstring& rest :
       {std::wstring(L"0"), L"abc " + kPlay, L"12x " + kPlay, L"\"\" " + kPlay, L"4294967296 " + kPlay}) {
    Ran r = run(rest);
    EXPECT_EQ(r.exit_code, 2u) << wide_to_utf8(rest);
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(Qqcmd, HandsTheCommandsOverInOrderWithTheGap) {
  // The gap may carry spaces and a plus sign, and a doubled quote inside a quoted argument reaches
  // the library as a single one.
  Ran r = run(L"\" +300 \" " + kPlay + L" \"/second \"\"quoted\"\" é\"");
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "00000000\r\n00000000\r\n");
  auto lines = calls();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "init");
  // A command's line ends in a tab and its time, which varies, so the text is compared up to the
  // last tab.
  EXPECT_EQ(lines[1].substr(0, lines[1].rfind('\t')), "cmd\t/playbysongid cmd_count==1&&id_0=97773&&songtype_0==0");
  EXPECT_EQ(lines[2].substr(0, lines[2].rfind('\t')), "cmd\t/second \"quoted\" é");
  EXPECT_EQ(lines[3], "uninit");
  EXPECT_EQ(lines[4], "release");
  EXPECT_EQ(lines[5], "factory release");
  const unsigned long first = std::stoul(lines[1].substr(lines[1].rfind('\t') + 1));
  const unsigned long second = std::stoul(lines[2].substr(lines[2].rfind('\t') + 1));
  // Ten below the requested 300, to allow for timer granularity.
  EXPECT_GE(second - first, 290u);
}

TEST_F(Qqcmd, EachFailingStepHasItsCodeAndLine) {
  // The calls each run leaves, commands without their times: whatever the
  // helper got hold of it gives back, on the way out of a failure too.
  struct Case {
    const char* fail;
    DWORD exit_code;
    const char* err;
    const char* out;
    std::vector<std::string> calls;
  } cases[] = {
      {"class", 4, "no CQMApiSvr class: 80040111\r\n", "", {}},
      {"create", 5, "no CQMApiSvr: 8007000E\r\n", "", {"factory release"}},
      {"init", 6, "CQMApiSvr didn't start: 80004005\r\n", "", {"init", "release", "factory release"}},
      // A refused command is never reported as played; the rest still go.
      {"cmd", 7, "CQMApiSvr refused the command: 80004005\r\nCQMApiSvr refused the command: 80004005\r\n",
       "80004005\r\n80004005\r\n", {"init", "cmd", "cmd", "uninit", "release", "factory release"}},
  };
  for (const Case& c : cases) {
    test::ScopedEnv fail("QQFAKE_FAIL", c.fail);
    std::error_code ec;
    // The log would otherwise still hold the previous case's calls. The error_code overload keeps
    // a missing file from throwing, as after the "class" case, which logs nothing.
    fs::remove(log_path(), ec);
    Ran r = run(L"0 " + kPlay + L" " + kPlay);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.fail;
    EXPECT_EQ(r.err, c.err) << c.fail;
    EXPECT_EQ(r.out, c.out) << c.fail;
    std::vector<std::string> names;
    // Lines without a tab are kept whole: find gives npos, and substr then takes everything.
    for (const std::string& line : calls()) names.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(names, c.calls) << c.fail;
  }
}

TEST_F(Qqcmd, LoadsTheLibraryOnlyFromTheGivenFolder) {
  // The working folder holds a library too: neither a folder without one nor
  // an empty folder argument may load it.
  fs::copy_file(FAKE_QQ_API, dir_.path() / "QQMusicApi.dll");
  fs::create_directories(dir_.path() / "empty");
  const std::wstring empty_folder = L"\"" + (dir_.path() / "empty").wstring() + L"\"";
  for (const std::wstring& folder : {empty_folder, std::wstring(L"\"\"")}) {
    Ran r = run_qqcmd(folder + L" 0 " + kPlay, dir_.path());
    EXPECT_EQ(r.exit_code, 3u);
    EXPECT_EQ(r.err, "QQMusicApi.dll didn't load: 126\r\n");
  }
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace velka
