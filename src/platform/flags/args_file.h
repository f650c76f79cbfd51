#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/errors/result.h"

namespace flags {

// Replaces every argument that begins with "@" by the lines of the file it names, one argument
// per line; lines that are empty or begin with "#" are left out. Arguments read from a file are
// not expanded again.
[[nodiscard]] errors::Result<std::vector<std::string>> ExpandArgsFiles(
    std::span<const std::string> args);

}  // namespace flags
