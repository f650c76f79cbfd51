#pragma once

#include <cstddef>
#include <string>

#include "platform/errors/result.h"

namespace files {

// Kinds of ReadFile failures, for callers that word the two differently.
inline constexpr errors::Kind kOpenFailed{"open failed"};
inline constexpr errors::Kind kReadFailed{"read failed"};

// The most ReadFile reads: what it reads are files an admin points a program at (configuration
// files, argument files) and small files of /proc, far smaller than this.
inline constexpr size_t kReadFileLimit = size_t{1} << 20;

// Reads a whole file of at most kReadFileLimit bytes. Errors read "open <path>: <reason>" or
// "read <path>: <reason>" ("read /dev/zero: larger than 1 MiB"). Opening never waits: a FIFO
// without a writer reads as empty.
[[nodiscard]] errors::Result<std::string> ReadFile(const std::string& path);

}  // namespace files
