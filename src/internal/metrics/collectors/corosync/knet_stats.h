#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"

namespace morvane::corosync {

// The statistics of one knet link to one node, as `corosync-cmapctl -m stats` prints them.
struct KnetLink {
  std::string NodeId;                  // the decimal after "node"
  std::string LinkId;                  // the decimal after "link"
  std::optional<uint64_t> DownCount;   // times the link went down
  std::optional<uint64_t> LatencyAve;  // average latency, microseconds

  bool operator==(const KnetLink&) const = default;
};

// Reads the "stats.knet.node<N>.link<L>.down_count (u32) = 3" and ".latency_ave" lines, one
// element per node and link in order of first appearance; all other lines are skipped (output
// without knet keys gives no link). A value of these two keys that is not an unsigned decimal
// fails: "stats.knet.node2.link0.down_count: want an unsigned integer, got \"x\"".
[[nodiscard]] errors::Result<std::vector<KnetLink>> ParseKnetStats(std::string_view stats);

}  // namespace morvane::corosync
