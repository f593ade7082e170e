#pragma once
// Today notes: one Markdown file per local day holding the day's tasks and
// free notes below them. Opening today's note creates it when missing,
// carrying over the tasks still open in the latest earlier note; adding and
// ticking tasks write the file back whole.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/checked.h"
#include "base/file_io.h"
#include "base/time.h"

namespace velka {

struct TodayTask {
  std::string text;
  uint64_t line = 0;  // index into the note's lines
  bool done = false;
  bool carried = false;  // open here and open in the latest earlier note
};

// A line ends at a line feed, a carriage return and line feed, or a lone
// carriage return; each line is written back with its own ending, and the
// last one with none when it had none, so that a tick changes only its box.
struct TodayNote {
  std::string path;
  std::vector<std::string> lines;  // without their line ends
  std::vector<TodayTask> tasks;    // in line order
  std::vector<std::string> ends;   // each line's ending; a line past the end of this ends in "\n"
};

struct ParsedNote {
  std::vector<std::string> lines;
  std::vector<TodayTask> tasks;
  std::vector<std::string> ends;
};

struct NoteDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const NoteDate&) const = default;
};

ParsedNote today_parse_note(std::string_view text);
// The texts of the open tasks, in line order.
std::vector<std::string> today_open_tasks(std::string_view text);

// "2026-12-14" (any extension) as a date; none for any other name.
std::optional<NoteDate> parse_note_date(std::string_view stem);
// The folder's notes dated strictly before `today`, as found (unsorted).
std::vector<std::pair<NoteDate, std::string>> list_today_note_files(const std::string& folder, NoteDate today);

// Deletes the temporaries that writes of notes ("2026-12-14.md") cut short
// left in the folder, and nothing else of it: the folder is the user's too.
// Called at start-up, before anything of the run writes a note.
size_t remove_cut_note_writes(const std::string& folder);

// A new note's text: the day's heading, the carried tasks, the Notes heading.
std::string today_new_note_text(const CivilTime& today, const std::vector<std::string>& carried);

// Opens (or creates) the note of the local day `today` in `folder`. None
// when today's file exists but cannot be read as UTF-8 text: such a file is
// never replaced.
std::optional<TodayNote> open_today_note_in(const std::string& folder, const CivilTime& today);

enum class NoteChange : uint8_t {
  Saved,
  Unchanged,  // blank text, an index out of range, or the task is gone from the file
  Failed,     // the file could not be read or written; the note is as it was
};

// The file is read again first, so that edits made in another program since
// the note was opened are kept; the change applies to what is there now.
NoteChange today_add_task(TodayNote& note, std::string_view typed);
NoteChange today_toggle_task(TodayNote& note, size_t index);

Checked<void, FileError> today_save_note(const TodayNote& note);

}  // namespace velka
