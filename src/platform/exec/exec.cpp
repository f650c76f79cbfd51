#include "platform/exec/exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/errno_text.h"
#include "platform/exec/fd.h"
#include "platform/exec/process_groups.h"
#include "platform/exec/status_text.h"

namespace exec {
namespace {

// The start-up instructions of posix_spawn, destroyed on every path.
class FileActions {
 public:
  FileActions() = default;
  ~FileActions() {
    if (initError_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  // 0, or the errno of the first step that failed.
  [[nodiscard]] int Error() const { return error_; }
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

  void Dup(int from, int to) { Step(posix_spawn_file_actions_adddup2(&actions_, from, to)); }
  void Open(int fd, const char* path, int flags) {
    Step(posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0));
  }
  void CloseFrom(int lowest) { Step(posix_spawn_file_actions_addclosefrom_np(&actions_, lowest)); }

 private:
  void Step(int result) {
    if (error_ == 0) error_ = result;
  }

  posix_spawn_file_actions_t actions_{};
  const int initError_ = posix_spawn_file_actions_init(&actions_);
  int error_ = initError_;
};

// The spawn attributes, destroyed on every path.
class SpawnAttributes {
 public:
  SpawnAttributes() = default;
  ~SpawnAttributes() {
    if (initError_ == 0) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  [[nodiscard]] int Error() const { return error_; }
  const posix_spawnattr_t* Get() const { return &attributes_; }

  // The child starts with no signal blocked and every signal at its default action, whatever
  // this process blocks or ignores (it ignores SIGPIPE, which tools expect to kill them). It
  // leads a process group of its own, so that it can be ended with everything it forks.
  void ResetSignalsInOwnGroup() {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    Step(posix_spawnattr_setsigmask(&attributes_, &none));
    Step(posix_spawnattr_setsigdefault(&attributes_, &all));
    Step(posix_spawnattr_setpgroup(&attributes_, 0));
    Step(posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
  }

 private:
  void Step(int result) {
    if (error_ == 0) error_ = result;
  }

  posix_spawnattr_t attributes_{};
  const int initError_ = posix_spawnattr_init(&attributes_);
  int error_ = initError_;
};

// Waits for the child on every path, so no exit leaves a zombie behind. The end of the pipe
// the child writes to is closed first: a child still writing then ends on SIGPIPE instead of
// blocking the wait for ever.
class Child {
 public:
  Child(pid_t pid, Fd& output) : pid_(pid), output_(output) {}
  ~Child() {
    if (pid_ > 0) static_cast<void>(Wait());
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The wait status of the ended child, or -1 with errno set.
  int Wait() {
    output_.Reset();
    const int status = Running().Reap(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
  Fd& output_;
};

// Reads `fd` to end of file into `output`. Returns 0 or the errno of a failed read; what was
// read before a failure is kept. The output is read in pieces that double in size and is put
// together once at the end: a buffer that doubled instead would hold its old and its new copy
// at once at every growth, and first fill with zeros the memory about to be read into.
int ReadAll(int fd, std::string& output) {
  constexpr size_t kFirstPiece = 64 * 1024;
  struct Piece {
    std::unique_ptr<char[]> bytes;
    size_t capacity;
    size_t size;
  };
  std::vector<Piece> pieces;
  size_t total = 0;
  int error = 0;
  for (;;) {
    if (pieces.empty() || pieces.back().size == pieces.back().capacity) {
      const size_t capacity = std::max(kFirstPiece, total);
      pieces.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
    }
    Piece& piece = pieces.back();
    const ssize_t n = read(fd, piece.bytes.get() + piece.size, piece.capacity - piece.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    piece.size += static_cast<size_t>(n);
    total += static_cast<size_t>(n);
  }
  output.reserve(output.size() + total);
  for (Piece& piece : pieces) {
    output.append(piece.bytes.get(), piece.size);
    piece.bytes.reset();
  }
  return error;
}

errors::Error StartFailure(const std::string& path, int error) {
  return errors::Error("fork/exec " + path + ": " + errors::ErrnoText(error));
}

}  // namespace

Completion Run(const std::string& path, std::span<const std::string> args,
               const Options& /*options*/) {
  Completion completion;
  Pipe pipe;
  if (const int error = OpenPipe(pipe); error != 0) {
    completion.status = StartFailure(path, error);
    return completion;
  }
  Fd& readEnd = pipe.readEnd;
  Fd& writeEnd = pipe.writeEnd;

  FileActions actions;
  actions.Dup(writeEnd.Get(), STDOUT_FILENO);
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.Open(STDERR_FILENO, "/dev/null", O_WRONLY);
  actions.CloseFrom(STDERR_FILENO + 1);
  SpawnAttributes attributes;
  attributes.ResetSignalsInOwnGroup();
  if (const int error = actions.Error() != 0 ? actions.Error() : attributes.Error(); error != 0) {
    completion.status = StartFailure(path, error);
    return completion;
  }

  // posix_spawn takes non-const strings for historical reasons; it does not change them.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawnError = Running().Start(
      [&](pid_t& started) {
        return posix_spawn(&started, path.c_str(), actions.Get(), attributes.Get(), argv.data(),
                           environ);
      },
      pid);
  if (spawnError != 0) {
    completion.status = StartFailure(path, spawnError);
    return completion;
  }
  Child child(pid, readEnd);
  // Only the child may hold the write end, so the read below ends when the child's output does.
  writeEnd.Reset();

  const int readError = ReadAll(readEnd.Get(), completion.output);
  const int status = child.Wait();
  if (status < 0) {
    completion.status = errors::Error("wait for " + path + ": " + errors::ErrnoText(errno));
  } else if (readError != 0) {
    completion.status =
        errors::Error("read output of " + path + ": " + errors::ErrnoText(readError));
  } else {
    completion.status = DescribeWaitStatus(status);
  }
  return completion;
}

void EndRunningPrograms(std::chrono::milliseconds grace) {
  Running().EndAll(grace);
}

}  // namespace exec
