#include "pkg/logger/background_writer.h"

#include <algorithm>
#include <cerrno>
#include <limits.h>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "pkg/logger/file.h"
#include "platform/lifetime/forever.h"

namespace morvane::logger {

namespace {

// Writes what `fd` takes at once, in pieces no larger than the pipe's atomic size, each only
// after poll said there is room for it; returns what is left. A failing descriptor takes
// everything: there is nowhere to report what it lost.
std::string_view WriteWhatFits(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
    const int rc = poll(&ready, 1, 0);
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0) return bytes;
    if (rc < 0 || (ready.revents & POLLOUT) == 0) return {};
    const ssize_t n = write(fd, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

void BackgroundWriter::Write(std::string_view line) {
  {
    const std::lock_guard lock(mutex_);
    // While nothing waits, a reader keeping up gets the line at once, in order with what the
    // process writes next.
    if (pending_.empty() && !busy_ && dropped_ == 0) {
      const std::size_t whole = line.size();
      line = WriteWhatFits(fd_, line);
      if (line.empty()) return;
      if (line.size() < whole) {
        // The rest of a line begun is kept whatever the room, so that no line is cut.
        pending_.append(line);
        line = {};
      }
    }
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Drain(); });
      } catch (const std::system_error&) {
        // No thread to be had now: the line is queued and the next write tries again.
      }
    }
    if (!line.empty() && pending_.size() + line.size() > capacity_) {
      ++dropped_;
      return;
    }
    pending_.append(line);
  }
  queued_.notify_one();
}

BackgroundWriter::~BackgroundWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::Flush(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return;
  drained_.wait_until(lock, deadline, [&] { return pending_.empty() && !busy_; });
}

void BackgroundWriter::Drain() {
  std::string taken;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      drained_.notify_all();
      queued_.wait(lock, [&] { return !pending_.empty() || dropped_ > 0 || stopping_; });
      if (stopping_ && pending_.empty()) return;
      taken.swap(pending_);
      if (dropped_ > 0) {
        // Said only now that writing works again (the queue had room for this line).
        taken += fmt::format("{} log lines dropped while standard error was blocked\n", dropped_);
        dropped_ = 0;
      }
      busy_ = true;
    }
    // A failing descriptor loses what was taken: there is nowhere else to report it.
    (void)file::WriteAll(fd_, taken, "/dev/stderr");
    taken.clear();
    if (taken.capacity() > capacity_) std::string().swap(taken);
  }
}

BackgroundWriter& StandardError() {
  struct Writer : BackgroundWriter {
    Writer() : BackgroundWriter(STDERR_FILENO, std::size_t{1} << 20) {}
  };
  return lifetime::Forever<Writer>();
}

}  // namespace morvane::logger
