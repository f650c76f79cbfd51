/*
 * Arbitrary bytes through the byte size reader, whose result is dropped.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)text::ParseByteSize(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
