#pragma once
// What the island window's input does to the model. The window procedure
// reads the system (the cursor, the keys, the window under a press), takes
// the mouse capture and moves windows; every rule of what the input means
// is here, so the recording host drives it as a user drives the island.

#include <cstdint>

#include "app/app.h"

namespace velka {

// The pointer moved over the input window; true when it asked the system
// for the hover and leave notices (once, until the pointer leaves). A
// request that did not take counts as the pointer gone, so that the next
// move over the island asks again.
bool pointer_over_island(App& app);
// The pointer left the input window: a transient view shown now expires
// kTransientAfterLeaveMs later, whatever time it had left. No refresh, but
// for a chat panel held past its answer's end, which takes its room.
void pointer_left_island(App& app);
// Whether screen pixel `at` lies on the island's hover shapes as the last
// frame laid them out.
bool point_on_island(const App& app, ScreenPoint at);
// Under a still pointer nothing tells the window where the pointer is: not
// when the island grows or shrinks under it, and under Wine not when it is
// brought back to the point Wine last heard of it at, as no move comes. So
// where the input window is placed anew, and where a question is asked,
// the pointer's own position is read: on the open island it counts as over
// it, as a move there would (the leave is asked for); elsewhere as off it.
// The collapsed island's hover still waits for a move.
void look_for_pointer(App& app);

// The button went down at `cursor` (screen pixels). False when the press
// falls on the transparent part of the collapsed island: nothing starts and
// the window lets the capture go.
bool press_island(App& app, ScreenPoint cursor);
// The pointer moved to `cursor` with the button down. True when the island
// is being dragged: the window then shows the move cursor, moves the island
// to the monitor under the cursor and calls drag_island_to.
bool move_island_press(App& app, ScreenPoint cursor);
// The first move of a drag: the island is carried collapsed, as any
// collapse leaves it, without typing and without showing what is pending.
void start_island_drag(App& app);
// The dragged island follows the pointer to island point p.
void drag_island_to(App& app, PointF p);
// The button came up at island point `at` (the window's capture already
// let go): a click, or the end of a drag, a held control or a moved row.
void release_island_press(App& app, PointF at);
// The capture went elsewhere mid-press: the press ends, never as a click.
void lose_island_press(App& app);

// A button went down anywhere on the screen over the window `under`: open
// watch cards other than `under` shrink, and the island closes unless the
// press is its own.
void press_elsewhere(App& app, WindowHandle under);

// A key pressed in the island (the virtual-key code and the modifiers);
// false when the window passes it on. Only a text input takes keys.
bool press_island_key(App& app, uint32_t key, bool ctrl, bool shift);
// While "/model" is typed in quick chat the model picker owns Tab, the
// arrows, Enter and Escape; false for any other key or outside the picker.
bool press_model_picker_key(App& app, uint32_t key);

// The user's session locked: nothing new shows until it unlocks.
void lock_session(App& app);
// Unlocked: the digest looks again and what waited shows.
void unlock_session(App& app);

}  // namespace velka
