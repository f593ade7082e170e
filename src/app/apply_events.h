#pragma once

#include "app/ui_events.h"

namespace velka {

// Applies one worker event to the App; true when it changed something that
// the island shows.
bool apply_ui_event(App& app, UiEvent&& event);

// Timer 6: the chat deltas that came since the last repaint show.
void on_chat_repaint_timer(App& app);

}  // namespace velka
