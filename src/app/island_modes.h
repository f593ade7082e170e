#pragma once
// What the island shows and why: the mode becomes a view and the panel kind
// it belongs to, and the plain operations that change the mode. Each
// operation ends in refresh_island (directly or through the text input).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace velka {

// Peek items: what the Expanded mode can show.
enum PeekItem : uint8_t { kPeekClaude = 0, kPeekFocus = 1, kPeekMedia = 2, kPeekNone = 3 };

// The media counts as a peek item this long after its last change.
inline constexpr auto kMediaPeekWindow = std::chrono::seconds(180);

struct ViewChoice {
  IslandView view;
  PanelItem kind;  // PanelKind::None for the sliver and the transient notes
  friend bool operator==(const ViewChoice&, const ViewChoice&) = default;
};

// The four modes that collapse on their own (timer 10, pointer leaving).
bool is_transient_mode(IslandMode mode);

std::vector<uint8_t> list_peek_items(const App& app);
ViewChoice choose_island_view(const App& app);

// The index of the selected session among the live ones; 0 when none.
uint8_t selected_live_session_index(const App& app);
// The id of live session i, or none.
std::optional<std::string> live_session_id(const App& app, size_t index);

void expand_island(App& app);
// expand_island without the refresh.
void open_home(App& app);
void collapse_island(App& app);
// collapse_island's reset without the pending items or the refresh.
void reset_to_sliver(App& app);
// Ends any typing and collapses the island; what waited for an idle island
// shows now. Every way back to the sliver but a drag goes through here.
void close_to_sliver(App& app);
void dismiss_to_sliver(App& app);
void open_quick_chat(App& app);
// The quick-chat hotkey, tray item and Win+Space: closes the chat that has
// the keyboard, else opens it.
void toggle_quick_chat(App& app);
void open_mood_view(App& app);
// Opens a shelf tab (0 Claude usage, 1 Today, 2 Clipboard, 3 Settings).
void set_island_mode(App& app, uint8_t tab);
// The Clipboard tab with its search field taking the keys, so that typing
// filters it and Escape closes it; a search being typed stays as it is.
void open_clipboard_search(App& app);
// set_island_mode without the refresh: the Today tab opens its note first,
// and leaving the Clipboard tab leaves its search.
void open_shelf_tab(App& app, uint8_t tab);
// The panel a chip, the dial or a panel action asks for.
void open_panel_command(App& app, PanelKind kind, uint8_t index);

}  // namespace velka
