// The log file's line format:
// "[%levelname%] %time%  [%filename%:%lineno%]: %extends% %message%\n".
#include <cstdlib>
#include <iterator>
#include <time.h>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "pkg/logger/format.h"

namespace morvane::logger {
namespace {

// "2006-01-02 15:04:05.999999999 -0700 MST": local date, time with fraction, numeric offset and
// zone name.
void AppendTimePoint(std::chrono::system_clock::time_point t, std::string& line) {
  // Rounds down before 1970 as well: half a second before the epoch gives -1, where a cast would
  // give 0.
  const time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  struct tm local {};
  // Fills a struct of this call's own, so threads do not share a result as they would with
  // localtime.
  localtime_r(&seconds, &local);
  auto out = std::back_inserter(line);
  fmt::format_to(out, "{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  AppendFraction(t, line);
  // Minutes east of UTC. An offset of -12600 seconds becomes -210 and prints as "-0330"; the sign
  // is written apart, so hours and minutes are both taken from the absolute value.
  const long offset = local.tm_gmtoff / 60;
  fmt::format_to(out, " {}{:02d}{:02d} {}", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                 std::abs(offset) % 60, local.tm_zone != nullptr ? local.tm_zone : "");
}

// Strings, booleans, integers and points in time are written; other kinds are left out.
void AppendExtend(const Field& field, std::string& line) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // A kind not listed loses its key as well, so floating-point numbers, errors and durations
        // leave no trace in the line. The compile-time branches are required: AppendInteger would
        // not compile for a string.
        constexpr bool kWritten = std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                                  std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> ||
                                  std::is_same_v<T, std::chrono::system_clock::time_point>;
        if constexpr (kWritten) {
          line += field.key;
          line += '=';
          if constexpr (std::is_same_v<T, std::string>) {
            line += value;
          } else if constexpr (std::is_same_v<T, bool>) {
            line += value ? "true" : "false";
          } else if constexpr (std::is_same_v<T, std::chrono::system_clock::time_point>) {
            AppendTimePoint(value, line);
          } else {
            AppendInteger(value, line);
          }
          line += ' ';
        }
      },
      field.value);
}

}  // namespace

// An info entry "up" with the field a=1 and no caller ends in "  : a=1  up" after the time: each
// field brings a trailing space, and one more precedes the message.
void AppendFileLine(const Entry& entry, TimeCache& times, std::string& line) {
  line += '[';
  line += NamesOf(entry.level).name;
  line += "] ";
  times.AppendNano(entry.time, line);
  line += "  ";
  if (entry.caller != nullptr) {
    line += '[';
    // Written as the compiler recorded it, with any directories it contains.
    line += entry.caller->file_name();
    line += ':';
    AppendInteger(entry.caller->line(), line);
    line += ']';
  }
  line += ": ";
  // Fields keep the order of the logging call here, whereas the text format sorts them.
  for (const Field& field : entry.fields) AppendExtend(field, line);
  line += ' ';
  line += entry.message;
  line += '\n';
}

}  // namespace morvane::logger
