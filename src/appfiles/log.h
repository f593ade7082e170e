#pragma once
// The log: one text file in the local app folder, the only place where
// background failures are reported. Callable from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velka {

inline constexpr uint64_t kLogRestartBytes = 262144;

// Appends "YYYY-MM-DD HH:MM:SS text\n" (local time). A file past the size
// limit is deleted first, so the log starts again. Failures are silent.
// The text is written as one line of UTF-8 that steers no terminal: a line
// break or other white-space control is written as a space, any other
// control byte (C0, DEL, C1) and any byte that is not UTF-8 as U+FFFD.
void append_log_line(std::string_view text);

// A folder where the program keeps a state file: every save of the file
// fails, and saves fail silently, so its reader says so here, once, when the
// file does not read at start-up. True when the path is a folder.
bool log_if_folder(const std::filesystem::path& path);

// Creates the log, empty, when it does not exist yet, so that it can be
// followed from the start of a fresh profile; an existing log is left as it
// is. Failures are silent.
void create_log_file();

// A failed step of the windowing or composition layer: a result code and the
// system's message text.
struct StepError {
  int32_t code = 0;  // an HRESULT
  std::string message;
};

// Nothing on success; on failure the line "{step} failed: Error { code:
// HRESULT(0x........), message: "..." }".
void log_step_failure(std::string_view step, const std::optional<StepError>& error);
std::string format_step_error(const StepError& error);

}  // namespace velka
