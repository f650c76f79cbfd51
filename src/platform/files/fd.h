// platform/files/: descriptors owned by an object, and reading a whole file.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace files {

// Owns one file descriptor and closes it when it goes out of scope, so no early return leaks it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  [[nodiscard]] int Get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it from now on.
  [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd readEnd;
  Fd writeEnd;
};

// Opens a pipe whose ends close on exec, so a program started by another thread at the same
// time never inherits them. Returns 0 or the errno of the failure.
[[nodiscard]] inline int OpenPipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  pipe.readEnd = Fd(ends[0]);
  pipe.writeEnd = Fd(ends[1]);
  return 0;
}

}  // namespace files
