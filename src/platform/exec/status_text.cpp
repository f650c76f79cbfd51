/*
 * Turns a raw wait status into a Result: the wait macros separate a normal exit from death by
 * signal, and the signal number indexes a table of texts, so the table's order must follow the
 * numbers.
 */
#include "platform/exec/status_text.h"

#include <array>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/wait.h>

#include "platform/exec/exec.h"

namespace exec {
namespace {

// Descriptions of the Linux signals 1 to 31, the way operators know them from Go programs and
// shells ("killed", "terminated"); index 0 is unused.
constexpr std::array<std::string_view, 32> kSignalNames = {
    "",
    "hangup",
    "interrupt",
    "quit",
    "illegal instruction",
    "trace/breakpoint trap",
    "aborted",
    "bus error",
    "floating point exception",
    "killed",
    "user defined signal 1",
    "segmentation fault",
    "user defined signal 2",
    "broken pipe",
    "alarm clock",
    "terminated",
    "stack fault",
    "child exited",
    "continued",
    "stopped (signal)",
    "stopped",
    "stopped (tty input)",
    "stopped (tty output)",
    "urgent I/O condition",
    "CPU time limit exceeded",
    "file size limit exceeded",
    "virtual timer expired",
    "profiling timer expired",
    "window changed",
    "I/O possible",
    "power failure",
    "bad system call",
};

std::string SignalName(int signal) {
  // Numbers past the table, such as real-time signals, keep their number: 40 ends up as "signal:
  // signal 40".
  if (signal > 0 && static_cast<size_t>(signal) < kSignalNames.size()) {
    return std::string(kSignalNames[static_cast<size_t>(signal)]);
  }
  return "signal " + std::to_string(signal);
}

}  // namespace

errors::Result<void> DescribeWaitStatus(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    // The kind is set only here, so Is(kExitStatus) tells a non-zero exit from a death by signal.
    return errors::Error(kExitStatus, "exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + SignalName(WTERMSIG(status));
    // The core flag has meaning only after WIFSIGNALED. Status 139 is 128 + 11: "signal:
    // segmentation fault (core dumped)".
    if (WCOREDUMP(status)) text += " (core dumped)";
    return errors::Error(text);
  }
  // Stopped or continued children land here; a waitpid without flags, as in Reap, does not report
  // them.
  return errors::Error("unexpected wait status " + std::to_string(status));
}

}  // namespace exec
