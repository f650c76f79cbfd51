// pkg/utils/: small helpers of the exporter: the existence test of a path, checking a URI, the
// signal watcher.
#pragma once

#include <string>

#include "platform/errors/result.h"

namespace morvane::utils {

// True when the path exists (following symbolic links); false when it does not. Other
// failures of the test (a permission problem, say) are returned as errors.
[[nodiscard]] errors::Result<bool> Exists(const std::string& path);

}  // namespace morvane::utils
