#include "pkg/utils/signal.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "pkg/logger/logger.h"
#include "platform/errors/errno_text.h"
#include "platform/files/fd.h"

namespace morvane::utils {
namespace {

// The write end of the self-pipe; set before the handler is installed.
int notifyFd = -1;

void OnSignal(int signo) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signo);
  // A full pipe only drops a notification nobody waits for any more.
  (void)!::write(notifyFd, &byte, 1);
  errno = saved;
}

const char* SignalName(int signo) {
  return signo == SIGINT ? "interrupt" : "terminated";
}

// Waits for the next signal the handler passed on; 0 when the pipe failed.
unsigned char NextSignal(int readFd) {
  unsigned char signo = 0;
  ssize_t n = 0;
  do {
    n = ::read(readFd, &signo, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? signo : 0;
}

}  // namespace

void HandleSignals(std::function<void()> callback) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    logger::Errorf("signal watcher not started: {}", errors::ErrnoText(errno));
    return;
  }
  files::Fd readEnd(fds[0]);
  files::Fd writeEnd(fds[1]);
  // Reads block; only the handler's writes must never block.
  ::fcntl(readEnd.Get(), F_SETFL, 0);

  // The watcher first: without it the handlers would swallow the signals, and they keep their
  // default action instead.
  try {
    std::thread([readFd = readEnd.Get(), callback = std::move(callback)] {
      for (;;) {
        const unsigned char signo = NextSignal(readFd);
        if (signo == 0) return;
        if (signo == SIGHUP) {
          logger::Warn("service received signal: hangup; there is nothing to reload, ignored");
          continue;
        }
        logger::Infof("service received signal: {}", SignalName(signo));
        callback();
        return;
      }
    }).detach();
  } catch (const std::system_error& e) {
    logger::Errorf("signal watcher not started: {}", e.what());
    return;
  }
  // Neither end is ever closed: a signal may come at any time until the process ends.
  (void)readEnd.Release();
  notifyFd = writeEnd.Release();

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // Many admins send SIGHUP to make a service reload; by default it would end this one.
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace morvane::utils
