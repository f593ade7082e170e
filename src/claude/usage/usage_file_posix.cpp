/*
 * Reads logs through a POSIX descriptor, which by itself locks out no writer, and identifies
 * folders by device and inode.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "claude/usage/usage_file.h"

namespace velka::usage {

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::open(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

std::optional<uint64_t> LogFile::length() {
  struct stat st {};
  // A pipe or device has no meaningful size, so it gets no length.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool LogFile::seek(uint64_t offset) { return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0; }

std::optional<size_t> LogFile::read(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    // A short read is passed on as it is; the caller has to loop until 0.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<FolderId> folder_identity(const std::filesystem::path& path) {
  struct stat st {};
  // stat rather than lstat, since lstat would give a link its own inode and hide a loop from the
  // walk.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace velka::usage
