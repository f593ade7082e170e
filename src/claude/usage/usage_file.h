#pragma once
// The few file-system calls the scan needs beyond std::filesystem, one
// implementation per platform: a log opened with full sharing (Claude Code
// keeps appending, renaming or deleting while it is read) and the identity
// of a folder for the walk's loop guard.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace velka::usage {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool open(const std::filesystem::path& path);
  std::optional<uint64_t> length();
  bool seek(uint64_t offset);
  // Up to `size` bytes; 0 at the end of the file, nothing on a read error
  // (an interrupted read is retried).
  std::optional<size_t> read(char* buffer, size_t size);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The same value for every path that reaches one folder (links followed),
// nothing when the folder cannot be opened.
struct FolderId {
  uint64_t volume = 0;
  uint64_t file = 0;
  auto operator<=>(const FolderId&) const = default;
};
std::optional<FolderId> folder_identity(const std::filesystem::path& path);

}  // namespace velka::usage
