// The native build has no windows: popping a session out and shrinking
// cards do nothing there, and the layout pass has no window to fit or
// present.
#include "app/app.h"
#include "frame/watch_window.h"

namespace velka {

void open_watch_bubble(App& app, const std::string& key) { (void)app, (void)key; }
void shrink_watch_cards_except(App& app, WindowHandle clicked) { (void)app, (void)clicked; }
CompResult watch_fit_card_window(WatchBubble& b, float height) {
  (void)b, (void)height;
  return {};
}
void watch_schedule_frame(WatchBubble& b) { (void)b; }

}  // namespace velka
