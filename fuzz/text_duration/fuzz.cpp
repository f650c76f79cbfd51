#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text/text.h"

// Any text either fails or gives a duration whose usual text form reads back to the same value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto d = text::ParseDuration(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!d) return 0;
  const auto back = text::ParseDuration(text::FormatDuration(*d));
  if (!back || *back != *d) std::abort();
  return 0;
}
