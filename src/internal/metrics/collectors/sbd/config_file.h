#pragma once

#include <string>

#include "platform/errors/result.h"

namespace morvane::sbd {

// The whole SBD configuration file. Failures read "could not open sbd config file open PATH:
// REASON" or "could not read sbd config file read PATH: REASON".
[[nodiscard]] errors::Result<std::string> readSdbFile(const std::string& path);

}  // namespace morvane::sbd
