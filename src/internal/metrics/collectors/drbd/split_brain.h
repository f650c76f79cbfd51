#pragma once

#include <string>
#include <vector>

namespace morvane::drbd {

// The paths that match <directory>/drbd-split-brain-detected-*, in ascending byte order. The
// directory is used as given, glob characters included. A missing or unreadable directory has no
// matches.
[[nodiscard]] std::vector<std::string> ListSplitBrainMarkers(const std::string& directory);

}  // namespace morvane::drbd
