// platform/text/: durations, byte sizes, numbers, floats, dates, quoting, UTF-8 checks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors/result.h"

// Text forms of numbers, sizes, durations and dates, as the exporter reads and writes them.
namespace text {

using Duration = std::chrono::nanoseconds;

// Parses a duration: an optional sign, then one or more decimal numbers (with an optional
// fraction), each followed by a unit ns, us, µs, ms, s, m or h ("1.5s", "2m30s", "-300ms");
// a bare "0" needs no unit. Overflow of signed 64-bit nanoseconds is an error. Errors name the
// offending text, e.g. `time: invalid duration "abc"`.
[[nodiscard]] errors::Result<Duration> ParseDuration(std::string_view text);

// Formats a duration the usual way: "1s", "1m30s", "1.5s", "2h0m0s", "300ms", "1.5µs", "0s".
[[nodiscard]] std::string FormatDuration(Duration d);

// Reads a command-line integer: a decimal number that may have a fraction or an exponent, the
// fraction cut off toward zero ("2.9" gives 2, "1e2" gives 100). "abc" is a syntax error.
[[nodiscard]] errors::Result<int64_t> ParseFlagInteger(std::string_view text);

// Reads a human byte size ("10MB", "10 mb", "1,000", "1.5KiB") into bytes, up to 2^64 - 1.
// Errors: an invalid number, "too large: <input>", "unhandled size name: <unit>".
[[nodiscard]] errors::Result<uint64_t> ParseByteSize(std::string_view text);

// Shortest text that reads back as the same double, in exponent form when the decimal exponent
// is below -4 or at least 6: "0.5", "999999", "1e+06", "1.706611976e+09", "+Inf", "-Inf", "NaN".
[[nodiscard]] std::string FormatFloat(double value);

// RFC 3339 in local time, to the second: "2024-01-30T10:52:56+01:00" (Z for UTC).
[[nodiscard]] std::string FormatRFC3339(std::chrono::system_clock::time_point t);

// RFC 3339 in local time with up to nine fraction digits, trailing zeros dropped (and the point
// with them when nothing is left): "2024-01-30T10:52:56.5+01:00".
[[nodiscard]] std::string FormatRFC3339Nano(std::chrono::system_clock::time_point t);

// Parses a date as asctime(3) prints it, without the newline ("Tue Jan 30 10:52:56 2024"),
// taken as UTC, and returns the Unix time in whole seconds.
[[nodiscard]] errors::Result<int64_t> ParseAsctime(std::string_view text);

// Parses a UTC date and time as Pacemaker writes it, "2026-12-15 20:18:34Z" or with a fraction
// of a second, "2026-12-15 20:21:24.813051Z", and returns the Unix time in seconds with the
// fraction kept to the microsecond.
[[nodiscard]] errors::Result<double> ParseUtcTime(std::string_view text);

}  // namespace text
