/*
 * Reads and rewrites daily Markdown notes while leaving the text around the task boxes as it was.
 * A note is split into lines and their separate endings, the task list is derived from those
 * lines, and saving joins lines and endings again. Changes follow one path: reload the file, apply
 * the edit to what it holds now, save, and roll back if the write fails. Tasks refer to lines by
 * index, so the lines, endings and tasks of a note must be kept in step. Carried marks are not
 * stored in the file but matched by task text.
 */
#include "today/today_note.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The byte offset of the task box's marker in a task line.
std::optional<size_t> task_marker_at(std::string_view line) {
  // Indented boxes count too. In "  - [x] milk" the dash is at 2 and the returned offset is 5.
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  std::string_view rest = line.substr(i);
  // The length test comes first because the others index up to rest[5]. A bare "- [ ] " of exactly
  // six bytes passes as a task with no words.
  if (rest.size() < 6 || (rest[0] != '-' && rest[0] != '*') || rest[1] != ' ' || rest[2] != '[' ||
      rest[4] != ']' || rest[5] != ' ')
    return std::nullopt;
  char marker = rest[3];
  if (marker != ' ' && marker != 'x' && marker != 'X') return std::nullopt;
  return i + 3;
}

std::optional<TodayTask> task_from_line(std::string_view line, uint64_t index) {
  const auto marker = task_marker_at(line);
  if (!marker) return std::nullopt;
  // Skips the marker, the closing bracket and one space: with the marker at 3, the words start at
  // 6.
  std::string_view text = line.substr(*marker + 3);
  // Only trailing white space goes: leading spaces are part of the words.
  std::string_view trimmed = ucd::trim_white_space(text);
  size_t end = trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size();
  // The carried flag starts false, as one line cannot tell it; callers that know the earlier note
  // or the earlier flags set it afterwards.
  return TodayTask{std::string(text.substr(0, end)), index, line[*marker] != ' ', false};
}

// Adds to both lists together, so they stay the same length. "a\r\nb" gives the lines "a" and "b"
// with the endings "\r\n" and "". A final line break adds no empty line after it, and empty text
// gives no lines.
void split_lines(std::string_view text, std::vector<std::string>& lines, std::vector<std::string>& ends) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      ends.emplace_back();
      break;
    }
    // Looks one byte past a carriage return, within bounds, so that "\r\n" counts as one ending
    // instead of two.
    const size_t after = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    lines.emplace_back(text.substr(start, end - start));
    ends.emplace_back(text.substr(end, after - end));
    start = after;
  }
}

std::vector<TodayTask> scan_task_boxes(const std::vector<std::string>& lines) {
  std::vector<TodayTask> tasks;
  for (size_t i = 0; i < lines.size(); ++i)
    if (auto t = task_from_line(lines[i], i)) tasks.push_back(std::move(*t));
  return tasks;
}

std::string joined(const TodayNote& note) {
  std::string out;
  for (size_t i = 0; i < note.lines.size(); ++i) out += note.lines[i], out += i < note.ends.size() ? note.ends[i] : "\n";
  return out;
}

// Returns -1 for a wrong length or a non-digit. The length limit is also what keeps the sum within
// int, so max must stay small.
int parse_digits(std::string_view s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Typed text keeps to one line: line breaks and other controls become spaces.
std::string one_line(std::string_view typed) {
  std::string out;
  size_t pos = 0;
  while (pos < typed.size()) {
    char32_t c = next_code_point(typed, pos);
    // A break left in the text would split the task over two lines of the file, and the second
    // would no longer be part of it.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) c = ' ';
    append_utf8(out, c);
  }
  return std::string(ucd::trim_white_space(out));
}

// The note's lines and tasks as the file holds them now; the carried flags
// follow the task texts. False when the file is there but unreadable.
bool reload(TodayNote& note) {
  auto text = read_whole_file(path_from_utf8(note.path));
  // True for a missing file, with the note untouched, so the following save creates it again.
  // Another read error returns false, also before anything has changed.
  if (!text) return text.error().not_found;  // gone: the note in memory is written anew
  if (!is_valid_utf8(*text)) return false;
  // Collected before the tasks are replaced, since the fresh parse knows nothing of carried marks.
  std::set<std::string> carried;
  for (const auto& t : note.tasks)
    if (t.carried) carried.insert(t.text);
  ParsedNote parsed = today_parse_note(*text);
  note.lines = std::move(parsed.lines);
  note.tasks = std::move(parsed.tasks);
  note.ends = std::move(parsed.ends);
  for (auto& t : note.tasks) t.carried = !t.done && carried.count(t.text);
  return true;
}

// Expects a copy taken after the reload and before the edit, so a failed write undoes the edit but
// keeps what the reload brought in.
NoteChange save_or_restore(TodayNote& note, TodayNote before) {
  if (today_save_note(note)) return NoteChange::Saved;
  note = std::move(before);
  return NoteChange::Failed;
}

}  // namespace

ParsedNote today_parse_note(std::string_view text) {
  ParsedNote p;
  split_lines(text, p.lines, p.ends);
  p.tasks = scan_task_boxes(p.lines);
  return p;
}

std::vector<std::string> today_open_tasks(std::string_view text) {
  std::vector<std::string> open;
  for (auto& t : today_parse_note(text).tasks)
    if (!t.done) open.push_back(std::move(t.text));
  return open;
}

std::optional<NoteDate> parse_note_date(std::string_view stem) {
  size_t a = stem.find('-');
  // With no first dash, b takes a's npos, so a single test below covers both missing dashes.
  size_t b = a == std::string_view::npos ? a : stem.find('-', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  int y = parse_digits(stem.substr(0, a), 4, 4);
  int m = parse_digits(stem.substr(a + 1, b - a - 1), 1, 2);
  int d = parse_digits(stem.substr(b + 1), 1, 2);
  // The month is checked before days_in_month is asked about it. "2026-1-5" is accepted, while
  // "2026-02-30" and "2026-13-01" are not.
  if (y < 0 || m < 1 || m > 12 || d < 1 || static_cast<unsigned>(d) > days_in_month(y, static_cast<unsigned>(m)))
    return std::nullopt;
  return NoteDate{y, m, d};
}

std::vector<std::pair<NoteDate, std::string>> list_today_note_files(const std::string& folder, NoteDate today) {
  std::vector<std::pair<NoteDate, std::string>> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(path_from_utf8(folder), ec), end;
  // A folder that cannot be opened gives an empty list, and an error midway ends the loop with
  // what was found so far. Errors are carried in ec, not thrown by the iterator's steps.
  for (; !ec && it != end; it.increment(ec)) {
    auto stem = path_to_exact_utf8(it->path().stem());
    auto path = path_to_exact_utf8(it->path());
    if (!stem || !path) continue;
    if (auto date = parse_note_date(*stem); date && *date < today) found.emplace_back(*date, *path);
  }
  return found;
}

size_t remove_cut_note_writes(const std::string& folder) {
  return remove_stale_temp_files(path_from_utf8(folder), [](std::string_view target) {
    // The ".md" test must come first: it guarantees three bytes to cut, without which the
    // subtraction could wrap around.
    return target.ends_with(".md") && parse_note_date(target.substr(0, target.size() - 3)).has_value();
  });
}

std::string today_new_note_text(const CivilTime& today, const std::vector<std::string>& carried) {
  // The blank line after the heading matters to today_add_task, which puts a first task two lines
  // below the heading.
  std::string text = "# " + format_time("%A, %B %-d", today) + "\n\n";
  for (const auto& t : carried) text += "- [ ] " + t + "\n";
  return text + "\n## Notes\n\n";
}

std::optional<TodayNote> open_today_note_in(const std::string& folder, const CivilTime& today) {
  std::error_code ec;
  std::filesystem::create_directories(path_from_utf8(folder), ec);
  const NoteDate date{today.year, today.month, today.day};
  std::string path = path_to_utf8(path_from_utf8(folder) / path_from_utf8(format_time("%Y-%m-%d.md", today)));

  auto earlier = list_today_note_files(folder, date);
  // Pairs sort by date first and by path second, so the last element is a latest earlier note.
  std::sort(earlier.begin(), earlier.end());
  std::string previous;
  if (!earlier.empty())
    if (auto text = read_whole_file(path_from_utf8(earlier.back().second))) previous = std::move(*text);
  std::vector<std::string> previous_open = today_open_tasks(previous);
  // Needed even when today's file already exists, because the file does not record which tasks
  // were carried over.
  const std::set<std::string> carried(previous_open.begin(), previous_open.end());

  std::string text;
  if (auto existing = read_whole_file(path_from_utf8(path))) {
    if (!is_valid_utf8(*existing)) return std::nullopt;
    text = std::move(*existing);
  } else if (!existing.error().not_found) {
    return std::nullopt;  // there but unreadable: never replaced by a new note
  } else {
    // Drops repeats that stand next to each other; the order of the tasks is kept.
    previous_open.erase(std::unique(previous_open.begin(), previous_open.end()), previous_open.end());
    text = today_new_note_text(today, previous_open);
    (void)write_file_atomic(path_from_utf8(path), text);
  }

  ParsedNote parsed = today_parse_note(text);
  // A carried task that is ticked here loses the mark, even if it was open in the earlier note.
  for (auto& t : parsed.tasks) t.carried = !t.done && carried.count(t.text);
  return TodayNote{path, std::move(parsed.lines), std::move(parsed.tasks), std::move(parsed.ends)};
}

NoteChange today_add_task(TodayNote& note, std::string_view typed) {
  std::string t = one_line(typed);
  if (t.empty()) return NoteChange::Unchanged;
  if (!reload(note)) return NoteChange::Failed;
  // Taken after the reload, so a rollback returns to the file's present content and not to older
  // lines.
  TodayNote before = note;

  size_t at = 0;
  if (!note.tasks.empty()) {
    // A new task goes right below the last one, wherever that stands. Without tasks it goes two
    // lines below the first "# " heading, or at the end if the note is shorter, or at the top if
    // there is no heading.
    at = note.tasks.back().line + 1;
  } else {
    auto heading = std::find_if(note.lines.begin(), note.lines.end(), [](const std::string& l) {
      return l.starts_with("# ");
    });
    if (heading != note.lines.end())
      at = std::min(static_cast<size_t>(heading - note.lines.begin()) + 2, note.lines.size());
  }
  note.lines.insert(note.lines.begin() + static_cast<ptrdiff_t>(at), "- [ ] " + t);
  // The new line ends as the note's lines do; one added after a last line
  // without an ending takes that place instead, so the note still ends as
  // it did.
  note.ends.resize(note.lines.size() - 1, "\n");
  auto styled = std::find_if(note.ends.begin(), note.ends.end(), [](const std::string& e) { return !e.empty(); });
  std::string end = styled == note.ends.end() ? "\n" : *styled;
  // For a note of just "- [ ] a" with no ending, the old line receives "\n" and the new one the
  // empty ending, giving "- [ ] a\n- [ ] b".
  if (at == note.ends.size() && at > 0 && note.ends[at - 1].empty()) std::swap(end, note.ends[at - 1]);
  note.ends.insert(note.ends.begin() + static_cast<ptrdiff_t>(at), std::move(end));

  std::set<std::string> carried;
  for (const auto& old : note.tasks)
    if (old.carried) carried.insert(old.text);
  // The rescan picks up the new task with its line index but clears the carried marks, which is
  // why their texts were gathered first.
  note.tasks = scan_task_boxes(note.lines);
  for (auto& task : note.tasks) task.carried = carried.count(task.text) > 0;
  return save_or_restore(note, std::move(before));
}

NoteChange today_toggle_task(TodayNote& note, size_t index) {
  if (index >= note.tasks.size()) return NoteChange::Unchanged;
  // A copy, because the reload replaces the task list, and the index has meaning only for the list
  // the caller saw.
  const TodayTask wanted = note.tasks[index];
  if (!reload(note)) return NoteChange::Failed;
  // The same task in the file as it is now: same words and state, the same
  // line when it is still there.
  auto same = [&](const TodayTask& t) { return t.text == wanted.text && t.done == wanted.done; };
  auto found = std::find_if(note.tasks.begin(), note.tasks.end(),
                            [&](const TodayTask& t) { return same(t) && t.line == wanted.line; });
  // If lines were added above the task elsewhere, its index has moved, so the first task with the
  // same words and state is taken. A task already ticked elsewhere no longer matches and the call
  // changes nothing.
  if (found == note.tasks.end()) found = std::find_if(note.tasks.begin(), note.tasks.end(), same);
  if (found == note.tasks.end()) return NoteChange::Unchanged;
  TodayNote before = note;

  // The box where the parser finds it: the words may hold box-like text.
  TodayTask& task = *found;
  std::string& line = note.lines[task.line];
  const auto marker = task_marker_at(line);
  if (!marker) return NoteChange::Unchanged;
  task.done = !task.done;
  // Replaces a single byte, so the line keeps its length, indent and bullet. An "X" unticked and
  // ticked again comes back as "x".
  line[*marker] = task.done ? 'x' : ' ';
  if (task.done) task.carried = false;
  return save_or_restore(note, std::move(before));
}

Checked<void, FileError> today_save_note(const TodayNote& note) {
  return write_file_atomic(path_from_utf8(note.path), joined(note));
}

}  // namespace velka
