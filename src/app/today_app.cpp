#include "app/stand_in_calls.h"
#include "views/today_note.h"
#include "views/today_paths.h"

namespace velka {

void open_today_note(App& app) {
  // A note that is there but cannot be read keeps the last one shown: the
  // file is never replaced by a fresh note.
  if (auto note = open_today_note_in(today_folder_path(app.config.today_dir), app.host->local_now()))
    app.today = std::move(*note);
  start_plan_fetch(app);
}

}  // namespace velka
