#pragma once

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "pkg/logger/output.h"

namespace morvane::logger::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "logger-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] std::string Path(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sends everything written on descriptor `fd` (standard error, standard output) to a temporary
// file until Text() or the end of the scope.
class FdCapture {
 public:
  explicit FdCapture(int fd) : fd_(fd), saved_(dup(fd)) {
    char name[] = "/tmp/logger-capture-XXXXXX";
    file_ = mkstemp(name);
    unlink(name);
    std::fflush(nullptr);
    dup2(file_, fd_);
  }
  ~FdCapture() {
    Restore();
    close(file_);
  }
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;

  // Everything captured so far.
  [[nodiscard]] std::string Text() const {
    std::string text(static_cast<size_t>(lseek(file_, 0, SEEK_END)), '\0');
    if (pread(file_, text.data(), text.size(), 0) < 0) text.clear();
    return text;
  }
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }

 private:
  int fd_;
  int saved_;
  int file_ = -1;
};

// Keeps the lines a logger writes, and plays a terminal when asked.
class StringOutput final : public Output {
 public:
  explicit StringOutput(std::string& text, bool terminal = false)
      : text_(text), terminal_(terminal) {}
  errors::Result<size_t> Write(std::string_view bytes) override {
    text_ += bytes;
    return bytes.size();
  }
  [[nodiscard]] bool IsTerminal() const override { return terminal_; }

 private:
  std::string& text_;
  bool terminal_;
};

// Sets the zone of local time for one test: CET/CEST without needing the zone database.
inline void UseZone(const char* zone = "CET-1CEST,M3.5.0,M10.5.0/3") {
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace morvane::logger::testing
