#include "appfiles/log.h"

#include <cstdio>
#include <filesystem>

#include "base/file_io.h"
#include "base/time.h"
#include "appfiles/paths.h"

namespace velka {

void append_log_line(std::string_view text) {
  std::filesystem::path path = local_app_dir() / "velka.log";
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kLogRestartBytes) std::filesystem::remove(path, ec);
  // One write for the whole line, so lines written at once by two threads
  // do not interleave their pieces.
  std::string line = format_time("%Y-%m-%d %H:%M:%S", local_time(now_unix_seconds()));
  line.reserve(line.size() + text.size() + 2);
  line.push_back(' ');
  line.append(text);
  line.push_back('\n');
  append_to_file(path, line);
}

bool log_if_folder(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return false;
  append_log_line("state: " + path_to_utf8(path) + " is a folder, not a file: nothing is saved to it until it is moved away");
  return true;
}

void create_log_file() { append_to_file(local_app_dir() / "velka.log", {}); }

std::string format_step_error(const StepError& error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.code));
  std::string out = "Error { code: HRESULT(";
  out += code;
  out += "), message: \"";
  for (char c : error.message) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out += "\" }";
  return out;
}

void log_step_failure(std::string_view step, const std::optional<StepError>& error) {
  if (!error) return;
  std::string line(step);
  line += " failed: ";
  line += format_step_error(*error);
  append_log_line(line);
}

}  // namespace velka
