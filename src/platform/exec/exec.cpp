#include "platform/exec/exec.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/errors/errno_text.h"
#include "platform/exec/process_groups.h"
#include "platform/exec/spawn.h"
#include "platform/exec/status_text.h"
#include "platform/files/fd.h"
#include "platform/text/text.h"

namespace exec {
namespace {

using files::Fd;
using files::OpenPipe;
using files::Pipe;

// Waits for the child on every path, so no exit leaves a zombie behind. The ends of the pipes
// the child writes to are closed first: a child still writing then ends on SIGPIPE instead of
// blocking the wait for ever.
class Child {
 public:
  Child(pid_t pid, Fd& output, Fd& errorOutput)
      : pid_(pid), output_(output), errorOutput_(errorOutput) {}
  ~Child() {
    if (pid_ > 0) static_cast<void>(Wait());
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The wait status of the ended child, or -1 with errno set.
  int Wait() {
    output_.Reset();
    errorOutput_.Reset();
    const int status = Running().Reap(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
  Fd& output_;
  Fd& errorOutput_;
};

// All a stream holds, read in pieces that double in size and put together once at the end: a
// buffer that doubled instead would hold its old and its new copy at once at every growth, and
// first fill with zeros the memory about to be read into.
class Pieces {
 public:
  // Reads once from `fd`. Returns the count of bytes read, 0 at end of file, or -1 with errno set.
  ssize_t ReadFrom(int fd) {
    constexpr size_t kFirstPiece = size_t{64} * 1024;
    if (pieces_.empty() || pieces_.back().size == pieces_.back().capacity) {
      const size_t capacity = std::max(kFirstPiece, total_);
      pieces_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
    }
    Piece& piece = pieces_.back();
    const ssize_t n = read(fd, piece.bytes.get() + piece.size, piece.capacity - piece.size);
    if (n > 0) {
      piece.size += static_cast<size_t>(n);
      total_ += static_cast<size_t>(n);
    }
    return n;
  }

  [[nodiscard]] size_t Size() const { return total_; }

  void Drop() {
    pieces_.clear();
    total_ = 0;
  }

  // Appends what was read to `output`, freeing each piece as it goes.
  void MoveTo(std::string& output) {
    output.reserve(output.size() + total_);
    for (Piece& piece : pieces_) {
      output.append(piece.bytes.get(), piece.size);
      piece.bytes.reset();
    }
    pieces_.clear();
    total_ = 0;
  }

 private:
  struct Piece {
    std::unique_ptr<char[]> bytes;
    size_t capacity;
    size_t size;
  };
  std::vector<Piece> pieces_;
  size_t total_ = 0;
};

// Keeps the first `limit` bytes of a stream and reads the rest only to drop it, so the program
// writing it is never blocked on a full pipe.
class Head {
 public:
  Head(std::string& kept, size_t limit) : kept_(kept), limit_(limit) {}

  // Reads once from `fd`. Returns the count of bytes read, 0 at end of file, or -1 with errno set.
  ssize_t ReadFrom(int fd) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0 && kept_.size() < limit_) {
      kept_.append(buffer, std::min(static_cast<size_t>(n), limit_ - kept_.size()));
    }
    return n;
  }

 private:
  std::string& kept_;
  size_t limit_;
};

// Why reading a program's output stopped before both streams ended.
enum class Cut { kNone, kTimeLimit, kOutputLimit };

struct Reading {
  int error = 0;  // 0 or the errno of a failure; what was read before it is kept
  Cut cut = Cut::kNone;
};

// A descriptor that becomes readable when process `pid` ends (without reaping it), or -1 where
// the kernel has none: the run then has only its time limit.
Fd WatchEnd(pid_t pid) {
  return Fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

// True once process `pid` has ended; it is left unreaped, so its number stays ours.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Reads the program's standard output and standard error as they come until both end and the
// program has ended too (waiting on one pipe alone would block for ever once the program fills
// the other; a program that closes both and runs on still has to end by the time limit), the time
// limit passes, the output passes its limit, or the grace after the program's own end passes.
Reading ReadBoth(int outputFd, int errorFd, pid_t pid, const Options& options,
                 Completion& completion) {
  using Clock = std::chrono::steady_clock;
  Pieces output;
  Head errorOutput(completion.errorOutput, kErrorOutputLimit);
  const Fd ended = WatchEnd(pid);
  pollfd streams[3] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}, {ended.Get(), POLLIN, 0}};
  std::optional<Clock::time_point> limit;
  if (options.limit.count() > 0) limit = Clock::now() + options.limit;
  std::optional<Clock::time_point> graceEnd;
  // Without a pidfd, a program that has closed its output is asked every so often whether it
  // has ended.
  constexpr int kEndCheckMs = 50;
  const bool watched = ended.Get() >= 0;
  bool programEnded = false;
  Reading reading;
  while (reading.error == 0 && reading.cut == Cut::kNone &&
         (streams[0].fd >= 0 || streams[1].fd >= 0 || !programEnded)) {
    const bool asking = !watched && streams[0].fd < 0 && streams[1].fd < 0;
    if (asking && HasEnded(pid)) break;
    std::optional<Clock::time_point> wake = limit;
    if (graceEnd && (!wake || *graceEnd < *wake)) wake = graceEnd;
    int timeout = -1;
    if (wake) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
      timeout =
          static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
    }
    if (asking && (timeout < 0 || timeout > kEndCheckMs)) timeout = kEndCheckMs;
    const int ready = poll(streams, 3, timeout);
    if (ready < 0) {
      if (errno != EINTR) reading.error = errno;
      continue;
    }
    const auto now = Clock::now();
    // Once the program has ended, whoever still holds its output is not waited for long.
    if (graceEnd && now >= *graceEnd) break;
    if (limit && now >= *limit) {
      if (!graceEnd) reading.cut = Cut::kTimeLimit;
      break;
    }
    if (streams[2].revents != 0) {
      streams[2].fd = -1;
      programEnded = true;
      graceEnd = now + options.grace;
    }
    for (int i = 0; i < 2; ++i) {
      pollfd& stream = streams[i];
      if (stream.fd < 0 || stream.revents == 0) continue;
      const ssize_t n = i == 0 ? output.ReadFrom(stream.fd) : errorOutput.ReadFrom(stream.fd);
      if (n == 0) stream.fd = -1;
      if (n < 0 && errno != EINTR && reading.error == 0) reading.error = errno;
    }
    if (options.outputLimit > 0 && output.Size() > options.outputLimit) {
      reading.cut = Cut::kOutputLimit;
    }
  }
  if (reading.cut == Cut::kOutputLimit) {
    output.Drop();  // a run over its limit serves nothing, so its output need not wait
  }
  output.MoveTo(completion.output);
  return reading;
}

errors::Error StartFailure(const std::string& path, int error) {
  return errors::Error("fork/exec " + path + ": " + errors::ErrnoText(error));
}

}  // namespace

Completion Run(const std::string& path, std::span<const std::string> args, const Options& options) {
  Completion completion;
  Pipe output;
  Pipe errorOutput;
  int pipeError = OpenPipe(output);
  if (pipeError == 0) pipeError = OpenPipe(errorOutput);
  if (pipeError != 0) {
    completion.status = StartFailure(path, pipeError);
    return completion;
  }

  // execve takes non-const strings for historical reasons; it does not change them.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawnError = Running().Start(
      [&](pid_t& started) {
        return Spawn(started, path.c_str(), argv.data(), output.writeEnd.Get(),
                     errorOutput.writeEnd.Get());
      },
      pid);
  if (spawnError != 0) {
    completion.status = StartFailure(path, spawnError);
    return completion;
  }
  Child child(pid, output.readEnd, errorOutput.readEnd);
  // Only the child may hold the write ends, so the reads end when the child's streams do.
  output.writeEnd.Reset();
  errorOutput.writeEnd.Reset();

  const Reading reading =
      ReadBoth(output.readEnd.Get(), errorOutput.readEnd.Get(), pid, options, completion);
  if (reading.cut != Cut::kNone) Running().Kill(pid);
  const int status = child.Wait();
  if (status < 0) {
    completion.status = errors::Error("wait for " + path + ": " + errors::ErrnoText(errno));
  } else if (reading.cut == Cut::kTimeLimit) {
    completion.status =
        errors::Error("killed after the time limit of " + text::FormatDuration(options.limit));
  } else if (reading.cut == Cut::kOutputLimit) {
    completion.status = errors::Error("output over the limit of " +
                                      std::to_string(options.outputLimit) + " bytes, killed");
  } else if (reading.error != 0) {
    completion.status =
        errors::Error("read output of " + path + ": " + errors::ErrnoText(reading.error));
  } else {
    completion.status = DescribeWaitStatus(status);
  }
  return completion;
}

namespace {

Options& Defaults() {
  static Options defaults{.limit = {}, .grace = std::chrono::seconds(1), .outputLimit = 0};
  return defaults;
}

}  // namespace

void SetDefaultOptions(const Options& options) {
  Defaults() = options;
}

const Options& DefaultOptions() {
  return Defaults();
}

void EndRunningPrograms(std::chrono::milliseconds grace) {
  Running().EndAll(grace);
}

}  // namespace exec
