// Feeds bytes to the crm_mon status decoder. Whatever the bytes, decoding either fails with a
// message or succeeds; and once it succeeds, what follows the first element is never read, so
// appending garbage changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/metrics/collectors/pacemaker/crmmon/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto root = morvane::pacemaker::crmmon::Decode(input);
  if (!root) {
    if (root.error().Text().empty()) __builtin_trap();
    return 0;
  }
  const auto again = morvane::pacemaker::crmmon::Decode(std::string(input) + "</<&\xff garbage");
  if (!again || again->Nodes.size() != root->Nodes.size() ||
      again->Resources.size() != root->Resources.size()) {
    __builtin_trap();
  }
  return 0;
}
