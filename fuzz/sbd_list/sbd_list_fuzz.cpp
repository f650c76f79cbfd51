// Feeds arbitrary text to the reader of `sbd -d DEV list`. Every slot it returns has a number,
// a node and a message, none of them holding a tab or a newline.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/metrics/collectors/sbd/slots.h"

namespace {

bool IsField(std::string_view text) {
  return !text.empty() && text.find_first_of("\t\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto slots =
      morvane::sbd::ParseSlotList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!slots) return 0;
  for (const auto& slot : *slots) {
    if (!IsField(slot.Number) || !IsField(slot.Node) || !IsField(slot.Message)) __builtin_trap();
  }
  return 0;
}
