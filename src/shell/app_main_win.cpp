#include <windows.h>
#include <roapi.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <string>
#include <vector>

#include "shell/app_main.h"
#include "shell/build_app_win.h"
#include "shell/command_line.h"
#include "shell/hotkeys_win.h"
#include "shell/install.h"
#include "shell/island_window_win.h"
#include "shell/message_loop.h"
#include "shell/tray_win.h"
#include "shell/ui_events_win.h"
#include "shell/win_common_win.h"
#include "base/utf.h"
#include "claude/bridge/bridge_listener.h"
#include "claude/state/session_files.h"
#include "claude/usage/usage_scan.h"
#include "appfiles/log.h"
#include "appfiles/paths.h"
#include "digest/client.h"
#include "media/media_thread.h"
#include "sound/beat_capture.h"
#include "today/today_note.h"
#include "today/today_paths.h"

namespace velka {

namespace {

std::vector<std::string> program_arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(wide_to_utf8(argv[i]));
  LocalFree(argv);
  return args;
}

void start_failed(const std::string& reason) {
  show_message("Halvoran couldn't start: " + reason, MB_ICONERROR);
}

void CALLBACK on_foreground_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  PostMessageW(island_window_handle(), WM_APP + 3, 0, 0);
}

bool register_class(const wchar_t* name, WNDPROC proc, HINSTANCE module, HICON icon, HCURSOR cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = module;
  wc.hIcon = icon;
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

void app_main() {
  CommandLine line = parse_command_line(program_arguments());
  if (line.action == CommandLine::Action::Install) return install_self(line.quiet);
  if (line.action == CommandLine::Action::Uninstall) return uninstall_self(line.quiet);

  // One copy per session; the handle stays open until the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\Velka.Island");
  if (!mutex) return start_failed(last_error_text());
  if (GetLastError() == ERROR_ALREADY_EXISTS) return;
  // Writes that a crash cut short left their temporary files behind. Nothing
  // of this run has written yet, and no other copy runs.
  remove_cut_writes_of_app_folders();
  create_log_file();

  RegisterApplicationRestart(nullptr, 0);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  HRESULT ro = RoInitialize(RO_INIT_SINGLETHREADED);
  if (FAILED(ro)) return start_failed(system_error_text(ro));
  PROCESS_POWER_THROTTLING_STATE throttling{};
  throttling.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  throttling.ControlMask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED | 0x4 /* IGNORE_TIMER_RESOLUTION */;
  throttling.StateMask = throttling.ControlMask;
  SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &throttling, sizeof throttling);

  HINSTANCE module = GetModuleHandleW(nullptr);
  if (!module) return start_failed(last_error_text());
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  if (!arrow) return start_failed(last_error_text());
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(1));
  register_class(L"Velka.Island", island_window_proc, module, icon, arrow);
  register_class(L"Velka.Watch", watch_window_proc, module, icon, arrow);

  // The island's frames are presented with UpdateLayeredWindow, which needs
  // the window's own bitmap (no WS_EX_NOREDIRECTIONBITMAP) and no
  // SetLayeredWindowAttributes.
  HWND island = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                                L"Velka.Island", L"Halvoran", WS_POPUP, 0, 0, 640, 520, nullptr, nullptr, module,
                                nullptr);
  if (!island) return start_failed(last_error_text());
  set_island_window_handle(island);
  // The input window is reached by the pointer but never seen: layered at
  // the least opacity that still takes the pointer (a window without a
  // bitmap of its own is drawn black by Wine's compositing).
  HWND input = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"Velka.Island",
                               L"Halvoran input", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module, nullptr);
  if (!input) return start_failed(last_error_text());
  SetLayeredWindowAttributes(input, 0, 1, LWA_ALPHA);
  set_taskbar_created_message(RegisterWindowMessageW(L"TaskbarCreated"));

  open_ui_event_channel_for(island);

  std::string config_problem;
  Config config = load_config(&config_problem);
  // The Today folder's cut-short note writes go too, before a tick can write.
  remove_cut_note_writes(today_folder_path(config.today_dir));
  // Read once: changing them later takes a restart.
  const bool art_lookup = config.art_lookup, lyrics = config.lyrics;
  // The bridge listener; the program runs on without it when its thread
  // cannot be made. A port it cannot take is logged and shown in the Claude
  // views, and tried again until it comes free.
  spawn_bridge_listener_thread(
      config.bridge_port, [](BridgeEvent e) { post_ui_event(UiEvent::Bridge{std::move(e)}); },
      [](std::string_view line) { append_log_line(line); },
      [](std::optional<BridgeTrouble> trouble) { post_ui_event(UiEvent::BridgeStatus{trouble}); });
  // Hotkeys still taken by another program are retried on timer 990. The
  // Win+Space hook follows the setting as it was at start.
  register_hotkeys(island, config);
  if (config.chat_win_space) start_keyboard_hook_thread(island);
  digest::DigestClientSinks digest_sinks;
  digest_sinks.digest.feed = [](std::vector<Digest> e, bool fresh) {
    post_ui_event(UiEvent::DigestFeed{std::move(e), fresh});
  };
  digest_sinks.digest.report = [](Report r, bool show) { post_ui_event(UiEvent::Report{std::move(r), show}); };
  digest_sinks.digest.unread = [](std::optional<digest::DigestUnread> u) {
    post_ui_event(UiEvent::DigestRead{std::move(u)});
  };
  digest_sinks.asks = [](Feed f) { post_ui_event(UiEvent::Asks{std::move(f)}); };
  digest_sinks.urgent = [](UrgentFeed f) { post_ui_event(UiEvent::Urgent{std::move(f)}); };
  digest::start_digest_client(config.digest_url, std::move(digest_sinks));

  auto app = build_app(island, input, std::move(config));
  if (!app) return start_failed(app.error());
  (*app)->config_problem = std::move(config_problem);
  install_app_state(std::move(*app));

  ShowWindow(island, SW_SHOWNA);
  ShowWindow(input, SW_SHOWNA);
  SetTimer(island, kDeviceWarmUpTimer, kDeviceWarmUpMs, nullptr);
  add_tray_icon(island);
  AddClipboardFormatListener(island);
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  bar.hWnd = island;
  bar.uCallbackMessage = kAppBarMessage;
  SHAppBarMessage(ABM_NEW, &bar);
  WTSRegisterSessionNotification(island, NOTIFY_FOR_THIS_SESSION);
  SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_foreground_event, 0, 0,
                  WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  spawn_sessions_watch_thread(claude_config_dir(), [](std::vector<SessionInfo> list) {
    post_ui_event(UiEvent::Sessions{std::move(list)});
  });
  usage::spawn_usage_scan_thread(
      [](usage::UsageSummary summary) { post_ui_event(UiEvent::Usage{std::move(summary)}); });
  start_media_thread(art_lookup, lyrics,
                     {[](MediaInfo info) { post_ui_event(UiEvent::Media{std::move(info)}); },
                      [](std::optional<CoverImage> image) { post_ui_event(UiEvent::Artwork{std::move(image)}); },
                      [](LyricsResult result) { post_ui_event(UiEvent::Lyrics{std::move(result)}); }});
  start_audio_thread([](BandLevels levels) { post_ui_event(UiEvent::Beat{levels}); });

  MSG msg;
  run_message_loop([&] { return static_cast<int32_t>(GetMessageW(&msg, nullptr, 0, 0)); },
                   [&] {
                     TranslateMessage(&msg);
                     DispatchMessageW(&msg);
                   },
                   [] { log_step_failure("message loop", StepError{last_error_hresult(), last_error_text()}); });
  digest::request_digest_quit();  // their waits end now
  // Dropping the App releases the devices and closes the chat channel.
  take_app_state().reset();
}

}  // namespace velka
