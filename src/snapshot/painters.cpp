/*
 * Holds the table that ties a painter's name to its default size, a text listing its states and
 * its paint function, and looks painters up in it. The functions come from the sample, scene and
 * sheet headers and share one signature, so a caller can run any entry the same way. The states
 * text is for people to read: nothing here checks a requested state against it, so it has to be
 * kept in step with the painter by hand.
 */
#include "snapshot/painters.h"

#include "gfx/sheets.h"
#include "md/markdown_sample.h"
#include "snapshot/card_painters.h"
#include "snapshot/chat_today_samples.h"
#include "snapshot/claude_samples.h"
#include "snapshot/mood_samples.h"
#include "snapshot/anim_scenes.h"
#include "snapshot/scenes.h"
#include "snapshot/panel_samples.h"
#include "snapshot/school_samples.h"

namespace velka {

namespace {

// One line a painter: name, default width and height, its states, the paint
// function. The module that owns the painter goes into this folder's
// CMakeLists.txt list of modules when it is not there yet.
const SnapshotPainter kPainters[] = {
    {"icons", 1000, 240, "\"\" (dark), \"light\"", paint_icon_sheet},
    {"shapes", 980, 560, "\"\"", paint_shapes_sheet},
    {"markdown", 520, 900, "\"\"", paint_markdown_sample},
    {"covers", 880, 860, "any text (added to the titles: other seeds)", paint_cover_sheet},
    {"card", 440, 216, "STYLE[:STATE], STATE idle starting playing paused last failed cjk one many forty hundred empty energy",
     paint_card_snapshot},
    {"scene-pill", 640, 280, "\"\" (opening), \"slide\"; --time SECONDS", paint_scene_pill},
    {"scene-ring", 320, 320, "\"\", \"highlight\", \"none\"; --time SECONDS", paint_scene_ring},
    {"scene-dial", 560, 400, "the bubble count (\"6\"); --time SECONDS", paint_scene_dial},
    {"scene-drip", 760, 600, "\"\" (opening), \"close\"; --time SECONDS", paint_scene_drip},
    {"scene-beat", 640, 320, "\"\" (at rest), \"full\", \"music\"; --time SECONDS", paint_scene_beat},
    {"home", 400, 460, "\"\", \"busy\"", paint_home_sample},
    {"shelf", 560, 540, "\"claude\", \"today\", \"clipboard\", \"settings\"", paint_shelf_sample},
    {"clipboard", 560, 340, "\"\", \"empty\", \"nomatch\"", paint_clipboard_sample},
    {"centre-settings", 560, 900, "\"\", \"custom\", \"asking\", \"failed\", \"undo\", \"drag\", \"naming\"",
     paint_centre_settings_sample},
    {"rule-editor", 440, 346, "\"limit\", \"claude\", \"done\", \"off\", \"behind\", \"otherwise\"",
     paint_rule_editor_sample},
    {"tuning", 640, 618, "\"\" (defaults), \"changed\"", paint_tuning_sample},
    {"chat", 540, 760, "\"\", \"streaming\", \"error\", \"empty\", \"typing\"", paint_chat_sample},
    {"picker", 320, 300, "\"\", \"filter\", \"none\", \"loading\"", paint_picker_sample},
    {"notice", 380, 76, "\"chat\", \"chat-error\", \"report\", \"materials\"", paint_notice_sample},
    {"focus", 380, 156, "\"\", \"over\"", paint_focus_sample},
    {"media", 400, 216, "\"\", \"paused\", \"bare\"", paint_media_sample},
    {"today", 560, 620, "\"\", \"empty\", \"notice\", \"adding\"", paint_today_sample},
    {"claude", 420, 640, "\"\", \"session\", \"subagent\", \"card\", \"empty\"", paint_claude_sample},
    {"usage", 560, 500, "\"\", \"none\", \"day\"", paint_usage_sample},
    {"school", 560, 1000,
     "\"alert\", \"assignment\", \"ask\", \"urgent\", \"digest\", \"report\", \"report-plain\", \"materials\", "
     "\"review\", \"searching\"",
     paint_school_sample},
    {"mood", 560, 840,
     "\"\", \"typing\", \"thinking\", \"brief\", \"searching\", \"failed\", \"ready\", \"playing\", \"scrolled\", "
     "\"nothing-sent\"",
     paint_mood_sample},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and nothing is copied.
// Entries come in table order.
std::span<const SnapshotPainter> snapshot_painters() { return kPainters; }

// Compares whole names, case included: "claude" is found, "Claude" is not. The pointer refers to
// the static table, so the caller must not free it.
const SnapshotPainter* find_snapshot_painter(std::string_view name) {
  // The first match wins, so a second entry with the same name could not be reached by name. The
  // loop takes references because the address of the entry itself is returned.
  for (const SnapshotPainter& p : kPainters)
    if (p.name == name) return &p;
  // An unknown name gives null, which the caller has to test before using paint.
  return nullptr;
}

}  // namespace velka
