#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <sys/types.h>

namespace exec {

// The programs this process started and has not reaped yet. Each one leads a process group of
// its own, so whatever it forks can be ended together with it. A pid enters the table in the
// locked step that starts it and leaves it in the locked step that reaps it: a group is only
// ever signalled while its leader is unreaped, so its number cannot have been reused.
class ProcessGroups {
 public:
  // Starts a program with `spawn` (which stores the new pid and returns 0 or an errno) and
  // records it. Returns the errno of `spawn`, or ECANCELED once EndAll has begun: no program
  // starts after that.
  [[nodiscard]] int Start(const std::function<int(pid_t&)>& spawn, pid_t& pid);

  // Waits for the program `pid` to end, kills whatever it left running in its group, and reaps
  // it. Returns the wait status, or -1 with errno set.
  [[nodiscard]] int Reap(pid_t pid);

  // Kills the process group of `pid` unless it has been reaped (its number may be reused).
  void Kill(pid_t pid);

  // Refuses new programs, sends SIGTERM to the group of every program still running, waits up
  // to `grace` for their callers to reap them, then sends SIGKILL to the groups left.
  void EndAll(std::chrono::milliseconds grace);

 private:
  std::mutex mutex_;
  std::condition_variable reaped_;
  std::set<pid_t> running_;
  bool ending_ = false;
};

// The table of this process.
ProcessGroups& Running();

}  // namespace exec
