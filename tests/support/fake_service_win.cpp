/*
 * Runs a Python fake service for tests built for Windows but run under Wine. The program is
 * started through its translated drive path, while its arguments carry Unix paths. The service
 * reports its port through a file in the object's own folder, which start polls before handing the
 * object out; url then builds addresses from that port and the host.
 */
#include "support/fake_service_win.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>


namespace velka::test {

namespace {

// Wine's bridges between its drive paths and Unix paths (kernel32 exports on
// Wine only; both return memory from the process heap).
using UnixNameFn = char*(__cdecl*)(const wchar_t*);
using DosNameFn = wchar_t*(__cdecl*)(const char*);

// The first conversion call only measures and the second fills the buffer. Empty text returns
// early because MultiByteToWideChar treats a zero length as an error.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Nothing inside the argument is escaped, so it must not contain a double quote or end in a
// backslash.
std::wstring arg_quoted(std::string_view arg) { return L"\"" + widen(arg) + L"\""; }

}  // namespace

// Gives nothing on real Windows, where kernel32 lacks this export. The name is copied before its
// heap memory is freed.
std::optional<std::string> unix_path(const std::filesystem::path& path) {
  auto fn = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return std::nullopt;
  char* name = fn(path.wstring().c_str());
  if (!name) return std::nullopt;
  std::string out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::optional<std::wstring> dos_path(const char* unix_name) {
  auto fn = reinterpret_cast<DosNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (!fn) return std::nullopt;
  wchar_t* name = fn(unix_name);
  if (!name) return std::nullopt;
  std::wstring out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Returns null when a path can't be translated, the process can't be created, or no valid port
// shows up within 15 seconds.
std::unique_ptr<FakeService> FakeService::start(std::string_view service, std::string_view host,
                                                int lifetime_seconds, const std::vector<std::string>& args) {
  std::unique_ptr<FakeService> fake(new FakeService());
  fake->host_ = std::string(host);
  auto python = dos_path("/usr/bin/python3");
  auto port_file = unix_path(fake->dir_.path() / "port");
  if (!python || !port_file) return nullptr;
  // The source folder was compiled in as a Unix path.
  std::string package = std::string(VELKA_SOURCE_DIR) + "/tests/fakes";
  std::wstring cmd = arg_quoted("python3") + L" " + arg_quoted(package) + L" " + arg_quoted(service) + L" --host " +
                     arg_quoted(host) + L" --port-file " + arg_quoted(*port_file) + L" --lifetime " +
                     std::to_wstring(lifetime_seconds);
  for (const auto& a : args) cmd += L" " + arg_quoted(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line it is given, so it gets the string's own
  // mutable buffer.
  if (!CreateProcessW(python->c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return nullptr;
  // Closing the handles doesn't end the process; it only gives up this side's hold on it, so the
  // lifetime argument is what is passed to bound its run.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (std::filesystem::exists(fake->dir_.path() / "port", ec)) {
      std::string text = read_file(fake->dir_.path() / "port");
      int port = std::atoi(text.c_str());
      // A file that exists but is still empty reads as 0 and is simply tried again after 20 ms.
      if (port > 0 && port < 65536) {
        fake->port_ = static_cast<uint16_t>(port);
        return fake;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

// The body runs before the members are destroyed, so the folder's path is still valid here. The
// error code keeps a failed removal from throwing out of the destructor.
FakeService::~FakeService() {
  std::error_code ec;
  std::filesystem::remove(dir_.path() / "port", ec);
}

std::string FakeService::url(std::string_view path) const {
  std::string h = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return "http://" + h + ":" + std::to_string(port_) + std::string(path);
}

}  // namespace velka::test
