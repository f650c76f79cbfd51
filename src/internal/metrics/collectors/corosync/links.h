#pragma once

#include <string_view>
#include <vector>

#include "internal/metrics/collectors/corosync/parser.h"

namespace morvane::corosync {

// Reads the link blocks that Corosync 3.1 and later print for `corosync-cfgtool -s` (knet):
//
//   LINK ID 0 udp
//           addr    = 10.0.10.11
//           status:
//                   nodeid:          1:     localhost
//                   nodeid:          2:     disconnected
//
// One element per peer line, in output order; the local node's "localhost" line gives none,
// and a link and peer pair that appears again is read once (its first line counts). Text that
// is not in this shape is skipped, so the result may be empty; reading never fails.
[[nodiscard]] std::vector<LinkPeer> ParseLinks(std::string_view cfgtool);

}  // namespace morvane::corosync
