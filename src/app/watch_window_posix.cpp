// The native build has no windows: popping a session out and the layout
// pass of the watch windows do nothing there.
#include "app/app.h"
#include "app/watch_window.h"

namespace velka {

void open_watch_bubble(App& app, const std::string& key) { (void)app, (void)key; }
void layout_watch_windows(App& app) { (void)app; }
void shrink_watch_cards_except(App& app, WindowHandle clicked) { (void)app, (void)clicked; }

}  // namespace velka
