#include "app/panel_actions.h"

namespace velka {

// The native build has no shell to hand addresses to.
ActionShell system_shell() { return ActionShell{}; }

}  // namespace velka
