/*
 * Assembles the App in one pass: the drawing devices and the scene come first, then the sound
 * settings, the chat worker and the saved state, all gathered in one AppStart that make_app
 * consumes. A failure of the devices or the scene returns early, before the chat worker is started
 * or a history file is read. The thread bodies hold no pointer to the App; their results come back
 * as UiEvents through post_ui_event. The finished App is placed on its monitor before it is
 * refreshed.
 */
#include "shell/build_app_win.h"

#include <algorithm>
#include <cmath>

#include "shell/island_host_win.h"
#include "shell/island_place_win.h"
#include "app/app_start.h"
#include "app/refresh.h"
#include "app/state_files.h"
#include "app/ui_events.h"
#include "shell/win_common_win.h"
#include "base/env.h"
#include "base/file_io.h"
#include "base/threads.h"
#include "base/time.h"
#include "base/utf.h"
#include "chat/chat_worker.h"
#include "comp/window_target_win.h"
#include "scene/island_scene.h"
#include "claude/state/plan_limits.h"
#include "settings/config.h"
#include "appfiles/log.h"
#include "appfiles/paths.h"
#include "settings/tuning.h"
#include "dock/monitor_win.h"
#include "gfx/gfx_win.h"
#include "mood/history.h"
#include "mood/qq_player.h"
#include "mood/worker.h"
#include "sound/player.h"
#include "sound/sound_levels.h"

namespace velka {

namespace {

int64_t precise_unix_nanos() {
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  // FILETIME is two 32-bit halves. The low one is unsigned, so widening it cannot spread a sign
  // bit into the high half.
  int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  int64_t since_1970 = ticks - 116444736000000000LL;  // 100 ns ticks from 1601
  // A clock set before 1970 gives 0, not a negative time. Otherwise 10,000,000 ticks (one second)
  // become 1,000,000,000 ns.
  return since_1970 < 0 ? 0 : since_1970 * 100;
}

// Both mood threads are named "velka-mood" and report only through the
// interface thread's queue.
MoodThreads real_mood_threads() {
  MoodThreads threads;
  threads.request = [](MoodJob job) {
    // mutable, because the job is moved out of the closure again below; the body can therefore run
    // only once.
    return start_detached_thread(L"velka-mood", [job = std::move(job)]() mutable {
      // The end-to-end tests point the catalogue search at their fake.
      auto log = [](std::string_view line) { append_log_line(line); };
      // Built on the new thread, so the environment variable is read anew for each request.
      const MoodWorkerServices services = real_mood_worker_services(
          [](MoodUpdate update, uint64_t id) { post_ui_event(UiEvent::Mood{std::move(update), id}); }, log,
          mood_catalogue_base(env_var_nonempty("VELKA_MOOD_CATALOGUE_URL"), log));
      make_mood_playlist(std::move(job), services);
    });
  };
  threads.play = [](QqPlayJob job) {
    return start_detached_thread(L"velka-mood", [job] {
      // The helper's path and its carried content are put together here, on the worker thread, and
      // the answer goes back under the id of the request that asked.
      const QqHelper helper{local_app_dir() / "qqcmd.exe", carried_qqcmd()};
      post_ui_event(UiEvent::Mood{MoodUpdate{play_in_qq_music(job, helper)}, job.request_id});
    });
  };
  return threads;
}

Sender<ChatRequest> start_chat_worker(const Config& config) {
  // The sender stays with the caller and the receiver moves into the thread, so requests flow one
  // way and answers return as interface events.
  auto [sender, receiver] = make_channel<ChatRequest>();
  ChatSink sink;
  sink.chat = [](ChatEvent e) { post_ui_event(UiEvent::Chat{std::move(e)}); };
  sink.models = [](ModelListEvent e) { post_ui_event(UiEvent::Models{std::move(e)}); };
  // With no worker every later request fails to send and is dropped.
  (void)start_detached_thread(L"velka-chat", [r = std::move(receiver),
                                              endpoint = usable_chat_endpoint(config.chat_endpoint),
                                              sink = std::move(sink)]() mutable {
    run_chat_worker(std::move(r), std::move(endpoint), std::move(sink));
  });
  // A structured binding is not moved implicitly on return, so the move has to be written out.
  return std::move(sender);
}

}  // namespace

Checked<std::unique_ptr<App>, std::string> build_app(HWND island, HWND input, Config config) {
  auto gfx = create_gfx();
  if (!gfx) return std::unexpected(gfx.error().text());

  AppStart start;
  // Shared ownership: the typesetter, the window target and the App all receive this same Gfx.
  start.gfx = std::make_shared<Gfx>(std::move(*gfx));
  start.gfx->on_device_remade = [](const std::string& line) { append_log_line(line); };
  auto scene = comp_init(comp_scene_typesetter(start.gfx), 1.0f);
  if (!scene) return std::unexpected(scene.error().message);
  if (auto attached = comp_attach_window(*scene, island, start.gfx); !attached)
    return std::unexpected(attached.error().text());

  BOOL animations = TRUE;
  // Only a successful query that reports animations off makes the scene instant; a failed query
  // leaves motion on.
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) && !animations) scene->instant = true;
  // Out-of-range settings are pulled to the nearest end: 10 becomes 4, and 0 becomes 0.25, so the
  // scale never reaches zero.
  scene->motion_scale = std::clamp(config.motion_scale, 0.25f, 4.0f);
  start.scene = std::move(*scene);
  sound_levels().dial_volume.store(std::clamp(config.dial_volume, 0.0f, 2.0f));
  sound_levels().card_volume.store(std::clamp(config.card_volume, 0.0f, 2.0f));
  // The volumes were chosen at the master level of the first start; sounds
  // keep their loudness when the system volume moves later.
  if (!config.sound_reference_db) {
    if (auto level = read_output_level_db()) {
      config.sound_reference_db = *level;
      // Infinity and NaN have no JSON number form, so a default json::Value is written for them.
      // The level in memory is still the one used for this run.
      config_set_key("sound_reference_db", std::isfinite(*level) ? f32_json_value(*level) : json::Value());
    }
  }
  // Covers both a level from the settings and one measured just above. With neither, reference_db
  // keeps the value it already had.
  if (config.sound_reference_db) sound_levels().reference_db.store(*config.sound_reference_db);

  start.chat_requests = start_chat_worker(config);
  start.mood_threads = real_mood_threads();

  std::filesystem::path roaming = roaming_app_dir();
  std::filesystem::path local = local_app_dir();
  start.clipboard.path = path_to_utf8(roaming / "clipboard.json");
  start.clipboard.items = load_clipboard_items(roaming / "clipboard.json");
  start.clipboard.limit = config.clipboard_limit;
  // No write of our own has happened yet. capture_clipboard_update skips a change whose sequence
  // number equals this field.
  start.clipboard.own_sequence = 0;
  start.mood_memory = load_mood_history(roaming / kMoodHistoryFile, config.mood_memory, config.routine,
                                        config.mood_routine);

  start.monitor = find_monitor_named(config.dock_monitor);
  start.chat_session_id = make_chat_session_id(precise_unix_nanos());

  start.urgent_dismissed = load_urgent_dismissed(roaming / "urgent-dismissed.json");
  // Entries already past their time are dropped here, before the App sees the list.
  drop_expired_dismissals(start.urgent_dismissed, now_unix_seconds());
  start.warnings_off = load_warnings_off(local / "warnings-off.json");

  start.island_hwnd = island;
  start.host = make_window_host(island, input);
  start.input_hwnd = input;
  // The settings are moved away here, so every line that reads config must stay above this one.
  start.config = std::move(config);
  start.limits_file = local / "limits.json";
  std::unique_ptr<App> app = make_app(std::move(start));
  // The island window covers its monitor's work area; the first frame
  // places everything at once.
  place_island_on_monitor(*app);
  refresh_island(*app);
  return app;
}

}  // namespace velka
