// Arbitrary bytes as the web configuration file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/webconfig/web_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)webconfig::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "/etc");
  return 0;
}
