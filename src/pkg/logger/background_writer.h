#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace morvane::logger {

// Writes to a descriptor from a thread of its own, so that a reader who stops reading (a stalled
// journal behind standard error) never blocks the caller. What waits is bounded: a line that
// does not fit is dropped and counted, and once writing works again a line says how many were
// lost.
class BackgroundWriter {
 public:
  BackgroundWriter(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {}
  // Writes what is queued, then stops the thread (the process-wide writer is never destroyed).
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues `line` whole, or drops it when it does not fit. Never waits for the descriptor.
  void Write(std::string_view line);
  // Waits until everything queued has been written, or until `deadline`: for the exit path.
  void Flush(std::chrono::steady_clock::time_point deadline);

 private:
  void Drain();

  const int fd_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable drained_;
  std::string pending_;
  std::size_t dropped_ = 0;
  bool busy_ = false;  // the thread holds taken bytes not yet written
  bool stopping_ = false;
  std::thread thread_;  // started by the first write
};

// Standard error, with room for 1 MiB of lines: the process-wide writer that every log line and
// failure report for standard error goes through.
BackgroundWriter& StandardError();

}  // namespace morvane::logger
