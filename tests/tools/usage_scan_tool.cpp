// Runs the token-usage scan once over a Claude folder, as the program's
// first pass does, and prints what it counted as JSON: the day totals, the
// files and bytes read, the time taken and the peak memory. With --append it
// then appends one line to a log and times the watch round that reads it.
//
//   usage_scan_tool CLAUDE_DIR INDEX_DIR [--append LOG LINE_FILE]

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/file_io.h"
#include "claude/usage/usage_scan.h"
#include "json/json.h"

namespace {

using namespace velka;
using namespace velka::usage;

// Progress is measured by subtracting an earlier sum from a later one: offsets of 100 and 50 that
// become 100 and 80 give 30 bytes read.
uint64_t total_offsets(const Index& index) {
  uint64_t sum = 0;
  for (const auto& [key, state] : index.files) sum += state.offset;
  return sum;
}

// Linux reports the peak resident size on the VmHWM line of this file. Where the file or the line
// is absent, the loop finds nothing and the result is -1.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The six characters of the label are cut off; stol then skips the blanks and stops at the
    // unit, so "VmHWM:   5120 kB" gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

double millis_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::fprintf(stderr, "usage: %s CLAUDE_DIR INDEX_DIR [--append LOG LINE_FILE]\n", argv[0]);
    return 2;
  }
  std::filesystem::path claude = path_from_utf8(argv[1]);
  std::filesystem::path index_dir = path_from_utf8(argv[2]);
  std::error_code ec;
  // With the error code a failure does not throw, and ec is not looked at afterwards.
  std::filesystem::create_directories(index_dir, ec);  // as the app folder lookup does

  // The clock starts before the index is loaded, so pass_ms covers loading and setting up the scan
  // as well as the pass itself.
  auto start = std::chrono::steady_clock::now();
  Index saved = load_usage_index_from(index_dir);
  // Must be taken before saved is moved into the scan. Offsets kept from an earlier run are
  // subtracted later, so bytes_read counts just what this pass added.
  uint64_t offsets_before = total_offsets(saved);
  UsageScanHooks hooks = default_usage_scan_hooks();
  // Sends index writes to INDEX_DIR. The lambda holds index_dir by reference, which works because
  // index_dir is declared before the scan and so outlives it.
  hooks.write_index = [&](const Index& index) { write_usage_index_to(index_dir, index); };
  int summaries = 0;
  UsageScan scan(
      claude / "projects", std::move(saved), [&](UsageSummary) { ++summaries; }, hooks);
  scan.first_pass();
  double pass_ms = millis_since(start);
  uint64_t bytes_read = total_offsets(scan.index()) - offsets_before;

  // Stays -1 when no append round runs, which tells that case apart from a very fast round.
  double append_ms = -1;
  uint64_t append_bytes = 0;
  if (argc == 6 && std::string(argv[3]) == "--append") {
    std::filesystem::path log = path_from_utf8(argv[4]);
    std::ifstream in(path_from_utf8(argv[5]), std::ios::binary);
    std::stringstream line;
    line << in.rdbuf();
    {
      // The inner block closes the stream, and so flushes it, before the scan looks at the log;
      // otherwise the new bytes could still sit in the buffer.
      std::ofstream out(log, std::ios::binary | std::ios::app);
      out << line.str();
    }
    uint64_t before = total_offsets(scan.index());
    // Started after the append, so only the scan's own round is timed.
    auto round = std::chrono::steady_clock::now();
    scan.after_changes({log});
    append_ms = millis_since(round);
    append_bytes = total_offsets(scan.index()) - before;
  }

  json::Writer w(true);
  w.begin_object();
  w.key("pass_ms");
  w.number(pass_ms);
  w.key("files");
  w.unsigned_integer(scan.index().files.size());
  w.key("bytes_read");
  w.unsigned_integer(bytes_read);
  w.key("append_ms");
  w.number(append_ms);
  w.key("append_bytes");
  w.unsigned_integer(append_bytes);
  w.key("summaries");
  w.integer(summaries);
  w.key("peak_rss_kib");
  w.integer(peak_rss_kib());
  w.key("days");
  w.begin_object();
  for (const auto& [date, day] : scan.index().days) {
    w.key(date);
    w.begin_object();
    w.key("input");
    w.unsigned_integer(day.tokens.input);
    w.key("output");
    w.unsigned_integer(day.tokens.output);
    w.key("cache_write");
    w.unsigned_integer(day.tokens.cache_write);
    w.key("cache_write_1h");
    w.unsigned_integer(day.tokens.cache_write_1h);
    w.key("cache_read");
    w.unsigned_integer(day.tokens.cache_read);
    w.key("cost");
    w.number(day.cost);
    w.key("messages");
    w.unsigned_integer(day.messages);
    w.end_object();
  }
  w.end_object();
  w.end_object();
  std::cout << w.text() << "\n";
  return 0;
}
