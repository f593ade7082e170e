#include <windows.h>
#include <shellapi.h>

#include "shell/panel_shell_win.h"

#include "app/panel_actions.h"
#include "app/ui_events.h"
#include "base/utf.h"
#include "digest/fetch.h"

namespace velka {

ActionShell system_shell() {
  return ActionShell{[](const std::string& target) {
                       // A failure to open is not reported: the click simply does nothing.
                       ShellExecuteW(nullptr, L"open", utf8_to_wide(target).c_str(), nullptr, nullptr,
                                     SW_SHOWNORMAL);
                     },
                     [](const std::string& digest_url, const digest::FileKey& key) {
                       // The painters read the fetch table; the event only repaints.
                       digest::start_material_fetch(digest_url, key, [] { post_ui_event(UiEvent::FileFetch{}); });
                     }};
}

}  // namespace velka
