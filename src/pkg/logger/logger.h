// pkg/logger/: the leveled key-value logger, its formats, and the rotated log file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "pkg/logger/time_cache.h"
#include "platform/errors/error.h"

// The leveled logger with key-value fields that every part of the exporter logs through.
namespace morvane::logger {

// From most to least severe; an entry is written when its level is at least as severe as the
// logger's.
enum class Level { kError, kWarning, kInfo, kDebug };

// A value of another kind, already in its text form: written by the text format, dropped by the
// file format.
struct OtherValue {
  std::string text;
};

// Unsigned integers keep their own alternative so that values above 2^63 are not wrapped into
// negative numbers.
using Value =
    std::variant<std::string, bool, int64_t, uint64_t, double, errors::Error,
                 std::chrono::system_clock::time_point, std::chrono::nanoseconds, OtherValue>;

struct Field {
  Field(std::string k, std::string_view v) : key(std::move(k)), value(std::string(v)) {}
  Field(std::string k, const char* v) : key(std::move(k)), value(std::string(v)) {}
  Field(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  Field(std::string k, bool v) : key(std::move(k)), value(v) {}
  template <typename I>
  requires(std::is_integral_v<I>&& std::is_signed_v<I> && !std::is_same_v<I, bool>)
      Field(std::string k, I v)
      : key(std::move(k)), value(static_cast<int64_t>(v)) {}
  template <typename I>
  requires(std::is_integral_v<I>&& std::is_unsigned_v<I> && !std::is_same_v<I, bool>)
      Field(std::string k, I v)
      : key(std::move(k)), value(static_cast<uint64_t>(v)) {}
  Field(std::string k, double v) : key(std::move(k)), value(v) {}
  Field(std::string k, errors::Error v) : key(std::move(k)), value(std::move(v)) {}
  Field(std::string k, std::chrono::system_clock::time_point v) : key(std::move(k)), value(v) {}
  Field(std::string k, std::chrono::nanoseconds v) : key(std::move(k)), value(v) {}
  Field(std::string k, OtherValue v) : key(std::move(k)), value(std::move(v)) {}

  std::string key;
  Value value;
};

// A format string checked at compile time, with the place of the logging call.
template <typename... Args>
struct FormatAt {
  template <typename S>
  consteval FormatAt(const S& s,  // implicit, so calls read Infof("...", args)
                     std::source_location w = std::source_location::current())
      : format(s), where(w) {}
  fmt::format_string<Args...> format;
  std::source_location where;
};

// The line formats. The text formats are key=value pairs (coloured when the output is a
// terminal); the file format is the log file's line with the caller's place.
enum class Format { kTextWithTime, kText, kFile };

class Output;  // where formatted lines go (output.h)

class Logger {
 public:
  // A logger in the initial state: level info, text format with time, standard error, no caller.
  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void Log(Level level, std::string_view message, std::initializer_list<Field> fields = {},
           std::source_location where = std::source_location::current());

  void Error(std::string_view message, std::initializer_list<Field> fields = {},
             std::source_location where = std::source_location::current()) {
    Log(Level::kError, message, fields, where);
  }
  void Warn(std::string_view message, std::initializer_list<Field> fields = {},
            std::source_location where = std::source_location::current()) {
    Log(Level::kWarning, message, fields, where);
  }
  void Info(std::string_view message, std::initializer_list<Field> fields = {},
            std::source_location where = std::source_location::current()) {
    Log(Level::kInfo, message, fields, where);
  }
  void Debug(std::string_view message, std::initializer_list<Field> fields = {},
             std::source_location where = std::source_location::current()) {
    Log(Level::kDebug, message, fields, where);
  }

  template <typename... Args>
  void Errorf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    Logf(Level::kError, f.where, f.format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void Warnf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    Logf(Level::kWarning, f.where, f.format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void Infof(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    Logf(Level::kInfo, f.where, f.format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void Debugf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    Logf(Level::kDebug, f.where, f.format, fmt::make_format_args(args...));
  }

  [[nodiscard]] bool Enabled(Level level) const {
    return level <= level_.load(std::memory_order_relaxed);
  }
  void SetLevel(Level level) { level_.store(level, std::memory_order_relaxed); }

  // Switches the line format; output and caller reporting stay.
  void SetFormat(Format format);
  // Sends every later entry to `output` (standard error when null) in `format`, with or without the
  // caller's place. One step under the write lock, so a concurrent entry sees the old setup or the
  // new one.
  void Redirect(std::unique_ptr<Output> output, Format format, bool reportCaller);

 private:
  // Formats the message only when the entry will be written; the message buffer lives on the
  // stack, so a short message costs no allocation.
  void Logf(Level level, std::source_location where, fmt::string_view format,
            fmt::format_args args) {
    if (!Enabled(level)) return;
    fmt::memory_buffer message;
    fmt::vformat_to(std::back_inserter(message), format, args);
    Log(level, std::string_view(message.data(), message.size()), {}, where);
  }
  void ReportFailure(const errors::Error& error);

  std::atomic<Level> level_{Level::kInfo};
  // Guards everything below: the setup, the reused buffers and the writes.
  std::mutex mu_;
  Format format_ = Format::kTextWithTime;
  bool reportCaller_ = false;
  std::unique_ptr<Output> output_;
  std::string line_;
  std::vector<const Field*> sorted_;
  TimeCache times_;
};

// The process-wide logger. It lives until the process ends and is never destroyed, so entries
// logged while other static objects are torn down still have a logger.
Logger& Default();

// Shorthands on the process-wide logger, e.g. logger::Infof("Loaded config file from: {}", p).
template <typename... Args>
void Errorf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  Default().Errorf<Args...>(f, std::forward<Args>(args)...);
}
template <typename... Args>
void Warnf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  Default().Warnf<Args...>(f, std::forward<Args>(args)...);
}
template <typename... Args>
void Infof(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  Default().Infof<Args...>(f, std::forward<Args>(args)...);
}
template <typename... Args>
void Debugf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  Default().Debugf<Args...>(f, std::forward<Args>(args)...);
}

inline void Error(std::string_view message, std::initializer_list<Field> fields = {},
                  std::source_location where = std::source_location::current()) {
  Default().Log(Level::kError, message, fields, where);
}
inline void Warn(std::string_view message, std::initializer_list<Field> fields = {},
                 std::source_location where = std::source_location::current()) {
  Default().Log(Level::kWarning, message, fields, where);
}
inline void Info(std::string_view message, std::initializer_list<Field> fields = {},
                 std::source_location where = std::source_location::current()) {
  Default().Log(Level::kInfo, message, fields, where);
}
inline void Debug(std::string_view message, std::initializer_list<Field> fields = {},
                  std::source_location where = std::source_location::current()) {
  Default().Log(Level::kDebug, message, fields, where);
}

}  // namespace morvane::logger
