/*
 * Checks how a day's note is parsed, created, cleaned up after and edited. The parser tests work
 * on plain strings; the file tests build a Today folder inside a TempDir, open the note for a
 * chosen day and compare the exact bytes on disk, so that a changed line end or space shows up.
 * The edit tests keep one TodayNote over several changes, which also shows whether the copy in
 * memory keeps step with the file.
 */
#include "today/today_note.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/support.h"

namespace velka {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Nine in the morning of the given date: whole days of 86400 seconds plus 9 * 3600 = 32400, so the
// time is well away from either midnight.
CivilTime day(int y, unsigned m, unsigned d) { return utc_time(days_from_civil(y, m, d) * 86400 + 9 * 3600); }

std::string folder_of(const TempDir& dir) { return path_to_utf8(dir.path() / "Today"); }
std::filesystem::path in(const TempDir& dir, const char* name) { return dir.path() / "Today" / name; }

// A task may be indented and opens with "-" or "*", a space, a box and one more space. In "\t- [ ]
// spaced words" the first of the three spaces belongs to the box and the other two stay in the
// text; spaces at the end of a line are dropped.
TEST(TodayTasks, TaskLines) {
  struct Case {
    const char* line;
    bool task;
    const char* text;
    bool done;
  } cases[] = {
      {"- [ ] Read chapter 3", true, "Read chapter 3", false},
      {"* [x] Pack gym bag", true, "Pack gym bag", true},
      {"  * [X] done thing  ", true, "done thing", true},
      {"\t- [ ]   spaced words", true, "  spaced words", false},  // leading spaces stay
      {"- [ ] ", true, "", false},
      {"- [ ]", false, "", false},      // no space after the box at the end of the line
      {"- [-] not a box", false, "", false},
      {"-[ ] no space after the dash", false, "", false},
      {"+ [ ] other bullet", false, "", false},
      {"[x] bare box", false, "", false},
      {"# Monday, December 14", false, "", false},
  };
  for (const auto& c : cases) {
    ParsedNote p = today_parse_note(c.line);
    // Has to stop the test on a mismatch, because tasks[0] is read below.
    ASSERT_EQ(p.tasks.size(), c.task ? 1u : 0u) << c.line;
    if (!c.task) continue;
    EXPECT_EQ(p.tasks[0].text, c.text) << c.line;
    EXPECT_EQ(p.tasks[0].done, c.done) << c.line;
  }
}

TEST(TodayTasks, LineEnds) {
  // lines and ends run side by side: ends[i] is what closed lines[i], and an empty string marks a
  // last line without an ending.
  ParsedNote p = today_parse_note("a\r\nb\n\n- [ ] c\r\nd");
  EXPECT_EQ(p.lines, (std::vector<std::string>{"a", "b", "", "- [ ] c", "d"}));
  ASSERT_EQ(p.tasks.size(), 1u);
  // Counted from 0 over all lines, blank ones included: "a", "b", "", then the task.
  EXPECT_EQ(p.tasks[0].line, 3u);
  EXPECT_EQ(p.ends, (std::vector<std::string>{"\r\n", "\n", "\n", "\r\n", ""}));
  EXPECT_EQ(today_parse_note("x\n").lines.size(), 1u);  // a final line end makes no empty line
  // A lone carriage return ends a line too.
  ParsedNote cr = today_parse_note("- [ ] a\r- [x] b\r\r\n");
  // After "b" the first \r stands alone and ends that line; the second pairs with \n and ends an
  // empty line. So three endings give three lines.
  EXPECT_EQ(cr.lines, (std::vector<std::string>{"- [ ] a", "- [x] b", ""}));
  EXPECT_EQ(cr.ends, (std::vector<std::string>{"\r", "\r", "\r\n"}));
  EXPECT_EQ(cr.tasks.size(), 2u);
  EXPECT_EQ(today_open_tasks("- [ ] a\n- [x] b\n* [ ] c\n"), (std::vector<std::string>{"a", "c"}));
}

TEST(TodayNoteFile, FirstNoteHasNoTasks) {
  TempDir dir;
  // Today does not exist yet, so opening has to make the folder as well as the note.
  auto note = open_today_note_in(folder_of(dir), day(2026, 12, 14));
  ASSERT_TRUE(note);
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "# Monday, December 14\n\n\n## Notes\n\n");
  EXPECT_TRUE(note->tasks.empty());
}

TEST(TodayNoteFile, CarriesTheLatestEarlierNotesOpenTasks) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Today");
  write_file(in(dir, "2026-12-10.md"), "- [ ] Old task\n");
  write_file(in(dir, "2026-12-12.md"), "# Saturday\n- [ ] Read chapter 3\n- [x] Done one\n* [ ] Pack gym bag\n");
  write_file(in(dir, "2026-12-15.md"), "- [ ] From the future\n");  // never the previous note
  write_file(in(dir, "notes.md"), "- [ ] Not dated\n");
  auto note = open_today_note_in(folder_of(dir), day(2026, 12, 14));
  ASSERT_TRUE(note);
  // Tasks come from one note only, that of the 12th: the 10th is older and notes.md has no date.
  // The ticked line is left behind, and "* [ ] Pack gym bag" is written with a "-" bullet.
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")),
            "# Monday, December 14\n\n- [ ] Read chapter 3\n- [ ] Pack gym bag\n\n## Notes\n\n");
  ASSERT_EQ(note->tasks.size(), 2u);
  EXPECT_TRUE(note->tasks[0].carried);
  EXPECT_TRUE(note->tasks[1].carried);
}

TEST(TodayNoteFile, EarlierNotesByDateThenPathAndRunsOfRepeats) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Today");
  write_file(in(dir, "2026-12-12.md"), "- [ ] from md\n");
  write_file(in(dir, "2026-12-12.txt"), "- [ ] A\n- [ ] A\n- [ ] B\n- [ ] A\n");  // same date, path sorts last
  open_today_note_in(folder_of(dir), day(2026, 12, 14));
  // Only neighbouring repeats fold together: A, A, B, A becomes A, B, A. The last A stays because
  // B stands between.
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")),
            "# Monday, December 14\n\n- [ ] A\n- [ ] B\n- [ ] A\n\n## Notes\n\n");
}

TEST(TodayNoteFile, ExistingNoteIsReadNotWritten) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Today");
  write_file(in(dir, "2026-12-12.md"), "- [ ] Shared\n");
  // The \r\n endings and the missing Notes heading would both show if opening rewrote the note.
  write_file(in(dir, "2026-12-14.md"), "# Mine\r\n- [ ] Shared\r\n- [ ] New today\r\n");
  auto note = open_today_note_in(folder_of(dir), day(2026, 12, 14));
  ASSERT_TRUE(note);
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "# Mine\r\n- [ ] Shared\r\n- [ ] New today\r\n");
  ASSERT_EQ(note->tasks.size(), 2u);
  // Nothing was copied here, yet the flag is set: "Shared" is also an open task in the note of the
  // 12th, and "New today" is not.
  EXPECT_TRUE(note->tasks[0].carried);
  EXPECT_FALSE(note->tasks[1].carried);

}

TEST(TodayNoteFile, NoteThatIsNotUtf8IsNeverReplaced) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Today");
  // In UTF-8 the byte 0xE9 must be followed by two continuation bytes, and here a line feed
  // follows. Opening must fail rather than treat the note as absent and write a new one over it.
  write_file(in(dir, "2026-12-14.md"), "caf\xe9\n");
  EXPECT_FALSE(open_today_note_in(folder_of(dir), day(2026, 12, 14)));
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "caf\xe9\n");
}

// The result is dereferenced unchecked, so the text given must be valid UTF-8.
TodayNote note_with(const TempDir& dir, const std::string& text) {
  std::filesystem::create_directories(dir.path() / "Today");
  write_file(in(dir, "2026-12-14.md"), text);
  return *open_today_note_in(folder_of(dir), day(2026, 12, 14));
}

// The start-up clean-up of the Today folder takes only what note writes cut
// short left, whatever process id they carry; the user's own files stay,
// those with temporary-like names too.
TEST(TodayNoteFile, StartUpRemovesOnlyCutNoteWrites) {
  TempDir dir;
  const std::string own = std::to_string(current_process_id());
  // Both numbers may be anything: this process's id, another one, or 4294967295, the largest that
  // fits in 32 bits.
  const std::vector<std::string> cut = {"2026-12-14.md.tmp-" + own + "-0", "2026-12-14.md.tmp-32-17",
                                        "2025-01-02.md.tmp-4294967295-1"};
  // Each name breaks the pattern somewhere: no .tmp- part, no dated .md name before it, month 13,
  // a .txt ending, one number where two are needed, or a letter for the process id.
  const std::vector<std::string> kept = {"2026-12-14.md",          "plan.txt.tmp-32-1",       "notes.md.tmp-32-1",
                                         "2026-13-01.md.tmp-32-1", "2026-12-14.txt.tmp-1-1", "2026-12-14.md.tmp-1",
                                         "2026-12-14.md.tmp-a-1",  "2026-12-14.md.bak"};
  std::filesystem::create_directories(dir.path() / "Today");
  for (const auto& name : cut) write_file(in(dir, name.c_str()), "- [ ] half");
  for (const auto& name : kept) write_file(in(dir, name.c_str()), "mine");
  EXPECT_EQ(remove_cut_note_writes(folder_of(dir)), cut.size());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "Today"))
    left.push_back(path_to_utf8(e.path().filename()));
  // A directory iterator promises no order, so both lists are sorted before they are compared.
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // A missing folder means nothing to remove, not an error.
  EXPECT_EQ(remove_cut_note_writes(path_to_utf8(dir.path() / "missing")), 0u);
}

// With a task present the new one goes right after it. With none, it becomes the third line under
// the heading, which leaves a blank line on both sides in the first case, or the second line when
// the note has only one.
TEST(TodayNoteEdit, AddingPlacesTheTask) {
  struct Case {
    const char* before;
    const char* typed;
    const char* after;
  } cases[] = {
      {"# Day\n\n\n## Notes\n\n", "  Buy milk  ", "# Day\n\n- [ ] Buy milk\n\n## Notes\n\n"},
      {"# Day\n\n- [ ] a\n\n## Notes\n", "b", "# Day\n\n- [ ] a\n- [ ] b\n\n## Notes\n"},
      {"free text\nmore\n", "first", "- [ ] first\nfree text\nmore\n"},  // no heading: the top
      {"# Day\n", "x", "# Day\n- [ ] x\n"},                             // at most the number of lines
      {"# Day\n\n", "two\nlines\r\n", "# Day\n\n- [ ] two lines\n"},     // one line, whatever was typed
  };
  for (const auto& c : cases) {
    TempDir dir;
    TodayNote note = note_with(dir, c.before);
    EXPECT_EQ(today_add_task(note, c.typed), NoteChange::Saved) << c.before;
    EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), c.after) << c.before;
  }
  TempDir dir;
  TodayNote note = note_with(dir, "# Day\n");
  // Nothing is left after trimming, so no empty task is added and the file keeps its bytes.
  EXPECT_EQ(today_add_task(note, " \t "), NoteChange::Unchanged);
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "# Day\n");
}

TEST(TodayNoteEdit, TickingFlipsTheBox) {
  TempDir dir;
  TodayNote note = note_with(dir, "# Day\n  * [X] done thing  \n");
  // The number counts tasks, not lines: 0 is the note's second line.
  EXPECT_EQ(today_toggle_task(note, 0), NoteChange::Saved);
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "# Day\n  * [ ] done thing  \n");
  EXPECT_EQ(today_toggle_task(note, 0), NoteChange::Saved);
  // The tick comes back as a small x although the note began with a capital one.
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "# Day\n  * [x] done thing  \n");
  // The note has one task, so 5 is past the end and must be refused without touching the note.
  EXPECT_EQ(today_toggle_task(note, 5), NoteChange::Unchanged);
}

// A tick changes the three bytes of its box and nothing else: each line
// keeps its own ending, the last line keeps having one or none, and the box
// is the one the line opens with, whatever box-like text its words hold.
TEST(TodayNoteEdit, TickingChangesOnlyTheBox) {
  struct Case {
    const char* before;
    size_t task;
    const char* after;
  } cases[] = {
      {"# Day\r\n\r\n- [ ] a\r\n- [ ] b\r\n", 1, "# Day\r\n\r\n- [ ] a\r\n- [x] b\r\n"},
      {"# Day\n- [ ] a\n- [ ] b", 1, "# Day\n- [ ] a\n- [x] b"},  // no final ending, none added
      {"# Day\r- [ ] a\r- [ ] b\r", 0, "# Day\r- [x] a\r- [ ] b\r"},
      {"# Day\r\n- [ ] a\n- [ ] b\r", 1, "# Day\r\n- [ ] a\n- [x] b\r"},  // mixed, and a lone last CR
      {"- [X] tick [x] in the form\r\n", 0, "- [ ] tick [x] in the form\r\n"},
      {"- [x] the [X] one\n", 0, "- [ ] the [X] one\n"},
      {"* [ ] write [ ] and [x]\n", 0, "* [x] write [ ] and [x]\n"},
      {"  - [X] [x]\r", 0, "  - [ ] [x]\r"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TodayNote note = note_with(dir, c.before);
    EXPECT_EQ(today_toggle_task(note, c.task), NoteChange::Saved) << c.before;
    EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), c.after) << c.before;
    // The same object is used again, so this also fails if the first tick left the copy in memory
    // out of step with the file.
    EXPECT_EQ(today_toggle_task(note, c.task), NoteChange::Saved) << c.before;
    const std::string back = read_file(in(dir, "2026-12-14.md"));
    // Ticking back gives the note as it was, but for a capital X written
    // back as a small one.
    std::string expected = c.before;
    // Only the line's own box loses its capital. In "- [X] tick [x] in the form" both searches
    // give 2, so that X is made small. In "- [x] the [X] one" they give 10 and 2, so the X among
    // the words stays.
    if (size_t at = expected.find("[X]"); at != std::string::npos && at == std::string(c.after).find("[ ]"))
      expected[at + 1] = 'x';
    EXPECT_EQ(back, expected) << c.before;
  }
}

// The added line takes the note's first ending. When the last line had none, that line now gets
// \r\n and the new one stays bare, so the note still ends without one. An empty note has no ending
// to copy and gets \n.
TEST(TodayNoteEdit, AddingKeepsTheNotesLineEnds) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"# Day\r\n\r\n- [ ] a\r\n\r\n## Notes\r\n", "# Day\r\n\r\n- [ ] a\r\n- [ ] new\r\n\r\n## Notes\r\n"},
      {"# Day\r\n\r\n- [ ] a", "# Day\r\n\r\n- [ ] a\r\n- [ ] new"},  // still no final ending
      {"# Day\r\r", "# Day\r\r- [ ] new\r"},
      {"# Day\n\n- [ ] a\r", "# Day\n\n- [ ] a\r- [ ] new\n"},  // the note's first ending
      {"", "- [ ] new\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TodayNote note = note_with(dir, c.before);
    EXPECT_EQ(today_add_task(note, "new"), NoteChange::Saved) << c.before;
    EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), c.after) << c.before;
  }
}

TEST(TodayNoteEdit, CarriedFlagGoesWhenTicked) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Today");
  write_file(in(dir, "2026-12-12.md"), "- [ ] Carry me\n");
  TodayNote note = *open_today_note_in(folder_of(dir), day(2026, 12, 14));
  ASSERT_TRUE(note.tasks.at(0).carried);
  today_toggle_task(note, 0);
  EXPECT_FALSE(note.tasks[0].carried);
  today_toggle_task(note, 0);
  EXPECT_FALSE(note.tasks[0].carried);  // ticking it open again does not bring it back
  // Adding must not work the flag out afresh from the note of the 12th, where "Carry me" was
  // written as an open task.
  today_add_task(note, "another");
  EXPECT_FALSE(note.tasks[0].carried);
}

TEST(TodayNoteEdit, EditsMadeElsewhereAreKept) {
  TempDir dir;
  TodayNote note = note_with(dir, "# Day\n\n- [ ] a\n- [ ] b\n");
  // Another editor adds a line at the top and a note at the end.
  write_file(in(dir, "2026-12-14.md"), "# Day\nnew line\n\n- [ ] a\n- [ ] b\nwritten elsewhere\n");
  EXPECT_EQ(today_toggle_task(note, 1), NoteChange::Saved);
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "# Day\nnew line\n\n- [ ] a\n- [x] b\nwritten elsewhere\n");
  // The new task follows "b", the last task, and not the line that was added at the end.
  EXPECT_EQ(today_add_task(note, "c"), NoteChange::Saved);
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")),
            "# Day\nnew line\n\n- [ ] a\n- [x] b\n- [ ] c\nwritten elsewhere\n");

  // A task that was removed elsewhere is not ticked somewhere else.
  write_file(in(dir, "2026-12-14.md"), "# Day\n- [ ] c\n");
  EXPECT_EQ(today_toggle_task(note, 0), NoteChange::Unchanged);  // "a" is gone
  EXPECT_EQ(read_file(in(dir, "2026-12-14.md")), "# Day\n- [ ] c\n");
  // The refused tick still brings the note in memory up to what the file now holds.
  ASSERT_EQ(note.tasks.size(), 1u);
  EXPECT_EQ(note.tasks[0].text, "c");
}

TEST(TodayNoteEdit, FailedWriteTakesTheChangeBack) {
  TempDir dir;
  TodayNote note = note_with(dir, "# Day\n- [ ] a\n");
  // The note's folder is replaced by a file: the file cannot be written.
  std::filesystem::remove_all(dir.path() / "Today");
  // With a plain file named Today, no path beneath it can be opened, so the write fails on every
  // platform without any change of rights.
  write_file(dir.path() / "Today", "not a folder");
  EXPECT_EQ(today_toggle_task(note, 0), NoteChange::Failed);
  // The change has to be undone in memory too, or the note would show a tick that the file never
  // got.
  EXPECT_FALSE(note.tasks[0].done);
  EXPECT_EQ(note.lines[1], "- [ ] a");
  EXPECT_EQ(today_add_task(note, "b"), NoteChange::Failed);
  // The heading and "a": the line for "b" must not stay behind.
  EXPECT_EQ(note.lines.size(), 2u);
}

TEST(TodayNoteFile, NoteDates) {
  EXPECT_EQ(parse_note_date("2026-12-14"), (NoteDate{2026, 12, 14}));
  // Month and day may have one digit, but the year needs all four, as "26-12-14" below shows.
  EXPECT_EQ(parse_note_date("2026-1-4"), (NoteDate{2026, 1, 4}));
  // The day is checked against its own month, since 30 would pass a plain limit of 31.
  EXPECT_FALSE(parse_note_date("2026-02-30"));
  // The whole name must be a date; a date with text after it does not count.
  EXPECT_FALSE(parse_note_date("2026-12-14 copy"));
  EXPECT_FALSE(parse_note_date("26-12-14"));
  EXPECT_FALSE(parse_note_date("notes"));
}

}  // namespace
}  // namespace velka
