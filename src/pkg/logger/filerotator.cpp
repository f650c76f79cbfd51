#include "pkg/logger/filerotator.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "pkg/logger/file.h"

namespace morvane::logger {
namespace {

constexpr int kCreateFlags = O_RDWR | O_CREAT | O_TRUNC;
constexpr int kAppendFlags = O_WRONLY | O_APPEND;
constexpr mode_t kFileMode = 0666;  // before the process's file-creation mask
constexpr mode_t kDirMode = 0755;

errors::Error RenameError(const std::string& from, const std::string& to, int err) {
  return file::PathError("rename", from + " " + to, err);
}

std::chrono::system_clock::time_point ModificationTime(const struct stat& st) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

FileRotator::FileRotator(std::string basePath, int64_t maxSize, std::chrono::nanoseconds maxAge,
                         Clock now)
    : basePath_(std::move(basePath)), maxSize_(maxSize), maxAge_(maxAge), now_(std::move(now)) {}

FileRotator::~FileRotator() {
  if (current_ >= 0) close(current_);
}

errors::Result<size_t> FileRotator::Write(std::string_view bytes) {
  if (auto ready = setupCurrent(); !ready) return std::move(ready).error();
  if (shouldRotate()) {
    if (auto rotated = rotate(); !rotated) return std::move(rotated).error();
  }
  // A failed write counts too: on a full disk nothing would grow the count, the file would never
  // rotate, and the space that dropping the oldest copy frees would never come.
  size_ += static_cast<int64_t>(bytes.size());
  return file::WriteAll(current_, bytes, basePath_);
}

errors::Result<void> FileRotator::Close() {
  if (current_ < 0) return {};
  // Linux releases the descriptor even when close fails, so it is never closed twice.
  if (close(std::exchange(current_, -1)) != 0) return file::PathError("close", basePath_, errno);
  return {};
}

errors::Result<void> FileRotator::setupCurrent() {
  struct stat st {};
  if (current_ >= 0) {
    // A log file removed under the running process (by hand, by a clean-up) would take every
    // later entry out of sight until the next rotation: start a new one instead.
    if (fstat(current_, &st) != 0 || st.st_nlink > 0) return {};
    (void)Close();
  }
  if (stat(basePath_.c_str(), &st) != 0) {
    if (errno != ENOENT) return file::PathError("stat", basePath_, errno);
    return createCurrent();
  }
  auto fd = file::OpenRegular(basePath_, kAppendFlags, kFileMode);
  if (!fd) return std::move(fd).error();
  current_ = *fd;
  size_ = st.st_size;
  startTime_ = ModificationTime(st);
  return {};
}

bool FileRotator::shouldRotate() const {
  return size_ > maxSize_ || now_() - startTime_ > maxAge_;
}

// When closing or moving the files fails, the base file is opened again for appending with its
// byte count and start time kept: the rotator is back where it was before the attempt, so the
// next write tries the rotation again and writing resumes once the cause is gone (a copy that
// could not be removed, say). If even that open fails, there is no current file and the next
// write runs the set-up.
errors::Result<void> FileRotator::rotate() {
  auto closed = Close();
  auto moved = closed ? shiftCopies() : std::move(closed);
  if (!moved) {
    auto fd = file::OpenRegular(basePath_, kAppendFlags, kFileMode);
    current_ = fd ? *fd : -1;
    return moved;
  }
  return createCurrent();
}

// Removes the oldest copy, moves the others one number up (gaps move along) and the base file to
// copy 1.
errors::Result<void> FileRotator::shiftCopies() {
  for (int n = kKeepFiles - 1; n >= 1; --n) {
    const std::string copy = getLogPath(n);
    struct stat st {};
    if (stat(copy.c_str(), &st) != 0) continue;
    if (n == kKeepFiles - 1) {
      if (std::remove(copy.c_str()) != 0) return file::PathError("remove", copy, errno);
    } else if (const std::string next = getLogPath(n + 1);
               std::rename(copy.c_str(), next.c_str()) != 0) {
      return RenameError(copy, next, errno);
    }
  }
  const std::string first = getLogPath(1);
  if (std::rename(basePath_.c_str(), first.c_str()) != 0) {
    return RenameError(basePath_, first, errno);
  }
  return {};
}

// A fresh, empty base file: its byte count starts at 0 and its age now. (Counting from 0 also
// after a failed creation, so a retried creation never rotates an empty file in.)
errors::Result<void> FileRotator::createCurrent() {
  auto fd = file::OpenRegular(basePath_, kCreateFlags, kFileMode);
  if (!fd) return std::move(fd).error();
  current_ = *fd;
  size_ = 0;
  startTime_ = now_();
  return {};
}

std::string FileRotator::getLogPath(int n) const {
  return fmt::format("{}.{}", basePath_, n);
}

std::unique_ptr<FileRotator> NewFileRotator(std::string_view path, int64_t maxSize,
                                            std::chrono::nanoseconds maxAge,
                                            FileRotator::Clock now) {
  const std::string dir = file::Dir(path);
  if (file::NotExist(dir)) {
    // Ignored here: a directory that cannot be made fails every write, which reports it.
    (void)file::MkdirAll(dir, kDirMode);
  }
  return std::make_unique<FileRotator>(std::string(path), maxSize, maxAge, std::move(now));
}

}  // namespace morvane::logger
