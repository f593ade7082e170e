/*
 * Does the file work with plain POSIX calls, retrying reads and writes that a signal interrupts.
 * Both whole-file writers share one path: create a temporary file under an unused name, write all
 * the bytes, sync them to disk, and only then give them the final name. Appending skips all that
 * and writes to the file directly.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/file_io.h"

namespace velka {

namespace {

// ENOTDIR counts as not found as well: a parent in the path is a file, so nothing can exist below
// it.
FileError errno_error(int err) { return FileError{err == ENOENT || err == ENOTDIR, std::strerror(err)}; }

}  // namespace

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

Checked<std::string, FileError> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(errno_error(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// Writes the bytes to a temporary file beside the path and moves it into
// place: over the file there when `replace`, else only when there is none.
Checked<void, FileError> write_through_temp(const std::filesystem::path& path, std::string_view bytes,
                                                  bool replace) {
  // Shared by all threads of the process, so two writers of the same path at once draw different
  // numbers and never share a temporary file.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp;
  int fd = -1;
  // A name that a write cut short still holds is passed over for the next.
  for (unsigned tries = 0; fd < 0 && tries < kTempNameTries; ++tries) {
    tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL makes the open fail on an existing name instead of writing into that file.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  // errno is still that of the last open: EEXIST when all the names tried were taken, otherwise
  // the failure that ended the loop.
  if (fd < 0) return std::unexpected(errno_error(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(errno_error(err));
    }
    // A write may take only part of the bytes; the next one goes on from there.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_error(err));
  }
  // rename replaces an existing target in one step, whereas link fails with EEXIST when the target
  // exists, with no gap between check and creation.
  if (replace ? ::rename(tmp.c_str(), path.c_str()) != 0 : ::link(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_error(err));
  }
  // After link the file has two names, so the temporary one is dropped; rename has already used it
  // up.
  if (!replace) ::unlink(tmp.c_str());
  return {};
}

}  // namespace

Checked<void, FileError> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_through_temp(path, bytes, true);
}

Checked<void, FileError> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_through_temp(path, bytes, false);
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // With O_APPEND each write lands at the current end, even when others append too. Empty bytes
  // skip the loop, so the call just makes sure the file exists.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace velka
