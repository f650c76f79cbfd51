// platform/proc/: the running process as /proc shows it, for the process_* metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/errors/result.h"

// What the kernel says of the running process under /proc: CPU time, memory, start time and
// descriptors, as Prometheus client libraries report them.
namespace proc {

// The fields of /proc/PID/stat that the process metrics use.
struct Stat {
  uint64_t userTicks = 0;    // utime, in clock ticks
  uint64_t systemTicks = 0;  // stime, in clock ticks
  uint64_t startTicks = 0;   // starttime, in clock ticks after boot
  uint64_t virtualBytes = 0;
  uint64_t residentPages = 0;
};

// Parses the one line of /proc/PID/stat. The command name (field 2) is in parentheses and may
// itself hold blanks and parentheses, so the fields are counted from the last ')'.
[[nodiscard]] errors::Result<Stat> ParseStat(std::string_view text);

// The boot time in seconds since the epoch: the "btime" line of /proc/stat.
[[nodiscard]] errors::Result<uint64_t> ParseBootTime(std::string_view text);

// The soft limit of "Max open files" in /proc/PID/limits; none when it is "unlimited".
[[nodiscard]] errors::Result<std::optional<uint64_t>> ParseMaxOpenFiles(std::string_view text);

// One reading of the running process; a field that could not be read stays empty.
struct Self {
  std::optional<double> cpuSeconds;
  std::optional<double> residentBytes;
  std::optional<double> virtualBytes;
  std::optional<double> startTimeSeconds;
  std::optional<double> openFds;
  std::optional<double> maxFds;
};

// Reads /proc/self/stat, /proc/stat, /proc/self/fd and /proc/self/limits.
[[nodiscard]] Self ReadSelf();

}  // namespace proc
