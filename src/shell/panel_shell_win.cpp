#include <windows.h>
#include <shellapi.h>

#include "shell/panel_shell_win.h"

#include "app/link_program.h"
#include "app/panel_actions.h"
#include "app/ui_events.h"
#include "appfiles/log.h"
#include "base/failure_streak.h"
#include "base/utf.h"
#include "digest/fetch.h"
#include "net/url.h"

namespace velka {

namespace {

// "Teams links", "https links", ".md files", or "files like it".
std::string kind_of_target(const std::string& target) {
  if (const auto program = program_of_link(target)) return std::string(*program) + " links";
  const size_t colon = target.find(':');
  // A drive letter ("C:") is no scheme.
  if (colon != std::string::npos && colon > 1 && target.find_first_of("\\/") > colon)
    return target.substr(0, colon) + " links";
  const size_t name = target.find_last_of("\\/");
  const size_t dot = target.rfind('.');
  if (dot != std::string::npos && (name == std::string::npos || dot > name + 1) && dot + 1 < target.size())
    return target.substr(dot) + " files";
  return "files like it";
}

std::string open_failure_reason(INT_PTR code, const std::string& target) {
  switch (code) {
    case SE_ERR_FNF:
    case SE_ERR_PNF:
      // Wine answers so for a file that is there but that no program takes.
      if (GetFileAttributesW(utf8_to_wide(target).c_str()) == INVALID_FILE_ATTRIBUTES) return "it isn't there";
      [[fallthrough]];
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE: return "no program is set to open " + kind_of_target(target);
    case SE_ERR_ACCESSDENIED: return "Windows denied access to it";
    default: return "Windows couldn't open it (error " + std::to_string(code) + ")";
  }
}

// A link that starts a program is logged by the program's name, with the
// link beside it in brackets.
std::string loggable(const std::string& target) {
  std::string address = loggable_address(target);
  if (const auto program = program_of_link(target)) return std::string(*program) + " (" + address + ")";
  return address;
}

}  // namespace

OpenFailure shell_open(const std::string& target) {
  // The island and the tray open on the interface thread only.
  static FailureStreak<std::string> streak;
  const auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", utf8_to_wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (code > 32) {
    streak.end();
    return std::nullopt;
  }
  std::string why = open_failure_reason(code, target);
  if (streak.starts(target + "\n" + std::to_string(code)))
    append_log_line("shell: couldn't open " + loggable(target) + ": " + why + " (ShellExecute " + std::to_string(code) +
                    ")");
  return why;
}

ActionShell system_shell() {
  return ActionShell{[](const std::string& target) { return shell_open(target); },
                     [](const std::string& digest_url, const digest::FileKey& key) {
                       // The painters read the fetch table; the event only repaints.
                       digest::start_material_fetch(digest_url, key, [] { post_ui_event(UiEvent::FileFetch{}); });
                     }};
}

}  // namespace velka
