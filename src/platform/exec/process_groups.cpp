#include "platform/exec/process_groups.h"

#include <cerrno>
#include <signal.h>
#include <sys/wait.h>

#include "platform/lifetime/forever.h"

namespace exec {
namespace {

void SignalGroups(const std::set<pid_t>& leaders, int signo) {
  for (const pid_t leader : leaders) kill(-leader, signo);
}

}  // namespace

int ProcessGroups::Start(const std::function<int(pid_t&)>& spawn, pid_t& pid) {
  // The lock is held while the program starts, so EndAll either refuses it or finds it here.
  const std::lock_guard lock(mutex_);
  if (ending_) return ECANCELED;
  if (const int error = spawn(pid); error != 0) return error;
  running_.insert(pid);
  return 0;
}

int ProcessGroups::Reap(pid_t pid) {
  // Wait without reaping: until the reap below, the group id stays ours.
  siginfo_t info{};
  int ended;
  do {
    ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (ended < 0 && errno == EINTR);

  const std::lock_guard lock(mutex_);
  // A program's helpers must not outlive it, or every scrape would leave some behind.
  if (ended == 0) kill(-pid, SIGKILL);
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  const int error = errno;
  running_.erase(pid);
  reaped_.notify_all();
  errno = error;
  return result < 0 ? -1 : status;
}

void ProcessGroups::Kill(pid_t pid) {
  const std::lock_guard lock(mutex_);
  if (running_.contains(pid)) kill(-pid, SIGKILL);
}

void ProcessGroups::EndAll(std::chrono::milliseconds grace) {
  std::unique_lock lock(mutex_);
  ending_ = true;
  if (running_.empty()) return;
  SignalGroups(running_, SIGTERM);
  reaped_.wait_for(lock, grace, [&] { return running_.empty(); });
  SignalGroups(running_, SIGKILL);
}

ProcessGroups& Running() {
  // Threads still waiting for their programs use it until the process ends.
  return lifetime::Forever<ProcessGroups>();
}

}  // namespace exec
