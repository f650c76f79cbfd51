// Feeds arbitrary text to the timeout reader of `sbd dump`. A timeout is only read when both
// timeout lines are there, and it is always a whole, finite, non-negative number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/metrics/collectors/sbd/text.h"

namespace {

bool IsWholeNumber(const std::optional<double>& value) {
  return !value || (std::isfinite(*value) && *value >= 0 && std::floor(*value) == *value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const morvane::sbd::SbdTextReader reader;
  const std::string_view dump(reinterpret_cast<const char*>(data), size);
  const auto timeouts = reader.parseSbdTimeouts(dump);
  if (!IsWholeNumber(timeouts.watchdog) || !IsWholeNumber(timeouts.msgwait)) __builtin_trap();
  if ((timeouts.watchdog || timeouts.msgwait) &&
      (dump.find("Timeout (watchdog) ") == std::string_view::npos ||
       dump.find("Timeout (msgwait) ") == std::string_view::npos)) {
    __builtin_trap();
  }
  return 0;
}
