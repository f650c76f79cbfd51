#pragma once

#include <string_view>

#include "platform/errors/result.h"

namespace morvane::utils {

// Accepts an absolute http or https URI (the scheme in any case). Errors:
// "invalid URI format: parse \"<text>\": <reason>" for text that is no request URI, and
// "unsupported scheme: <scheme>" (empty for an absolute path).
[[nodiscard]] errors::Result<void> ValidateURI(std::string_view text);

}  // namespace morvane::utils
