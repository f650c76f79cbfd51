#pragma once

#include <string>

#include "platform/errors/result.h"

namespace morvane::sbd {

// The whole SBD configuration file. Failures read "could not open sbd config file open PATH:
// REASON" or "could not read sbd config file read PATH: REASON".
[[nodiscard]] errors::Result<std::string> readSdbFile(const std::string& path);

// The SBD configuration file of this node: `preferred` (/etc/sysconfig/sbd, where SUSE and Red
// Hat keep it) unless it is missing while `fallback` (/etc/default/sbd, where Debian and Ubuntu
// keep it) exists. When neither exists, `preferred`, whose absence the collector then reports.
// Logs at info which file is used; meant to run once, at start-up.
[[nodiscard]] std::string chooseSbdConfigFile(const std::string& preferred,
                                              const std::string& fallback);

}  // namespace morvane::sbd
