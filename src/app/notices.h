#pragma once
// Announcements: a finished turn, a digest entry, a ready answer, report or
// materials, an agent question, an urgent alert. On a busy island they wait
// as pending items and show, most urgent first, when it is next idle.

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"

namespace velka {

// Timer 10 lengths of the transient notes.
inline constexpr uint32_t kImportantEntryMs = 8000;
inline constexpr uint32_t kBackgroundEntryMs = 3500;
inline constexpr uint32_t kOtherEntryMs = 5000;
inline constexpr uint32_t kChatReadyMs = 6000;
inline constexpr uint32_t kReportReadyMs = 8000;
inline constexpr uint32_t kMaterialsReadyMs = 8000;
// A transient view expires this long after the pointer left the island, and
// is kept this much longer while the pointer rests on it.
inline constexpr uint32_t kTransientAfterLeaveMs = 2000;

// Idle: collapsed, not locked, no full-screen application. Free (enough for
// urgent alerts and agent questions): no text typed, nothing dragged, not
// locked, no full-screen application, whatever the mode.
bool island_is_idle(const App& app);
bool island_is_free(const App& app);

// The urgent alerts visible now, in list order.
std::vector<const Alert*> visible_urgent(const App& app);

void show_bridge_notice(App& app, const TurnNotice& notice);
void show_notice_entry(App& app, const std::string& id);
void show_urgent_item(App& app, const std::string& id);
void show_ask(App& app, const std::string& id, bool sound);
const Alert* find_shown_urgent_item(const App& app);
bool show_pending_when_idle(App& app);
void on_transient_timeout(App& app);
void show_report_ready(App& app);
void open_digest_view(App& app, uint64_t index);
void open_report_view(App& app);
void open_materials_view(App& app);
// A click on a status dot of the collapsed island.
void open_status_dot(App& app, uint8_t kind, uint8_t index);

// Timer steps: 4 clears the notice and the focus-end flag; 10 collapses a
// transient note unless the pointer is on the island.
void on_notice_timer(App& app);
void on_transient_timer(App& app);

}  // namespace velka
