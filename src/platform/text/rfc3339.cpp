#include <ctime>
#include <string>

#include <fmt/format.h>

#include "platform/text/text.h"

namespace text {
namespace {

// Date, time and zone offset of `seconds` in the local zone (TZ honoured): "2024-01-30T10:52:56"
// and "+01:00" (or "Z"), with `fraction` between them.
std::string FormatLocal(const std::time_t seconds, const std::string_view fraction) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900L,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  out += fraction;
  if (tm.tm_gmtoff == 0) return out + "Z";
  // Offsets with seconds (old local mean times) lose them, as in every RFC 3339 writer.
  const long minutes = tm.tm_gmtoff / 60;
  const long absMinutes = minutes < 0 ? -minutes : minutes;
  return out +
         fmt::format("{}{:02d}:{:02d}", minutes < 0 ? '-' : '+', absMinutes / 60, absMinutes % 60);
}

struct SplitTime {
  std::time_t seconds;
  long nanos;  // 0 to 999999999, also before 1970
};

SplitTime Split(const std::chrono::system_clock::time_point t) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(t);
  return {
      static_cast<std::time_t>(seconds.time_since_epoch().count()),
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t - seconds).count())};
}

}  // namespace

std::string FormatRFC3339(const std::chrono::system_clock::time_point t) {
  return FormatLocal(Split(t).seconds, "");
}

std::string FormatRFC3339Nano(const std::chrono::system_clock::time_point t) {
  const SplitTime split = Split(t);
  if (split.nanos == 0) return FormatLocal(split.seconds, "");
  std::string fraction = fmt::format(".{:09d}", split.nanos);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return FormatLocal(split.seconds, fraction);
}

}  // namespace text
