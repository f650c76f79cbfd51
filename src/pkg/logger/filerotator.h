#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pkg/logger/output.h"
#include "platform/errors/result.h"

namespace morvane::logger {

// Number of log files kept, the current one included: the base file and copies .1 to .4.
inline constexpr int kKeepFiles = 5;

// The log file, rotated by size and by age. Copies are named "<base>.<n>", .1 the newest. It
// takes no lock: the logger calls it under its own.
class FileRotator final : public Output {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Stores the settings; the file is opened by the first write. See NewFileRotator.
  FileRotator(std::string basePath, int64_t maxSize, std::chrono::nanoseconds maxAge, Clock now);
  ~FileRotator() override;
  FileRotator(const FileRotator&) = delete;
  FileRotator& operator=(const FileRotator&) = delete;

  // Opens the file if needed (also when the open one has been removed), rotates it when it is
  // over a limit, then writes `bytes` with one write(2). Each failure returns its error with
  // nothing written; the next write starts over. Bytes that failed to be written count toward
  // the size all the same, so a full disk leads to rotations, which free the oldest copy.
  [[nodiscard]] errors::Result<size_t> Write(std::string_view bytes) override;
  // Closes the current file, if there is one.
  [[nodiscard]] errors::Result<void> Close();

 private:
  [[nodiscard]] errors::Result<void> setupCurrent();
  [[nodiscard]] bool shouldRotate() const;
  [[nodiscard]] errors::Result<void> rotate();
  [[nodiscard]] errors::Result<void> shiftCopies();
  [[nodiscard]] errors::Result<void> createCurrent();
  [[nodiscard]] std::string getLogPath(int n) const;

  std::string basePath_;
  int64_t maxSize_;
  std::chrono::nanoseconds maxAge_;
  Clock now_;
  int current_ = -1;  // the open log file, or -1
  int64_t size_ = 0;
  std::chrono::system_clock::time_point startTime_;
};

// The log file writer for `path`: rotates when the file holds more than `maxSize` bytes or is
// older than `maxAge`. Creates the missing directory of `path` (mode 0755); a failure to do so is
// left to show at the first write. `now` reads the clock.
[[nodiscard]] std::unique_ptr<FileRotator> NewFileRotator(
    std::string_view path, int64_t maxSize, std::chrono::nanoseconds maxAge,
    FileRotator::Clock now = [] { return std::chrono::system_clock::now(); });

}  // namespace morvane::logger
