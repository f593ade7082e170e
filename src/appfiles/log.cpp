#include "appfiles/log.h"

#include <cstdio>
#include <filesystem>

#include "base/file_io.h"
#include "base/time.h"
#include "base/utf.h"
#include "appfiles/paths.h"

namespace velka {

namespace {

// The text as a log line may hold it. The log is followed in a terminal
// (tools/run.sh prints each line as it is written), and its lines quote what
// services and proxies send: an error body's ESC, BEL or CSI would set the
// terminal's title, clear it or colour it, and a line break would start a
// line that the program never wrote. So a line break or any other white-space
// control becomes a space, as the error line's own white space does; every
// other control (C0, DEL, C1, also as UTF-8) and every byte that is not
// UTF-8 (a gzip'd body) becomes U+FFFD, which shows that something stood
// there. Everything else stays as it came.
void append_printable(std::string& line, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      line.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t cp = next_code_point(text, pos);
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85)
      line.push_back(' ');
    else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
      append_utf8(line, 0xFFFD);
    else
      append_utf8(line, cp);  // an ill-formed byte came back as U+FFFD
  }
}

}  // namespace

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
  append_printable(line, text);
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
