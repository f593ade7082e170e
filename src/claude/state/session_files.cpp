#include "claude/state/session_files.h"

#include <algorithm>
#include <system_error>

#include "base/file_io.h"
#include "claude/state/session_tasks.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

using json::Reader;
using json::Result;

template <typename T, typename F>
Result<void> read_into(Reader& r, std::optional<T>& dst, F&& fn) {
  auto v = json::read_optional(r, fn);
  if (!v) return std::unexpected(v.error());
  dst = std::move(*v);
  return {};
}

std::optional<uint64_t> parse_decimal_u64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so n never wraps: after 1844674407370955161 a digit 5 still fits
    // and gives the largest 64-bit value, while a 6 is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

bool is_working_status(const std::optional<std::string>& status) {
  return status && (*status == "working" || *status == "busy");
}

}  // namespace

// Unknown keys are skipped and missing ones keep their defaults, so a file without "pid" reads
// with pid 0. A value that does not read fails the whole file.
Result<SessionInfo> parse_session_info(std::string_view text) {
  Reader r(text);
  SessionInfo info;
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  std::vector<std::string> seen;
  auto string_of = [](Reader& rr) { return rr.read_string(); };
  auto u64_of = [](Reader& rr) { return rr.read_u64(); };
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    const std::string& k = **key;
    // Any key given twice makes the file unreadable, known or not.
    if (std::find(seen.begin(), seen.end(), k) != seen.end())
      return std::unexpected(r.error_here("key \"" + k + "\" given twice"));
    seen.push_back(k);
    // Starts as success, so the branches that return their own errors pass the check below.
    Result<void> ok;
    if (k == "pid") {
      auto v = r.read_u32();
      if (!v) return std::unexpected(v.error());
      info.pid = *v;
    } else if (k == "sessionId" || k == "cwd") {
      auto v = r.read_string();
      if (!v) return std::unexpected(v.error());
      (k == "cwd" ? info.cwd : info.session_id) = std::move(*v);
    } else if (k == "name") {
      ok = read_into(r, info.name, string_of);
    } else if (k == "status") {
      ok = read_into(r, info.status, string_of);
    } else if (k == "entrypoint") {
      ok = read_into(r, info.entrypoint, string_of);
    } else if (k == "kind") {
      ok = read_into(r, info.kind, string_of);
    } else if (k == "procStart") {
      ok = read_into(r, info.proc_start, string_of);
    } else if (k == "startedAt") {
      ok = read_into(r, info.started_at, u64_of);
    } else if (k == "statusUpdatedAt") {
      ok = read_into(r, info.status_updated_at, u64_of);
    } else {
      ok = r.skip_value();
    }
    if (!ok) return std::unexpected(ok.error());
  }
  if (auto end = r.expect_end(); !end) return std::unexpected(end.error());
  return info;
}

void sort_live_sessions(std::vector<SessionInfo>& list) {
  // A session with only startedAt 900 sorts before one whose statusUpdatedAt is 800.
  auto key = [](const SessionInfo& s) { return s.status_updated_at.value_or(s.started_at.value_or(0)); };
  std::stable_sort(list.begin(), list.end(),
                   [&](const SessionInfo& a, const SessionInfo& b) { return key(a) > key(b); });
}

bool process_start_matches(const std::optional<std::string>& proc_start, std::optional<uint64_t> creation_time) {
  if (!proc_start || !creation_time) return true;
  auto expected = parse_decimal_u64(*proc_start);
  if (!expected) return true;
  // The values are unsigned, so the smaller is taken from the larger to avoid wrapping.
  uint64_t diff = *expected > *creation_time ? *expected - *creation_time : *creation_time - *expected;
  // Ten million units of 100 ns allow a difference of one second either way.
  return diff <= 10'000'000;
}

LiveSessionScan scan_live_session_files(const std::filesystem::path& folder, ProcessProbe& probe) {
  LiveSessionScan scan;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return scan;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    auto exact = path_to_exact_utf8(it->path().filename());
    if (!exact) continue;
    std::string name = std::move(*exact);
    auto ext = file_extension(name);
    if (!ext || *ext != "json") continue;
    auto bytes = read_whole_file(it->path());
    // A file that cannot be read or parsed is passed over, so it does not cost the others their
    // place.
    if (!bytes) continue;
    auto info = parse_session_info(*bytes);
    if (!info) continue;
    auto handle = probe.open(info->pid);
    if (!handle) continue;
    if (info->proc_start && !process_start_matches(info->proc_start, probe.creation_time(*handle))) {
      probe.close(*handle);  // the pid now names another process
      continue;
    }
    // From here each handle is either handed to the caller or closed. A session past the limit is
    // still listed, only without a handle.
    if (scan.handles.size() < kMaxWaitedProcesses)
      scan.handles.push_back(*handle);
    else
      probe.close(*handle);
    scan.sessions.push_back(std::move(*info));
  }
  sort_live_sessions(scan.sessions);
  return scan;
}

std::vector<TurnNotice> apply_live_sessions(ClaudeState& state, const std::vector<SessionInfo>& list,
                                            const SessionTasksReader& read_tasks) {
  std::vector<TurnNotice> notices;
  for (const auto& info : list) {
    // This reference stays valid through the loop body: set_claude_session_busy finds the same id
    // and so adds nothing to the vector.
    ClaudeSession& s = get_or_add_claude_session(state, info.session_id);
    bool blank_name = !info.name || ucd::trim_white_space(*info.name).empty();
    if (!blank_name)
      s.name = *info.name;
    else
      s.name = folder_display_name(info.cwd).value_or("Claude");
    s.cwd = info.cwd;
    s.pid = info.pid;
    s.last_seen = state.mono_now();
    // Comes after the name is set, because the notice copies the session's name.
    if (auto notice = set_claude_session_busy(state, info.session_id, is_working_status(info.status)))
      notices.push_back(std::move(*notice));
  }
  // Sessions without a pid were never in such a list and stay. An empty list removes every session
  // that has one, and a session removed while working gives no notice.
  std::erase_if(state.sessions, [&](const ClaudeSession& s) {
    if (!s.pid) return false;
    return std::none_of(list.begin(), list.end(), [&](const SessionInfo& i) { return i.session_id == s.id; });
  });
  if (read_tasks) {
    for (const auto& info : list) {
      if (!is_working_status(info.status)) continue;
      if (auto progress = read_tasks(info.session_id))
        if (ClaudeSession* s = find_claude_session(state, info.session_id)) s->todos = std::move(*progress);
    }
  }
  return notices;
}

}  // namespace velka
