/*
 * Follows usage data from log files on disk to the summaries sent out. The first tests walk a
 * projects folder for logs, the next read a log's new tail into an Index, whose per-file offset
 * says where the following read starts. The last group drives UsageScan, which joins both:
 * first_pass comes first, then after_changes for each round of notifications. Recorder stands in
 * for the clock, the date, the index file and the receiver, so the tests set the time by hand and
 * count writes and summaries.
 */
#include "claude/usage/usage_scan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "claude/usage/usage_lines.h"
#include "support/support.h"
#include "usage_test_lines.h"

namespace velka::usage {
namespace {

namespace fs = std::filesystem;
using namespace test_lines;

constexpr const char* kModel = "claude-sonnet-4-5-20250929";

// Builds one whole log line, line feed included, whose message and request ids both come from n,
// so different numbers count as different messages. Noon UTC is still 7 March in zones from UTC-12
// to just short of UTC+12, which keeps the line on Recorder's default today.
std::string line_n(int n, uint64_t input = 10) {
  return assistant("msg_" + std::to_string(n), "req_" + std::to_string(n), "2025-03-07T12:00:00.000Z", kModel,
                   usage_json(input, 1));
}

// Binary mode keeps the file's size equal to the string's on Windows too, where text mode would
// write each line feed as two bytes and upset the offset checks. Empty bytes still create the
// file.
void append(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

uint64_t messages(const Index& index) {
  uint64_t n = 0;
  for (const auto& [key, day] : index.days) n += day.messages;
  return n;
}

// A set makes the check independent of the order in which the file system lists entries, and
// generic_string gives forward slashes on every platform.
std::set<std::string> names_below(const fs::path& root, const std::vector<fs::path>& paths) {
  std::set<std::string> out;
  for (const auto& p : paths) out.insert(p.lexically_relative(root).generic_string());
  return out;
}

TEST(UsageWalk, ListsLogsAtAnyDepthByTheirExactExtension) {
  test::TempDir dir;
  const fs::path& root = dir.path();
  // For std::filesystem a name such as .jsonl is all stem and has no extension, while ..jsonl has
  // the stem "." and the extension .jsonl, so the second is a log and the first is not. The folder
  // x.jsonl must be entered, not listed as a log itself.
  for (const char* name : {"p1/a.jsonl", "p1/b.JSONL", "p1/.jsonl", "p1/c.jsonl.bak", "p1/sub/deep/d.jsonl",
                           "p1/..jsonl", "p2/e.jsonl", "p2/notes.txt", "p2/x.jsonl/f.jsonl", "top.jsonl"})
    append(root / name, "");
  std::vector<fs::path> logs;
  collect_usage_logs(root, logs);
  EXPECT_EQ(names_below(root, logs), (std::set<std::string>{"p1/a.jsonl", "p1/sub/deep/d.jsonl", "p1/..jsonl",
                                                            "p2/e.jsonl", "p2/x.jsonl/f.jsonl", "top.jsonl"}));
}

TEST(UsageWalk, MissingFolderAddsNothing) {
  test::TempDir dir;
  std::vector<fs::path> logs;
  collect_usage_logs(dir.path() / "missing", logs);
  EXPECT_TRUE(logs.empty());
}

TEST(UsageWalk, DepthIsBounded) {
  test::TempDir dir;
  fs::path shallow = dir.path(), deep = dir.path();
  // The first chain puts its log exactly kMaxUsageFolderDepth folders below the root, the second
  // one folder deeper. Different folder names keep the chains apart from the first level on.
  for (int i = 0; i < kMaxUsageFolderDepth; ++i) shallow /= "d";
  for (int i = 0; i <= kMaxUsageFolderDepth; ++i) deep /= "e";
  append(shallow / "ok.jsonl", "");
  append(deep / "too-deep.jsonl", "");
  std::vector<fs::path> logs;
  collect_usage_logs(dir.path(), logs);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].filename(), "ok.jsonl");
}

TEST(UsageTail, PartialLastLineWaitsForItsLineFeed) {
  test::TempDir dir;
  fs::path log = dir.path() / "a.jsonl";
  std::string first = line_n(1), second = line_n(2);
  // The cut after 40 bytes leaves the second line without its line feed, as when a read catches
  // the writer halfway.
  append(log, first + second.substr(0, 40));
  Index index;
  EXPECT_TRUE(read_usage_log_tail(index, log));
  EXPECT_EQ(messages(index), 1u);
  // The offset stops behind the last line feed, not at the end of the file, so the partial line is
  // read again from its start once it is complete.
  EXPECT_EQ(index.files.at(usage_log_key(log)).offset, first.size());
  EXPECT_FALSE(read_usage_log_tail(index, log)) << "still no line feed";
  append(log, second.substr(40));
  EXPECT_TRUE(read_usage_log_tail(index, log));
  EXPECT_EQ(messages(index), 2u);
  EXPECT_EQ(index.files.at(usage_log_key(log)).offset, first.size() + second.size());
  EXPECT_FALSE(read_usage_log_tail(index, log)) << "nothing new";
}

TEST(UsageTail, SkippedLinesAreStillPassed) {
  test::TempDir dir;
  fs::path log = dir.path() / "a.jsonl";
  // Three lines that count nothing: one that is not JSON, one of another type and an empty one.
  std::string text = "garbage\n{\"type\":\"user\"}\n\n";
  append(log, text);
  Index index;
  // The result tells whether anything was counted, not whether bytes were passed. The offset still
  // moves on, so these lines are not read again.
  EXPECT_FALSE(read_usage_log_tail(index, log));
  EXPECT_EQ(index.files.at(usage_log_key(log)).offset, text.size());
}

TEST(UsageTail, ShrunkLogIsNotCountedTwice) {
  test::TempDir dir;
  fs::path log = dir.path() / "a.jsonl";
  append(log, line_n(1) + line_n(2) + line_n(3));
  Index index;
  read_usage_log_tail(index, log);
  ASSERT_EQ(messages(index), 3u);

  // Rewritten shorter, ending inside a line.
  test::write_file(log, line_n(1) + line_n(2).substr(0, 30));
  EXPECT_FALSE(read_usage_log_tail(index, log));
  EXPECT_EQ(messages(index), 3u) << "what it held was counted already";
  EXPECT_EQ(index.files.at(usage_log_key(log)).offset, line_n(1).size()) << "resumes after its last whole line";

  // Lines written after the rewrite count, once.
  test::write_file(log, line_n(1) + line_n(4));
  EXPECT_TRUE(read_usage_log_tail(index, log));
  EXPECT_EQ(messages(index), 4u);
}

TEST(UsageTail, LogCutToNothingStartsAfresh) {
  test::TempDir dir;
  fs::path log = dir.path() / "a.jsonl";
  append(log, line_n(1));
  Index index;
  read_usage_log_tail(index, log);
  test::write_file(log, "");
  EXPECT_FALSE(read_usage_log_tail(index, log));
  // With no whole line left to resume after, the log's entry is dropped altogether.
  EXPECT_EQ(index.files.count(usage_log_key(log)), 0u);
  EXPECT_EQ(messages(index), 1u) << "the day totals stay";
  // The same ids as before count again, because nothing remembered about the old content survives
  // the dropped entry.
  append(log, line_n(1));
  EXPECT_TRUE(read_usage_log_tail(index, log));
  EXPECT_EQ(messages(index), 2u) << "a cleared log's new lines count from its first byte";
}

TEST(UsageTail, LogThatCannotBeOpenedChangesNothing) {
  test::TempDir dir;
  fs::path log = dir.path() / "a.jsonl";
  append(log, line_n(1));
  Index index;
  read_usage_log_tail(index, log);
  // A full copy lets the last check cover the offset and the day totals together.
  Index before = index;
  fs::remove(log);
  EXPECT_FALSE(read_usage_log_tail(index, log));
  EXPECT_EQ(index, before);
}

// Reading in chunks must give what reading the whole tail at once gives,
// whatever falls on a chunk's edge.
TEST(UsageTail, LargeLogReadsLikeTheWholeText) {
  test::TempDir dir;
  fs::path log = dir.path() / "big.jsonl";
  std::string text;
  int n = 0;
  std::string oversized = line_n(-1);
  // The filler goes inside the quotes of the "hi" text, so the line is still well-formed JSON and
  // its length alone keeps it from being counted.
  oversized.insert(oversized.find("\"hi\"") + 1, std::string(kMaxUsageLineBytes + 10, 'x'));
  // 5 MiB make the reader go through several chunks, so many ordinary lines fall across their
  // edges.
  while (text.size() < (5u << 20)) {
    // Each line has its own token count, so a line lost or read twice would change the day's
    // totals and not just the number of messages.
    text += line_n(n, static_cast<uint64_t>(n) + 1);
    ++n;
    if (n % 997 == 0) text += oversized;
    if (n % 1500 == 0) text += std::string(kMaxUsageLineBytes - 5, ' ') + "\n";  // long, but a line of blanks
    if (n % 2000 == 0) text += "\r\n";
  }
  // A line that ends exactly on the first chunk's edge and one that crosses it.
  text.insert(0, std::string((1 << 20) - 1 - line_n(0).size(), ' ') + "\n");
  append(log, text);

  Index chunked;
  EXPECT_TRUE(read_usage_log_tail(chunked, log));
  Index whole;
  parse_usage_lines(whole, usage_log_key(log), text);
  // The offset is set by hand here, since the comparison below covers the whole index.
  whole.files[usage_log_key(log)].offset = text.size();
  EXPECT_EQ(chunked, whole);
  // n counts the ordinary lines alone, so this also shows that the oversized ones added no
  // message.
  EXPECT_EQ(messages(chunked), static_cast<uint64_t>(n));
}

TEST(UsageTail, OversizedPartialLineAtTheEndKeepsTheOffsetBeforeIt) {
  test::TempDir dir;
  fs::path log = dir.path() / "a.jsonl";
  std::string first = line_n(1);
  // 3 MiB without a line feed: the reader has to get through them without taking the unfinished
  // line as passed.
  append(log, first + std::string(3 << 20, 'x'));
  Index index;
  EXPECT_TRUE(read_usage_log_tail(index, log));
  EXPECT_EQ(index.files.at(usage_log_key(log)).offset, first.size());
  append(log, "\n");
  append(log, line_n(2));
  EXPECT_TRUE(read_usage_log_tail(index, log));
  EXPECT_EQ(messages(index), 2u);
  EXPECT_EQ(index.files.at(usage_log_key(log)).offset, fs::file_size(log));
}

// ---- the scan between passes ----

struct Recorder {
  std::vector<UsageSummary> summaries;
  std::vector<Index> writes;
  // Seconds, moved on by the tests themselves, so no test has to wait for the write interval.
  int64_t now = 1000;
  UsageDate today{2025, 3, 7};

  // The hooks and the sink hold a pointer to this Recorder, so it must outlive the scan and stay
  // in place. The tests declare it before the UsageScan, which is therefore destroyed first.
  UsageScanHooks hooks() {
    return UsageScanHooks{[this] { return now; }, [this] { return today; },
                          [this](const Index& index) { writes.push_back(index); }};
  }
  UsageSink sink() {
    return [this](UsageSummary s) { summaries.push_back(std::move(s)); };
  }
};

TEST(UsageScan, FirstPassWithoutIndexReadsEverythingWritesOnceAndSendsOnce) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  append(projects / "p" / "s.jsonl", line_n(1) + line_n(2));
  append(projects / "p" / "s" / "subagents" / "agent-1.jsonl", line_n(3));
  Recorder rec;
  UsageScan scan(projects, Index{}, rec.sink(), rec.hooks());
  scan.first_pass();
  // Two logs were read but the index is written once, at the end of the pass and not after each
  // log.
  ASSERT_EQ(rec.writes.size(), 1u);
  EXPECT_EQ(rec.writes[0].files.size(), 2u);
  ASSERT_EQ(rec.summaries.size(), 1u);
  EXPECT_EQ(messages(scan.index()), 3u);
  EXPECT_EQ(rec.summaries[0].recent_days.back().date, rec.today);
  EXPECT_EQ(rec.summaries[0].recent_days.back().messages, 3u);
}

TEST(UsageScan, NoProjectsFolderStillWritesAndSendsTheSavedDays) {
  test::TempDir dir;
  Index saved;
  saved.days["2025-03-07"].messages = 5;
  Recorder rec;
  UsageScan scan(dir.path() / "projects", saved, rec.sink(), rec.hooks());
  scan.first_pass();
  // The first pass writes and sends even when it finds no log, so the saved totals reach the
  // receiver at once.
  EXPECT_EQ(rec.writes.size(), 1u);
  ASSERT_EQ(rec.summaries.size(), 1u);
  EXPECT_EQ(rec.summaries[0].today_messages, 5u);
}

TEST(UsageScan, RestartWithTheIndexReadsOnlyWhatIsNew) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  fs::path a = projects / "p" / "a.jsonl", b = projects / "p" / "b.jsonl";
  append(a, line_n(1) + line_n(2));
  append(b, line_n(3));
  Recorder first;
  UsageScan run1(projects, Index{}, first.sink(), first.hooks());
  run1.first_pass();
  // Going through the text form, as a real restart does, also shows that the offsets survive being
  // saved and parsed.
  Index saved = *parse_usage_index(usage_index_text(first.writes.back()));

  append(a, line_n(4));
  Recorder second;
  UsageScan run2(projects, saved, second.sink(), second.hooks());
  run2.first_pass();
  EXPECT_EQ(messages(run2.index()), 4u) << "old lines are not counted again";
  EXPECT_EQ(run2.index().files.at(usage_log_key(b)), saved.files.at(usage_log_key(b)));
}

TEST(UsageScan, NoteChangeTakesOnlyLogNames) {
  Recorder rec;
  // The folder need not exist: note_change judges the name alone and does not look at the disk.
  UsageScan scan("/projects", Index{}, rec.sink(), rec.hooks());
  std::set<fs::path> changed;
  for (const char* name : {"p/a.jsonl", "p/a.jsonl", "p/B.JSONL", "p", "p/x.txt", "p/a.jsonl.tmp", "p/s/agent.jsonl"})
    scan.note_change(changed, name);
  // Names are joined to the projects folder, and the set folds the repeated p/a.jsonl into one
  // entry.
  EXPECT_EQ(changed,
            (std::set<fs::path>{fs::path("/projects") / "p/a.jsonl", fs::path("/projects") / "p/s/agent.jsonl"}));
}

TEST(UsageScan, WatchRoundsSendWhenCountedAndWriteAtMostEveryThirtySeconds) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  fs::path a = projects / "p" / "a.jsonl";
  append(a, line_n(1));
  Recorder rec;
  UsageScan scan(projects, Index{}, rec.sink(), rec.hooks());
  scan.first_pass();
  ASSERT_EQ(rec.writes.size(), 1u);

  // A burst of appends is read in one round.
  append(a, line_n(2) + line_n(3));
  // The clock starts at 1000, when the first pass writes. This round runs at 1010, so it sends a
  // summary but puts off the write.
  rec.now += 10000;
  scan.after_changes({a});
  EXPECT_EQ(rec.summaries.size(), 2u);
  EXPECT_EQ(rec.summaries.back().today_messages, 3u);
  EXPECT_EQ(rec.writes.size(), 1u) << "the last write is only 10 s old";

  // The notifications queued meanwhile find nothing new: no summary.
  rec.now += 25000;
  scan.after_changes({a});
  EXPECT_EQ(rec.summaries.size(), 2u);
  EXPECT_EQ(rec.writes.size(), 1u);

  append(a, line_n(4));
  scan.after_changes({a});
  EXPECT_EQ(rec.summaries.size(), 3u);
  ASSERT_EQ(rec.writes.size(), 2u) << "35 s since the last write";
  // The write takes the whole index, so it also saves the two lines put off at 1010.
  EXPECT_EQ(messages(rec.writes.back()), 4u);

  append(a, line_n(5));
  rec.now += 30000;  // exactly 30 s: not more than 30
  scan.after_changes({a});
  EXPECT_EQ(rec.writes.size(), 2u);
}

TEST(UsageScan, EmptySetMeansAFullPass) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  append(projects / "p" / "a.jsonl", line_n(1));
  Recorder rec;
  UsageScan scan(projects, Index{}, rec.sink(), rec.hooks());
  scan.first_pass();
  append(projects / "q" / "new" / "b.jsonl", line_n(2));
  // No names means that the changes are unknown, so the scan walks the folder again and finds the
  // log in a folder it had not seen.
  scan.after_changes({});
  EXPECT_EQ(messages(scan.index()), 2u);
  EXPECT_EQ(rec.summaries.size(), 2u);
}

TEST(UsageScan, NewLocalDateSendsASummaryEvenWithNothingCounted) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  fs::path a = projects / "p" / "a.jsonl";
  append(a, line_n(1));
  Recorder rec;
  UsageScan scan(projects, Index{}, rec.sink(), rec.hooks());
  scan.first_pass();
  rec.today = UsageDate{2025, 3, 8};
  // This log does not exist, so nothing can be counted and the new date alone causes the summary.
  scan.after_changes({projects / "p" / "other.jsonl"});
  ASSERT_EQ(rec.summaries.size(), 2u);
  EXPECT_EQ(rec.summaries.back().recent_days.back().date, rec.today);
  EXPECT_EQ(rec.summaries.back().streak, 1u) << "yesterday's run still shows";
  scan.after_changes({a});
  EXPECT_EQ(rec.summaries.size(), 2u) << "same date, nothing new";
}

TEST(UsageScan, NotificationForADeletedLogChangesNothing) {
  test::TempDir dir;
  fs::path projects = dir.path() / "projects";
  fs::path a = projects / "p" / "a.jsonl";
  append(a, line_n(1));
  Recorder rec;
  UsageScan scan(projects, Index{}, rec.sink(), rec.hooks());
  scan.first_pass();
  Index before = scan.index();
  fs::remove(a);
  scan.after_changes({a});
  // The counted days and the log's entry both stay after the file is gone.
  EXPECT_EQ(scan.index(), before);
  EXPECT_EQ(rec.summaries.size(), 1u);
}

}  // namespace
}  // namespace velka::usage
