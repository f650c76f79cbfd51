// Feeds arbitrary text to the SBD_DEVICE line reader. Every device it lists is a non-empty run
// of path characters (ASCII letters, digits, "_", "-", "/") and inner white space, trimmed, and
// never holds the ";" that separates devices.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/metrics/collectors/sbd/text.h"

namespace {

bool IsPathChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '/';
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const morvane::sbd::SbdTextReader reader;
  const std::string_view config(reinterpret_cast<const char*>(data), size);
  for (const auto& device : reader.getSbdDevices(config)) {
    if (device.empty() || !IsPathChar(device.front()) || !IsPathChar(device.back())) {
      __builtin_trap();
    }
    for (const char c : device) {
      if (!IsPathChar(c) && !IsSpace(c)) __builtin_trap();
    }
  }
  return 0;
}
