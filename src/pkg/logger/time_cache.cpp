/*
 * Turns time points into RFC 3339 text: Seconds reformats only when the whole second changes, and
 * AppendNano splices the fraction from AppendFraction into that text before the zone.
 */
#include "pkg/logger/time_cache.h"

#include <algorithm>

#include "platform/text/text.h"

namespace morvane::logger {

using std::chrono::system_clock;

std::string_view TimeCache::Seconds(system_clock::time_point t) {
  const auto whole = std::chrono::floor<std::chrono::seconds>(t);
  const int64_t second = whole.time_since_epoch().count();
  if (second != second_) {
    text_ = text::FormatRFC3339(whole);
    second_ = second;
  }
  // The view points into text_, so it holds only until a call with another second.
  return text_;
}

void TimeCache::AppendNano(system_clock::time_point t, std::string& out) {
  const std::string_view seconds = Seconds(t);
  // The zone (Z or +hh:mm) follows the seconds field; the fraction goes in between.
  const size_t zone = std::min(seconds.find_first_of("Z+-", seconds.find('T')), seconds.size());
  out.append(seconds.substr(0, zone));
  AppendFraction(t, out);
  out.append(seconds.substr(zone));
}

void AppendFraction(system_clock::time_point t, std::string& out) {
  int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      t - std::chrono::floor<std::chrono::seconds>(t))
                      .count();
  // Past this return some digit is non-zero, so the trimming loop below must stop: 500000000 gives
  // .500000000, cut to length 2, .5.
  if (nanos == 0) return;
  char digits[10] = {'.'};
  for (int i = 9; i >= 1; --i, nanos /= 10) digits[i] = static_cast<char>('0' + nanos % 10);
  size_t length = 10;
  while (digits[length - 1] == '0') --length;
  out.append(digits, length);
}

}  // namespace morvane::logger
