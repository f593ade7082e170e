#pragma once
// The one App made from what the shell brings at start-up: the windows and
// their host, the drawing devices and the island's scene, the chat worker's
// channel, the mood threads and the state read from its files.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace velka {

struct AppStart {
  WindowHandle island_hwnd = nullptr;
  WindowHandle input_hwnd = nullptr;
  MonitorHandle monitor = nullptr;  // the one `dock_monitor` names, or none
  std::shared_ptr<IslandHost> host;
  std::shared_ptr<Gfx> gfx;
  std::optional<IslandScene> scene;
  Config config;
  Sender<ChatRequest> chat_requests;
  MoodThreads mood_threads;
  ClipboardHistory clipboard;
  Memory mood_memory;
  std::string chat_session_id;
  std::map<std::string, std::string> urgent_dismissed;  // alert id -> time text
  std::vector<std::string> warnings_off;
  std::optional<std::filesystem::path> limits_file;  // the saved plan limits
};

// The App with every part of `start` in its place, docked where the settings
// say, and showing the saved plan limits that have not reset yet (from
// `limits_file`). A host left empty keeps the quiet one.
std::unique_ptr<App> make_app(AppStart start);

}  // namespace velka
