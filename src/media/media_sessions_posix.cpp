/*
 * Opening the system's media sessions here fails with a fixed message.
 */
#include "media/sessions.h"

namespace velka {

Checked<std::unique_ptr<MediaSessionManager>, std::string> open_system_media_sessions() {
  return std::unexpected(std::string("no system media sessions in this build"));
}

}  // namespace velka
