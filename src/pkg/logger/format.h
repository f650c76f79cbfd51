#pragma once

#include <charconv>
#include <chrono>
#include <iterator>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/logger/logger.h"
#include "pkg/logger/time_cache.h"

// The line formats, as pure functions of an entry so that they can be checked line by line.
namespace morvane::logger {

// How each format names a level, and its terminal colour.
struct LevelNames {
  std::string_view word;    // text format: "warning"
  std::string_view name;    // file format: "WARNING"
  std::string_view badge;   // coloured text format: "WARN"
  std::string_view colour;  // the escape that selects its colour
};

[[nodiscard]] inline const LevelNames& NamesOf(Level level) {
  static constexpr LevelNames kNames[] = {
      {"error", "ERROR", "ERRO", "\x1b[31m"},
      {"warning", "WARNING", "WARN", "\x1b[33m"},
      {"info", "INFO", "INFO", "\x1b[36m"},
      {"debug", "DEBUG", "DEBU", "\x1b[37m"},
  };
  return kNames[static_cast<size_t>(level)];
}

struct Entry {
  Level level = Level::kInfo;
  std::string_view message;
  std::span<const Field> fields;
  std::chrono::system_clock::time_point time;
  // The place of the logging call; null when caller reporting is off.
  const std::source_location* caller = nullptr;
};

struct TextStyle {
  bool withTime = true;
  // Terminal colours; then the time shows as the whole seconds since `start`.
  bool colour = false;
  std::chrono::system_clock::time_point start;
};

// Appends the key=value line of `entry` (fields sorted by key) to `line`. `sorted` is scratch
// space that the caller keeps between entries.
void AppendTextLine(const Entry& entry, const TextStyle& style, TimeCache& times,
                    std::vector<const Field*>& sorted, std::string& line);

// Appends "[LEVEL] time  [file:line]: key=value ... message\n" to `line`.
void AppendFileLine(const Entry& entry, TimeCache& times, std::string& line);

// Appends `value` as the text format writes it: bare, or quoted and escaped.
void AppendTextValue(std::string_view value, std::string& line);

// Appends a decimal integer without allocating.
template <typename I>
void AppendInteger(I value, std::string& line) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  line.append(digits, end);
}

}  // namespace morvane::logger
