#pragma once
// The token-usage scan: finds Claude Code's project logs, reads what was
// appended to each since the index last saw it, and reports a fresh summary
// through a sink. The thread body and the change-notification loop are in
// usage_scan_win.cpp; everything here is portable.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "claude/usage/usage_index.h"
#include "claude/usage/usage_summary.h"

namespace velka::usage {

// Receives each summary the scan produces, on the scan thread. The program
// wires it to the interface thread's event channel.
using UsageSink = std::function<void(UsageSummary)>;

// A log is a file whose extension (the part after the last dot of a name
// that does not begin with its only dot) is exactly "jsonl".
bool is_usage_log_name(std::string_view file_name);

// The index key of a log: its full path as UTF-8 text (unpaired surrogates
// or invalid bytes become U+FFFD).
std::string usage_log_key(const std::filesystem::path& path);

// Appends every log below `folder`, depth first in listing order, following
// links but never entering a folder twice (a link cycle, a junction back up
// the tree or two links to one folder) and never deeper than
// kMaxUsageFolderDepth levels. Unreadable folders and entries are skipped.
inline constexpr int kMaxUsageFolderDepth = 64;
void collect_usage_logs(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// Reads the complete lines appended to the log since its saved offset,
// counts them and moves the offset past them. True when a line added
// something to the index. A log that shrank keeps what was counted from it
// and is read on from the end of its last complete line. The lines count in
// `zone`: a pass over many logs reads the local zone once for them all.
bool read_usage_log_tail(Index& index, const std::filesystem::path& path, const LocalZone& zone = LocalZone());

// The scan's state between passes, with its clock and index writer as
// seams so that the watch rules can be tested without waiting.
struct UsageScanHooks {
  std::function<int64_t()> now_millis;            // a monotonic clock
  std::function<UsageDate()> today;               // the local date
  std::function<void(const Index&)> write_index;  // replaces usage-index.json
};
UsageScanHooks default_usage_scan_hooks();

class UsageScan {
 public:
  UsageScan(std::filesystem::path projects, Index index, UsageSink sink, UsageScanHooks hooks);

  // The first pass: every log read on from its offset, the index written
  // (always) and one summary sent.
  void first_pass();

  // One round of the watch loop after its pause: the changed logs are read
  // (all logs when the set is empty, as after a lost notification); a
  // summary is sent when something counted or the local date moved on, and
  // then the index is written when the last write is more than 30 seconds
  // old.
  void after_changes(const std::set<std::filesystem::path>& changed_logs);

  // Adds the log a change notification named (relative to the projects
  // folder) to the set when its name is a log's name.
  void note_change(std::set<std::filesystem::path>& changed_logs, const std::filesystem::path& relative) const;

  const std::filesystem::path& projects() const { return projects_; }
  const Index& index() const { return index_; }

 private:
  bool full_pass();
  void send_summary();

  std::filesystem::path projects_;
  Index index_;
  UsageSink sink_;
  UsageScanHooks hooks_;
  int64_t last_write_ms_ = 0;
  UsageDate last_summary_date_;
};

inline constexpr int64_t kUsageIndexWriteIntervalMs = 30000;

// The thread "velka-usage" (Windows build): loads the index, makes the first
// pass over claude_config_dir()/projects, then follows change notifications
// until the watch fails. spawn starts it detached; a failure to start it is
// silent (no summary is ever sent).
void scan_claude_usage(UsageSink sink);
void spawn_usage_scan_thread(UsageSink sink);

}  // namespace velka::usage
