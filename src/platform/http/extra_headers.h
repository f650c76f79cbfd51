#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/http/middleware.h"

namespace httpd {

// The step that sets fixed header fields on every response of the handler behind it, before
// that handler runs (so it may still replace them).
[[nodiscard]] inline Middleware ExtraHeaders(
    std::vector<std::pair<std::string, std::string>> fields) {
  return [fields = std::move(fields)](Exchange& exchange) {
    for (const auto& [name, value] : fields) exchange.ResponseWriter.Header().Set(name, value);
  };
}

}  // namespace httpd
