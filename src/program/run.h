#pragma once

#include <string>

#include "internal/server/server.h"
#include "platform/errors/result.h"

namespace morvane::program {

// Builds the server, sets it up, serves until SIGINT, SIGTERM or a serving failure, stops it and
// returns the error that ended the run, if any.
[[nodiscard]] errors::Result<void> Run(const std::string& name, std::string version,
                                       server::StartUp& startUp);

}  // namespace morvane::program
