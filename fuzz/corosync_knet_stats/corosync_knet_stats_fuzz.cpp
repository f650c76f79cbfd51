// Feeds arbitrary text to the reader of `corosync-cmapctl -m stats`. Each link it returns was
// named by a line of the input and carries at least one of the two values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/metrics/collectors/corosync/knet_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view stats(reinterpret_cast<const char*>(data), size);
  const auto links = morvane::corosync::ParseKnetStats(stats);
  if (!links) return 0;
  for (const auto& link : *links) {
    if (!link.DownCount && !link.LatencyAve) __builtin_trap();
    const std::string name = "stats.knet.node" + link.NodeId + ".link" + link.LinkId + ".";
    if (stats.find(name) == std::string_view::npos) __builtin_trap();
  }
  return 0;
}
