/*
 * Checks that time points become RFC 3339 text in the process's local zone, with and without a
 * fraction. Each test fixes the zone through ScopedZone, builds its moments with At and compares
 * whole strings. The zone lives in the environment and in the C library's state, which the whole
 * process shares, so these tests must not run beside threads that read local time.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace text {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// 2024-01-30T10:52:56Z
constexpr seconds kJan30{1706611976};
// 2024-07-01T12:00:00Z
constexpr seconds kJul1{1719835200};

// Runs a test under a fixed zone and puts the previous TZ back afterwards. POSIX zone strings
// need no time zone database on the machine.
class ScopedZone {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. tzset
  // then makes the C library take up the new zone.
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // An unset TZ is put back as unset, not as an empty string, since the two can mean different
  // zones.
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would restore TZ a second time.
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

system_clock::time_point At(const nanoseconds since_epoch) {
  // The clock's tick may be coarser than a nanosecond, so the cast is explicit; the nanosecond
  // cases below need a tick that fine.
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(since_epoch));
}

TEST(FormatRFC3339Test, LocalTimeWithZoneOffset) {
  struct Case {
    const char* zone;
    seconds t;
    const char* want;
  };
  // POSIX zone strings count offsets west of UTC, so the sign turns round: IST-5:30 is written
  // +05:30. A zero offset is written Z.
  const Case cases[] = {
      {"UTC0", kJan30, "2024-01-30T10:52:56Z"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kJan30, "2024-01-30T11:52:56+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kJul1, "2024-07-01T14:00:00+02:00"},
      {"EST5EDT,M3.2.0,M11.1.0", kJan30, "2024-01-30T05:52:56-05:00"},
      {"IST-5:30", kJan30, "2024-01-30T16:22:56+05:30"},
      {"NST3:30", kJan30, "2024-01-30T07:22:56-03:30"},
      {"UTC0", seconds(0), "1970-01-01T00:00:00Z"},
      {"UTC0", seconds(-1), "1969-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    // The guard lives for one row, so the next row starts from the original TZ.
    const ScopedZone zone(c.zone);
    EXPECT_EQ(FormatRFC3339(At(c.t)), c.want) << c.zone;
  }
}

TEST(FormatRFC3339Test, SecondsFormDropsTheFraction) {
  const ScopedZone zone("UTC0");
  // Rounding would give 10:52:57 here.
  EXPECT_EQ(FormatRFC3339(At(kJan30 + nanoseconds(999999999))), "2024-01-30T10:52:56Z");
}

TEST(FormatRFC3339NanoTest, FractionWithoutTrailingZeros) {
  struct Case {
    nanoseconds t;
    const char* want;
  };
  const Case cases[] = {
      {kJan30, "2024-01-30T10:52:56Z"},
      {kJan30 + nanoseconds(500000000), "2024-01-30T10:52:56.5Z"},
      {kJan30 + nanoseconds(123456789), "2024-01-30T10:52:56.123456789Z"},
      {kJan30 + nanoseconds(100), "2024-01-30T10:52:56.0000001Z"},
      {kJan30 + nanoseconds(120000000), "2024-01-30T10:52:56.12Z"},
      // Before 1970 the fraction still counts forward from the whole second below.
      {nanoseconds(-1500000000), "1969-12-31T23:59:58.5Z"},
      {nanoseconds(-1), "1969-12-31T23:59:59.999999999Z"},
  };
  const ScopedZone zone("UTC0");
  for (const Case& c : cases) EXPECT_EQ(FormatRFC3339Nano(At(c.t)), c.want);
}

TEST(FormatRFC3339NanoTest, KeepsTheLocalOffset) {
  const ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(FormatRFC3339Nano(At(kJul1 + nanoseconds(250000000))), "2024-07-01T14:00:00.25+02:00");
}

}  // namespace
}  // namespace text
