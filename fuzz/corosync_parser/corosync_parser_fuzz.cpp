// Feeds the configuration tool's and the quorum tool's output (the input split at its first NUL)
// to the Corosync status parser. Whatever the bytes, a parse either fails under one of its
// "... parsing failed" contexts or yields a status with a node id and a ring id.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/metrics/collectors/corosync/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto parser = morvane::corosync::NewParser();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view cfgtool = input.substr(0, nul);
  const std::string_view quorumtool =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  const auto status = parser->Parse(cfgtool, quorumtool);
  if (status && (status->NodeId.empty() || status->RingId.empty())) __builtin_trap();
  if (!status && status.error().Text().find(" parsing failed: ") == std::string_view::npos) {
    __builtin_trap();
  }
  return 0;
}
