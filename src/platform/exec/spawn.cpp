#include "platform/exec/spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace exec {
namespace {

// Makes `fd` the descriptor `target`, kept across exec.
int MoveTo(int fd, int target) {
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0 ? 0 : errno;
  return dup2(fd, target) == target ? 0 : errno;
}

// The child's part, between vfork and exec: it shares the parent's memory, so it only makes
// system calls. Returns the errno of the step that failed.
int BecomeProgram(pid_t parent, const char* path, char* const argv[], int outputFd, int errorFd) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signo = 1; signo < NSIG; ++signo) sigaction(signo, &byDefault, nullptr);
  if (setpgid(0, 0) != 0) return errno;
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return errno;
  // The parent may have ended before the death signal was armed.
  if (getppid() != parent) return ECANCELED;
  if (const int error = MoveTo(outputFd, STDOUT_FILENO); error != 0) return error;
  if (const int error = MoveTo(errorFd, STDERR_FILENO); error != 0) return error;
  const int input = open("/dev/null", O_RDONLY);
  if (input < 0) return errno;
  if (input != STDIN_FILENO) {
    if (dup2(input, STDIN_FILENO) != STDIN_FILENO) return errno;
  }
  if (syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0) != 0) return errno;
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(path, argv, environ);
  return errno;
}

}  // namespace

int Spawn(pid_t& pid, const char* path, char* const argv[], int outputFd, int errorFd) {
  // No handler of this process may run in the child before it has reset them all.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t parent = getpid();
  volatile int childError = 0;
  const pid_t child = vfork();
  if (child == 0) {
    childError = BecomeProgram(parent, path, argv, outputFd, errorFd);
    _exit(127);
  }
  const int forkError = child < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (forkError != 0) return forkError;
  // vfork returns once the child has exec'd or exited: a failure is already known.
  if (const int error = childError; error != 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  pid = child;
  return 0;
}

}  // namespace exec
