#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace morvane::sbd {

// The two timeouts of one device header, each present only when its number could be read.
struct SbdTimeouts {
  std::optional<double> watchdog;
  std::optional<double> msgwait;
};

// The devices of an SBD_DEVICE value: whatever stands between the ";" separators (a by-path name
// holds dots and colons), without the white space around it; empty pieces are no device.
[[nodiscard]] std::vector<std::string> SplitDevices(std::string_view list);

// Reads the device list of the SBD configuration and the timeouts of `sbd -d DEV dump`. The
// patterns are compiled once, when the reader is built; a reader is used by many threads at once.
class SbdTextReader {
 public:
  SbdTextReader();

  // The devices of the first line of the shape SBD_DEVICE="/dev/a;/dev/b" (quotes optional;
  // a device is any text between the ";" separators, without the blanks around it), in file
  // order, duplicates kept. Empty when no line has that shape.
  [[nodiscard]] std::vector<std::string> getSbdDevices(std::string_view config) const;

  // The numbers of the "Timeout (watchdog) : N" and "Timeout (msgwait)  : N" lines of a dump;
  // nothing unless both lines are there.
  [[nodiscard]] SbdTimeouts parseSbdTimeouts(std::string_view dump) const;

 private:
  RE2 msgwaitLine_;
  RE2 watchdogLine_;
};

}  // namespace morvane::sbd
