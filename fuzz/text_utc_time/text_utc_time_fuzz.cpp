// Feeds arbitrary text to the reader of Pacemaker's UTC times: a time it reads is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto time = text::ParseUtcTime(std::string_view(reinterpret_cast<const char*>(data), size));
  if (time && !std::isfinite(*time)) __builtin_trap();
  return 0;
}
