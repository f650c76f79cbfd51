// platform/exec/: runs a program by absolute path, bounded, and captures its output.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors/result.h"

// Runs a program and captures its standard output, and the start of its standard error.
namespace exec {

// Bounds of one run, for a world where tools hang, print without end or leave daemons behind.
// Zero means no bound.
struct Options {
  // Past this the program's whole process group is killed, and the run fails with "killed after
  // the time limit of 12s".
  std::chrono::milliseconds limit{0};
  // How long output is still read once the program itself has ended. What is left of its group
  // is killed then; a process that left the group (a daemon in a session of its own) and still
  // holds the output open is not ours to kill, and no longer holds the run either.
  std::chrono::milliseconds grace{0};
  // Past this many bytes of standard output the process group is killed, and the run fails with
  // "output over the limit of N bytes".
  size_t outputLimit = 0;
};

// The options of runs that name none: set once at start-up, before any program runs (the
// configured bounds of the tools). Until then: 1 s of grace and nothing else.
void SetDefaultOptions(const Options& options);
[[nodiscard]] const Options& DefaultOptions();

// The kind of a Completion's error when the program ran and exited with a non-zero status (it
// did not fail to start, nor end by a signal).
inline constexpr errors::Kind kExitStatus{"exit status"};

// How much of a program's standard error a Completion keeps: enough for the message that says
// why a tool failed, never so much that a tool writing without end costs memory.
inline constexpr size_t kErrorOutputLimit = 4096;

struct Completion {
  // Everything the program wrote on standard output, also when it failed.
  std::string output;
  // The first kErrorOutputLimit bytes the program wrote on standard error (the rest is read and
  // dropped); kept apart from `output`, for error texts.
  std::string errorOutput;
  // Success when the program started and exited with status 0. Otherwise the start failure
  // ("fork/exec /usr/sbin/crm_mon: no such file or directory"), "exit status N", or
  // "signal: NAME" ("signal: killed", " (core dumped)" appended when it did).
  errors::Result<void> status;
};

// Runs the program at the absolute `path` with `args` (argv[1..]), the process's environment and
// working directory, standard input on the null device, standard output and standard error
// captured, both read as they come so that a program filling one cannot block. No descriptor of the
// caller leaks into the program. The program leads a process group of its own; whatever it leaves
// running in that group when it exits is killed. Safe to call from many threads.
[[nodiscard]] Completion Run(const std::string& path, std::span<const std::string> args,
                             const Options& options = DefaultOptions());

// For the exit path: from now on no program starts (Run fails with "operation canceled"), and
// every program still running gets SIGTERM with all it forked, then SIGKILL after `grace` if
// it has not ended by then. Returns at once when nothing runs.
void EndRunningPrograms(std::chrono::milliseconds grace);

}  // namespace exec
