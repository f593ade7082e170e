#pragma once

#include <windows.h>

#include <expected>
#include <memory>
#include <string>

#include "app/app.h"
#include "base/checked.h"

namespace velka {

// Makes the one App from the two windows and the loaded settings: the
// drawing devices, the island's scene, the saved state, the chat worker.
// Only the devices and the scene can fail; the error is the text start-up
// shows.
Checked<std::unique_ptr<App>, std::string> build_app(HWND island, HWND input, Config config);

}  // namespace velka
