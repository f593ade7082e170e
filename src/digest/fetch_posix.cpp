// The native side of a fetch: the same process watch over posix_spawn (so
// the hand-over is tested natively against a real ssh), exclusive files,
// and no Explorer or zone marks.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/env.h"
#include "base/threads.h"
#include "digest/fetch.h"

extern char** environ;

namespace velka::digest {

namespace {

// Held through a shared_ptr by both the reader thread and the process watch, so a detached reader
// can still write to it after the watch has returned.
struct ErrorOutput {
  std::mutex mutex;
  std::string text;
};

// Reads everything the child writes until it closes the pipe; keeps the
// first part, drains the rest so the child never blocks on a full pipe.
void read_all(int fd, std::shared_ptr<ErrorOutput> out) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(out->mutex);
    // With 65,000 bytes kept, a read of 4,096 adds only 536. Once the limit is reached the room is
    // 0 and further reads are thrown away.
    size_t room = kErrorOutputKept - std::min(kErrorOutputKept, out->text.size());
    out->text.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  close(fd);
}

}  // namespace

// Starts the child with its standard error on a pipe, lets a second thread drain that pipe, and
// meanwhile checks every 250 ms whether the child has ended or the limit has passed. A failure
// before the child runs leaves `end` at its default, NotStarted.
ProcessRun run_hidden_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              std::chrono::duration<double> limit) {
  ProcessRun run;
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of the child and of other programs started meanwhile; the
  // copy made as descriptor 2 doesn't inherit the flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.system_error = std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::string path = program.string();
  // argv holds bare pointers into `path` and `args`, so neither may change or go away before the
  // spawn. The arguments are copied because argv needs writable strings.
  std::vector<char*> argv{path.data()};
  std::vector<std::string> args = arguments;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must let go of its write end, or the reader would never see the end of the pipe and
  // the join below would hang.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    // posix_spawn returns the error number itself, so errno isn't used here.
    run.system_error = std::strerror(rc);
    return run;
  }
  auto output = std::make_shared<ErrorOutput>();
  std::thread reader = start_named_thread(L"velka-fetch-output", [fd = pipe_fds[0], output] { read_all(fd, output); });
  auto started = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done < 0) {
      run.end = ProcessRun::End::WaitFailed;
      run.system_error = std::strerror(errno);
      reader.detach();
      return run;
    }
    if (done == pid) {
      // Joined first, so the text copied below is everything the reader kept. This waits until
      // every holder of the pipe's write end has closed it.
      reader.join();
      run.end = ProcessRun::End::Exited;
      // A child ended by a signal has no exit code; 255 makes it count as a failure.
      run.exit_code = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 255;
      std::lock_guard lock(output->mutex);
      run.error_output = output->text;
      return run;
    }
    if (std::chrono::steady_clock::now() - started > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);  // no zombie left behind
      reader.detach();           // a grandchild may still hold the pipe
      run.end = ProcessRun::End::TimedOut;
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

std::optional<std::filesystem::path> ssh_program() {
  auto path = env_var("PATH");
  if (!path) return std::nullopt;
  size_t start = 0;
  // The `<=` lets an empty last entry be seen too: for "/usr/bin:" the second round starts at 9,
  // the size, reads an empty folder name and skips it as not absolute.
  while (start <= path->size()) {
    size_t end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    std::filesystem::path dir = path->substr(start, end - start);
    start = end + 1;
    if (!dir.is_absolute()) continue;  // never the current folder
    std::filesystem::path candidate = dir / "ssh";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::filesystem::path downloads_folder() {
  if (auto profile = env_var_nonempty("USERPROFILE")) return std::filesystem::path(*profile) / "Downloads";
  if (auto home = env_var_nonempty("HOME")) return std::filesystem::path(*home) / "Downloads";
  return ".";
}

CreateOutcome create_new_file(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  // O_EXCL makes the call fail if the name exists, so an existing file is never opened or cut
  // short.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return CreateOutcome::Exists;
    error = std::strerror(errno);
    return CreateOutcome::Failed;
  }
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped. An empty
  // file skips it.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(errno);
      close(fd);
      unlink(path.c_str());
      return CreateOutcome::Failed;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so this too removes the file and counts
  // as a failure.
  if (close(fd) != 0) {
    error = std::strerror(errno);
    unlink(path.c_str());
    return CreateOutcome::Failed;
  }
  return CreateOutcome::Created;
}

void mark_downloaded_from_internet(const std::filesystem::path&) {}

void show_in_explorer(const std::filesystem::path&) {}

}  // namespace velka::digest
