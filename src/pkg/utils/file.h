// pkg/utils/: small helpers of the exporter: reading a file, checking a URI, the signal watcher.
#pragma once

#include <string>

#include "platform/errors/result.h"

namespace morvane::utils {

// Kinds of ReadFile failures, for callers that word the two differently.
inline constexpr errors::Kind kOpenFailed{"open failed"};
inline constexpr errors::Kind kReadFailed{"read failed"};

// Reads a whole file. Errors read "open <path>: <reason>" or "read <path>: <reason>".
[[nodiscard]] errors::Result<std::string> ReadFile(const std::string& path);

// True when the path exists (following symbolic links); false when it does not. Other
// failures of the test (a permission problem, say) are returned as errors.
[[nodiscard]] errors::Result<bool> Exists(const std::string& path);

}  // namespace morvane::utils
