#include "app/watch_bubble.h"

#include <algorithm>

#include "app/app.h"
#include "app/island_modes.h"

namespace velka {

void open_watch_bubble(App& app, const std::string& key) {
  const bool exists = std::any_of(app.watch_bubbles.begin(), app.watch_bubbles.end(),
                                  [&](const WatchBubble& b) { return b.key == key; });
  if (!exists) {
    WatchBubble made;
    if (app.host->make_watch_bubble(app, key, made)) app.watch_bubbles.push_back(std::move(made));
  }
  dismiss_to_sliver(app);
  app.host->layout_watch_windows(app);
}

void remove_watch_bubble(App& app, size_t index) {
  if (index < app.watch_bubbles.size()) app.watch_bubbles.erase(app.watch_bubbles.begin() + static_cast<ptrdiff_t>(index));
}

}  // namespace velka
