#pragma once
// The whole state of the interface thread. Exactly one exists per process;
// it is built at start-up, changed only on the interface thread and dropped
// after the message loop. Every field starts at the value a fresh start
// shows.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/island_host.h"
#include "island/frame_output.h"
#include "island/panel_cache.h"
#include "island/island_types.h"
#include "dock/pointer.h"
#include "app/watch_bubble.h"
#include "base/channel.h"
#include "base/failure_streak.h"
#include "centre/assistant.h"
#include "centre/rules.h"
#include "centre/sets.h"
#include "claude/bridge/bridge_event.h"
#include "claude/state/claude_state.h"
#include "claude/state/session_files.h"
#include "claude/usage/usage_summary.h"
#include "digest/materials.h"
#include "digest/records.h"
#include "digest/unread.h"
#include "scene/dial_spring.h"
#include "media/media_info.h"
#include "mood/history.h"
#include "mood/playback.h"
#include "mood/records.h"
#include "sound/band_levels.h"
#include "today/plan_client.h"
#include "today/today_note.h"
#include "chat/chat_types.h"
#include "scene/island_scene.h"
#include "settings/config.h"
#include "gfx/rgba.h"
#include "mood/request.h"
#include "mood/road.h"

namespace velka {

// The digest's records and the usage summary by the short names the model
// and the panels use.
using digest::Alert;
using digest::Ask;
using digest::Digest;
using digest::Feed;
using digest::MaterialsJob;
using digest::Report;
using digest::UrgentFeed;
using usage::UsageSummary;

struct Gfx;  // the drawing resources; Windows only

// The threads the mood road starts: a request's worker and one play command
// in QQ Music. Each returns false when its thread could not start; an empty
// one starts nothing (the native build and tests that need no threads).
struct MoodThreads {
  std::function<bool(MoodJob job)> request;
  std::function<bool(QqPlayJob job)> play;
};

struct App {
  // Timers, sounds and clocks: the island window's once it exists.
  std::shared_ptr<IslandHost> host = make_quiet_host();

  // Windows, monitor and placement
  WindowHandle island_hwnd = nullptr;
  WindowHandle input_hwnd = nullptr;
  MonitorHandle monitor = nullptr;
  float scale = 1.0f;
  float work_width = 1100.0f, work_height = 520.0f;
  int32_t window_origin_x = 0, window_origin_y = 0;
  Dock dock;
  WindowHandle prev_foreground = nullptr;

  // Refreshes: inside an event batch they are held and the batch ends in
  // at most one.
  uint32_t refresh_hold = 0;
  bool refresh_held = false;
  uint64_t refresh_count = 0;  // refreshes run

  // Drawing: the devices, the island's scene and what its last frame
  // produced, which only the frame writes.
  std::shared_ptr<Gfx> gfx;
  std::optional<IslandScene> scene;
  FrameOutput frame;
  // The painters' own cache (the chat answer's layout), beside the frame's
  // record: made with the App, and never another one.
  std::shared_ptr<PanelCache> panel_cache = std::make_shared<PanelCache>();
  // Asks for the next frame to move the island without a spring (a new
  // work area, a drop); the frame answers each in `frame.snaps_answered`.
  uint64_t snaps_asked = 0;
  Rgba accent{0.749f, 0.353f, 0.949f, 1.0f};
  std::vector<Rgba> accent_palette;
  std::optional<CoverImage> artwork;
  uint64_t artwork_serial = 0;

  // The corner dial
  std::optional<uint64_t> dial_selected;
  std::vector<PanelItem> dial_items;
  std::optional<int32_t> dial_rotation;
  std::optional<DialSpin> dial_spin;
  std::optional<Instant> last_wheel_at;
  int32_t wheel_rest = 0;

  // What the island shows, and the pointer
  IslandMode mode = IslandMode::Sliver;
  InputMode input_mode = InputMode::Off;
  uint8_t peek_choice = 3;  // 0 Claude, 1 focus, 2 media, 3 none
  uint8_t last_shelf_tab = 0;
  std::optional<SettingsTarget> settings_item;
  std::optional<DragState> drag;
  std::optional<Instant> last_click_at;
  std::optional<Instant> last_collapse_at;
  bool hovering = false;
  bool hover_tracking = false;
  bool hover_blocked = false;
  // A drop left the pointer on the island: timer 15 looks for it until it
  // is back there after leaving (island_hover.h).
  bool drop_watch = false;
  bool fullscreen_hidden = false;
  bool session_locked = false;
  bool sessions_expanded = false;
  bool session_view = false;
  uint32_t usage_day = 0;
  float mood_scroll = 0, report_scroll = 0, materials_scroll = 0;
  float chat_scroll = 0;

  // Text input
  InputLine input_text;
  PendingSurrogate pending_surrogate;

  // Notices, pending items and selections
  std::optional<TurnNotice> shown_notice;
  std::optional<TurnNotice> last_notice;
  std::vector<std::string> open_sections;
  bool pending_report = false;
  bool pending_materials = false;
  bool chat_ready_pending = false;
  bool focus_just_ended = false;
  std::optional<std::string> shown_urgent;
  std::optional<std::string> shown_ask;
  std::optional<std::string> pending_ask;
  std::optional<std::string> unseen_digest;
  std::optional<std::string> pending_digest;
  uint64_t shown_digest_index = 0;
  std::optional<std::string> selected_session;
  std::optional<std::string> selected_subagent;

  // Settings
  Config config;
  std::vector<std::string> warnings_off;

  // Claude Code
  ClaudeState claude;
  std::vector<WatchBubble> watch_bubbles;

  // Media
  MediaInfo media;
  std::optional<Instant> media_changed_at;
  std::optional<std::vector<LyricLine>> lyrics;

  // Mood playlists
  Memory mood_memory;
  MoodState mood;
  uint64_t mood_request_id = 0;
  uint64_t mood_songs = 15;
  bool mood_energy_set = false;
  uint8_t mood_energy = 0;
  MoodPlayback mood_playback;  // the playlist on show in QQ Music
  FailureStreak<std::string> mood_failures;  // of requests, until one is ready
  FailureStreak<std::string> mood_brief_failures;  // of briefs, until one comes
  MoodThreads mood_threads;

  // Quick chat
  Sender<ChatRequest> chat_requests;
  std::string chat_session_id;
  std::vector<ChatExchange> chat_history;
  uint64_t chat_turn = 0;
  bool chat_streaming = false, chat_thinking = false, chat_reply_waiting = false;
  // The newest turn was ended by Stop: what came stays, marked as cut off,
  // and nothing more of that turn is shown.
  bool chat_stopped = false;
  // The answer ended while the panel was held under the pointer: it stays
  // at that height until the pointer leaves.
  bool chat_held_past_end = false;
  bool chat_repaint_armed = false;
  std::optional<std::string> chat_search_text;
  std::optional<std::string> chat_error;
  FailureStreak<std::string> chat_failures;  // of turns, until one is answered
  std::optional<std::vector<std::string>> models;
  std::optional<std::string> models_error;
  std::optional<std::string> model_filter;
  std::optional<Instant> models_requested_at;
  uint64_t picker_row = 0, picker_top = 0;

  // School and day
  std::vector<Digest> digests;
  std::vector<Ask> asks;
  std::vector<Ask> active_asks;
  std::string asks_panel_url;
  std::set<std::string> seen_ask_ids;
  std::vector<Alert> urgent_alerts;
  std::map<std::string, std::string> urgent_dismissed;  // alert id -> time text
  std::optional<Report> report;
  MaterialsJob materials;
  // The line typed for search `materials_typed_request`, which the field
  // gives back while that search's outcome is a failure.
  std::string materials_typed;
  uint64_t materials_typed_request = 0;
  FailureStreak<std::string> materials_failures;
  std::optional<digest::DigestUnread> digest_unread;  // the last cycle refreshed nothing
  std::optional<std::vector<PlanBlock>> plan;  // the last plan read today, kept when a read fails
  std::optional<PlanFailure> plan_failure;     // why the last read failed; none after a good one
  std::optional<CivilTime> plan_read_at;       // local time of the last good read
  FailureStreak<PlanFailure> plan_failures;
  // A press on the Today tab that failed (a block's done mark, a task's
  // tick): the sentence, said below the row it was pressed on until the
  // next mark or tick.
  struct TodayNotice {
    std::string sentence;
    std::optional<std::string> block_key;  // the block's row; none: task `task`'s
    uint64_t task = 0;
    friend bool operator==(const TodayNotice&, const TodayNotice&) = default;
  };
  std::optional<TodayNotice> block_notice;
  FailureStreak<BlockDoneFailure> block_done_failures;
  // A press that handed a file or link to the shell and nothing opened it:
  // the sentence, shown in the view it was pressed in while that view shows.
  struct OpenFailureNotice {
    std::string sentence;
    IslandView view;
  };
  std::optional<OpenFailureNotice> open_failure;
  // Why config.json did not read at start (empty when it did): every
  // setting is at its default, which the Settings tab says.
  std::string config_problem;
  std::optional<Instant> plan_fetched_at;
  std::optional<std::string> pending_block_key;
  std::optional<TodayNote> today;

  // Centre rules (the rules themselves are in config)
  CentreStatus centre_status;
  std::optional<CentreUndo> centre_undo;
  uint64_t centre_request_id = 0;
  // The text of request centre_request_id: while the status line says it
  // failed, the field gives it back for the next try.
  std::string centre_request;
  FailureStreak<std::string> centre_failures;

  // Clipboard and focus
  ClipboardHistory clipboard;
  std::optional<FocusTimer> focus;
};

// "velka-" and the start time in nanoseconds since 1970 (0 before it).
std::string make_chat_session_id(int64_t unix_nanos);

}  // namespace velka
