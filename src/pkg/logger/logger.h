#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "platform/errors/error.h"

// The leveled logger with key-value fields that every part of the exporter logs through.
namespace logger {

enum class Level { kError, kWarning, kInfo, kDebug };

// A value of another kind, already in its text form: written by the text format, dropped by the
// file format.
struct OtherValue {
  std::string text;
};

using Value = std::variant<std::string, bool, int64_t, double, errors::Error,
                           std::chrono::system_clock::time_point, std::chrono::nanoseconds,
                           OtherValue>;

struct Field {
  Field(std::string k, std::string_view v) : key(std::move(k)), value(std::string(v)) {}
  Field(std::string k, const char* v) : key(std::move(k)), value(std::string(v)) {}
  Field(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  Field(std::string k, bool v) : key(std::move(k)), value(v) {}
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Field(std::string k, I v) : key(std::move(k)), value(static_cast<int64_t>(v)) {}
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
  consteval FormatAt(const S& s,  // NOLINT: implicit, so calls read Infof("...", args)
                     std::source_location w = std::source_location::current())
      : format(s), where(w) {}
  fmt::format_string<Args...> format;
  std::source_location where;
};

class Output;  // where formatted lines go (output.h)

class Logger {
 public:
  // A logger in the initial state: level info, text format with time, standard error.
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
    Logf(Level::kError, f.where, fmt::vformat(f.format, fmt::make_format_args(args...)));
  }
  template <typename... Args>
  void Warnf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    Logf(Level::kWarning, f.where, fmt::vformat(f.format, fmt::make_format_args(args...)));
  }
  template <typename... Args>
  void Infof(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    Logf(Level::kInfo, f.where, fmt::vformat(f.format, fmt::make_format_args(args...)));
  }
  template <typename... Args>
  void Debugf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    Logf(Level::kDebug, f.where, fmt::vformat(f.format, fmt::make_format_args(args...)));
  }

  [[nodiscard]] bool Enabled(Level level) const;

  // ... level, format and output switching for Init/InitDefaultLog are declared by the
  // implementation.

 private:
  void Logf(Level level, std::source_location where, std::string message);
};

// The process-wide logger.
Logger& Default();

// Shorthands on the process-wide logger, e.g. logger::Infof("Loaded config file from: {}", p).
template <typename... Args>
void Errorf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args);
// ... Warnf, Infof, Debugf, Error, Warn, Info, Debug likewise.

}  // namespace logger
