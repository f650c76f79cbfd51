// The proleptic Gregorian calendar, shared by the date parsers of this directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace text::civil {

[[nodiscard]] constexpr bool IsLeap(const int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

[[nodiscard]] constexpr int DaysIn(const int month, const int64_t year) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// Days from 1970-01-01 to the given date (month 1 to 12), counted in 400-year eras that start on
// March 1st so that the leap day ends each year.
[[nodiscard]] constexpr int64_t DaysFromCivil(int64_t year, const int month, const int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace text::civil
