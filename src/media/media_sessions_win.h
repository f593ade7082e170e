#pragma once
// The Windows media-session layer behind open_system_media_sessions, for its
// tests: the manager made from any object that implements the manager
// class's statics interface, as the activation factory does.

#include <expected>
#include <memory>
#include <string>

#include "base/checked.h"
#include "media/sessions.h"
#include "media/winrt_media_win.h"

namespace velka {

// RequestAsync on the statics, awaited; the manager it gives, wrapped.
Checked<std::unique_ptr<MediaSessionManager>, std::string> open_media_sessions_with(
    winrt::ISessionManagerStatics* statics);

}  // namespace velka
