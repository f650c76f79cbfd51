#pragma once

#include "platform/errors/result.h"

namespace exec {

// Success for exit status 0; otherwise "exit status N", or "signal: NAME" with the signal's
// lower-case description ("signal: killed"), " (core dumped)" appended when it dumped core.
[[nodiscard]] errors::Result<void> DescribeWaitStatus(int status);

}  // namespace exec
