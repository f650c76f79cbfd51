#pragma once

#include <sys/types.h>

namespace exec {

// Starts the program at `path` with `argv` and the process's environment, as a child that leads
// a process group of its own, with standard input on the null device, standard output and
// standard error on `outputFd` and `errorFd`, no other descriptor, no signal blocked and every
// signal at its default action. Its parent-death signal is SIGKILL: however this process ends,
// even by a signal it does not handle, the kernel kills the program (not what the program
// forked, which the stop ends through the process group). Returns 0 or the errno of the
// failure, the exec's included.
[[nodiscard]] int Spawn(pid_t& pid, const char* path, char* const argv[], int outputFd,
                        int errorFd);

}  // namespace exec
