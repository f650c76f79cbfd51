#pragma once

#include <string>

namespace errors {

// The system's description of an errno value in lower case, as error texts carry it:
// ENOENT gives "no such file or directory".
[[nodiscard]] std::string ErrnoText(int err);

}  // namespace errors
