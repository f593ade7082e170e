#include "claude/usage/usage_scan.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <system_error>

#include "base/utf.h"
#include "claude/usage/usage_file.h"
#include "claude/usage/usage_lines.h"

namespace velka::usage {

bool is_usage_log_name(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "jsonl";
}

std::string usage_log_key(const std::filesystem::path& path) {
#ifdef _WIN32
  return wide_to_utf8(path.native());
#else
  const std::string& bytes = path.native();
  if (is_valid_utf8(bytes)) return bytes;
  std::string out;
  for (size_t pos = 0; pos < bytes.size();) append_utf8(out, next_code_point(bytes, pos));
  return out;
#endif
}

namespace {

void collect_in(const std::filesystem::path& folder, int depth, std::set<FolderId>& visited,
                std::vector<std::filesystem::path>& out) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::filesystem::path& path = it->path();
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      if (depth >= kMaxUsageFolderDepth) continue;
      // A folder reached a second time (a cycle, or two links to one
      // folder) would list its logs again under other keys and count them
      // twice.
      auto id = folder_identity(path);
      if (id && !visited.insert(*id).second) continue;
      collect_in(path, depth + 1, visited, out);
    } else if (!type_ec && is_usage_log_name(usage_log_key(path.filename()))) {
      out.push_back(path);
    }
  }
}

constexpr size_t kReadChunk = 1 << 20;

// The end of the last complete line in the first `length` bytes, for a log
// that shrank: what it holds now is taken as counted already.
std::optional<uint64_t> end_of_last_line(LogFile& file, uint64_t length) {
  std::string buf;
  uint64_t end = length;
  while (end > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(end, 1 << 16));
    uint64_t from = end - n;
    if (!file.seek(from)) return std::nullopt;
    buf.resize(n);
    size_t got = 0;
    while (got < n) {
      auto r = file.read(buf.data() + got, n - got);
      if (!r) return std::nullopt;
      if (*r == 0) break;
      got += *r;
    }
    auto lf = std::string_view(buf.data(), got).rfind('\n');
    if (lf != std::string_view::npos) return from + lf + 1;
    end = from;
  }
  return 0;
}

}  // namespace

void collect_usage_logs(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
  std::set<FolderId> visited;
  if (auto id = folder_identity(folder)) visited.insert(*id);
  collect_in(folder, 0, visited, out);
}

bool read_usage_log_tail(Index& index, const std::filesystem::path& path, const LocalZone& zone) {
  const std::string key = usage_log_key(path);
  // A log whose size is the offset the index has read to has nothing new:
  // one look at its size, no open (a restart would otherwise open every log).
  if (auto known = index.files.find(key); known != index.files.end()) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    if (!ec && size == known->second.offset) return false;
  }
  LogFile file;
  if (!file.open(path)) return false;
  auto length = file.length();
  if (!length) return false;  // the offset and the counted days stay as they are

  auto state = index.files.find(key);
  uint64_t offset = state == index.files.end() ? 0 : state->second.offset;

  if (*length < offset) {
    if (*length == 0) {
      index.files.erase(state);
      return false;
    }
    // Cut or rewritten: reading it again from the start would count its
    // lines a second time, so what it holds now stays counted and only
    // lines appended from here on count.
    if (auto end = end_of_last_line(file, *length)) state->second.offset = *end;
    return false;
  }
  if (*length == offset) return false;
  if (!file.seek(offset)) return false;

  // Read in chunks so that memory does not grow with the size of a log: only
  // the start of a line that a chunk cuts is carried into the next one, and
  // a line that grows past the length limit cannot count, so its bytes are
  // dropped as they stream by.
  uint64_t remaining = *length - offset;  // bytes appended after this are left for the next pass
  uint64_t read_so_far = 0;
  uint64_t consumed = 0;  // bytes up to and including the last line feed handled
  bool changed = false;
  std::string pending;
  bool dropping = false;
  // Not zeroed: only what a read filled is looked at.
  const size_t chunk_size = static_cast<size_t>(std::min<uint64_t>(remaining, kReadChunk));
  std::unique_ptr<char[]> chunk_bytes(new char[chunk_size]);
  std::span<char> chunk(chunk_bytes.get(), chunk_size);
  const size_t carry_limit = kMaxUsageLineBytes + 1;  // room for the carriage return before a line feed
  while (remaining > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, chunk.size()));
    auto got = file.read(chunk.data(), want);
    // A failed read ends the pass early; the offset still moves past what
    // was counted, so the offset and the counted days stay together.
    if (!got || *got == 0) break;
    remaining -= *got;
    std::string_view data(chunk.data(), *got);
    size_t first_lf = data.find('\n');
    if (first_lf != std::string_view::npos) {
      size_t last_lf = data.rfind('\n');
      size_t from = first_lf + 1;  // where the lines that lie whole in this chunk begin
      if (dropping) {
        // the first line ends a line that was too long to count
      } else if (!pending.empty()) {
        pending.append(data.substr(0, first_lf + 1));
        if (parse_usage_lines(index, key, pending, zone)) changed = true;
      } else {
        from = 0;
      }
      if (from <= last_lf && parse_usage_lines(index, key, data.substr(from, last_lf + 1 - from), zone))
        changed = true;
      consumed = read_so_far + last_lf + 1;
      pending.clear();
      dropping = false;
      data.remove_prefix(last_lf + 1);
    }
    if (!dropping) {
      if (pending.size() + data.size() > carry_limit) {
        pending.clear();
        dropping = true;
      } else {
        pending.append(data);
      }
    }
    read_so_far += *got;
  }
  if (consumed > 0) index.files[key].offset = offset + consumed;
  return changed;
}

UsageScanHooks default_usage_scan_hooks() {
  UsageScanHooks hooks;
  hooks.now_millis = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  hooks.today = [] { return local_today(); };
  hooks.write_index = [](const Index& index) { write_usage_index(index); };
  return hooks;
}

UsageScan::UsageScan(std::filesystem::path projects, Index index, UsageSink sink, UsageScanHooks hooks)
    : projects_(std::move(projects)), index_(std::move(index)), sink_(std::move(sink)), hooks_(std::move(hooks)) {}

bool UsageScan::full_pass() {
  std::vector<std::filesystem::path> logs;
  collect_usage_logs(projects_, logs);
  bool changed = false;
  const LocalZone zone;
  for (const auto& log : logs) changed |= read_usage_log_tail(index_, log, zone);
  return changed;
}

void UsageScan::send_summary() {
  trim_usage_days(index_);
  UsageDate today = hooks_.today();
  if (sink_) sink_(build_usage_summary(index_, today));
  last_summary_date_ = today;
}

void UsageScan::first_pass() {
  full_pass();
  trim_usage_days(index_);
  hooks_.write_index(index_);
  last_write_ms_ = hooks_.now_millis();
  send_summary();
}

void UsageScan::note_change(std::set<std::filesystem::path>& changed_logs,
                            const std::filesystem::path& relative) const {
  if (is_usage_log_name(usage_log_key(relative.filename()))) changed_logs.insert(projects_ / relative);
}

void UsageScan::after_changes(const std::set<std::filesystem::path>& changed_logs) {
  bool changed = false;
  if (changed_logs.empty()) {
    changed = full_pass();
  } else {
    const LocalZone zone;
    for (const auto& log : changed_logs) changed |= read_usage_log_tail(index_, log, zone);
  }
  if (!changed && hooks_.today() == last_summary_date_) return;
  send_summary();
  int64_t now = hooks_.now_millis();
  if (now - last_write_ms_ > kUsageIndexWriteIntervalMs) {
    hooks_.write_index(index_);
    last_write_ms_ = now;
  }
}

}  // namespace velka::usage
