#pragma once

#include <string>

#include "internal/server/server.h"
#include "platform/errors/result.h"

namespace morvane::exporter {

// The version text the build sets; "1.0.0" when it is empty.
[[nodiscard]] std::string BuildVersion();

// Builds the server, sets it up, serves until SIGINT, SIGTERM or a serving failure, stops it and
// returns the error that ended the run, if any.
[[nodiscard]] errors::Result<void> Run(const std::string& name, std::string version,
                                       server::StartUp& startUp);

}  // namespace morvane::exporter
