#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

#include "e2e/exporter_process.h"

// What the fault tests look at from outside the exporter: its descriptors, children, memory,
// the files inside its sandbox, and raw connections.
namespace e2e::fault {

// True when GET /healthz on a fresh connection answers 200 with the health message.
bool Answers(const ExporterProcess& exporter);

// `path` as the exporter sees it inside its mount namespace (as root, /proc/PID/root/...).
std::filesystem::path Inside(const ExporterProcess& exporter, std::string_view path);

// The number of open descriptors of `pid`, and how many of them are sockets.
int OpenDescriptors(pid_t pid);
int OpenSockets(pid_t pid);
// The number of children of `pid` that are zombies, waiting to be reaped.
int ZombieChildren(pid_t pid);
// The number of live children of `pid` with `name` as one of their arguments: the fake tools
// run as "/bin/sh .../play.sh crm_mon ...".
int Children(pid_t pid, std::string_view name);
// A field of /proc/PID/status ("VmHWM", "Threads"), as written there; empty when missing.
std::string StatusField(pid_t pid, std::string_view name);

// Polls `done` every 20 ms for up to 20 s: for events that follow a fault promptly but
// asynchronously (a killed process disappearing, a closed connection's thread ending).
template <class Done>
bool Eventually(Done done);
// True once `pid` has ended: gone, or a zombie that only waits for its parent.
bool Ended(pid_t pid);

// The part of `text` after the first `seen` bytes; `seen` moves to the end.
std::string Since(const std::string& text, size_t& seen);

// A client socket to 127.0.0.1:port from the loopback address `source` (another one plays a
// second machine), closed on destruction. Reads give up after 60 s, so a server that neither
// answers nor closes fails the test instead of hanging it.
class Client {
 public:
  explicit Client(int port, const char* source = "127.0.0.1");
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  [[nodiscard]] bool connected() const { return fd_ >= 0; }
  [[nodiscard]] int fd() const { return fd_; }
  // Sends all of `bytes`; false when the connection failed.
  bool Send(std::string_view bytes);
  // Reads until the peer closes (or the read fails or times out).
  std::string ReadToEnd();
  // Reads until `bytes` bytes or more arrived, or the peer closed.
  std::string ReadAtLeast(size_t bytes);
  // True when the peer has closed the connection (a read returns end of file).
  bool PeerClosed();
  // True when the peer has closed or reset the connection, whatever it sent before; reads
  // nothing and does not wait.
  [[nodiscard]] bool HungUp() const;

 private:
  int fd_ = -1;
};

template <class Done>
bool Eventually(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    ::usleep(20'000);
  }
  return done();
}

}  // namespace e2e::fault
