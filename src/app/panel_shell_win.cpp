#include <windows.h>
#include <shellapi.h>

#include "app/panel_actions.h"
#include "base/utf.h"

namespace velka {

ActionShell system_shell() {
  return ActionShell{[](const std::string& target) {
    // A failure to open is not reported: the click simply does nothing.
    ShellExecuteW(nullptr, L"open", utf8_to_wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }};
}

}  // namespace velka
