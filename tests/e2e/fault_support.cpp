/*
 * Observes a running exporter from outside, through Linux /proc and raw TCP sockets. The process
 * helpers read /proc afresh at each call and keep nothing, so a result is a snapshot that may be
 * out of date by the next line; tests poll them for changes that take time. Client owns one
 * blocking socket, and its reads consume bytes from the same stream, so the order of its calls
 * matters.
 */
#include "e2e/fault_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <vector>

namespace e2e::fault {
namespace fs = std::filesystem;

namespace {

// The state letter and parent pid of /proc/PID/stat; state 0 when the process is gone.
struct Stat {
  char state = 0;
  pid_t parent = 0;
};

Stat ReadStat(const fs::path& statFile) {
  std::string line;
  std::getline(std::ifstream(statFile), line);
  // The command name in parentheses may hold blanks; the fields after it do not.
  const auto close = line.rfind(')');
  // An empty line, as read when the process is already gone, has no parenthesis and gives the zero
  // Stat. In "7 (a b) S 1", the parenthesis is at 6, the state at 8 and the parent from 10.
  if (close == std::string::npos || close + 4 > line.size()) return {};
  Stat stat;
  stat.state = line[close + 2];
  stat.parent = std::stoi(line.substr(close + 4));
  return stat;
}

// The targets of the descriptor links of `pid` ("socket:[123]", "/dev/null", "pipe:[45]").
std::vector<std::string> Descriptors(pid_t pid) {
  std::vector<std::string> targets;
  std::error_code error;
  // The error_code overloads end the loop instead of throwing when the process disappears. A
  // descriptor closed between listing and reading its link still counts, as an empty target.
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    targets.push_back(fs::read_symlink(it->path(), error).string());
  }
  return targets;
}

}  // namespace

bool Answers(const ExporterProcess& exporter) {
  const HttpResponse health = exporter.Get("/healthz");
  return health.status == 200 &&
         health.body ==
             "{\"status\":\"ok\",\"message\":\"morvane_exporter is running normally.\"}\n";
}

fs::path Inside(const ExporterProcess& exporter, std::string_view path) {
  // relative_path() drops the leading slash; joining an absolute path would discard the /proc
  // prefix and name the test's own file.
  return fs::path("/proc/" + std::to_string(exporter.pid()) + "/root") /
         fs::path(path).relative_path();
}

int OpenDescriptors(pid_t pid) {
  return static_cast<int>(Descriptors(pid).size());
}

int OpenSockets(pid_t pid) {
  const auto targets = Descriptors(pid);
  return static_cast<int>(std::count_if(targets.begin(), targets.end(), [](const auto& target) {
    return target.starts_with("socket:");
  }));
}

int ZombieChildren(pid_t pid) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const Stat stat = ReadStat(entry.path() / "stat");
    if (stat.parent == pid && stat.state == 'Z') ++count;
  }
  return count;
}

int Children(pid_t pid, std::string_view name) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string id = entry.path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    const Stat stat = ReadStat(entry.path() / "stat");
    // State 0 is a process that ended after the directory was listed.
    if (stat.parent != pid || stat.state == 'Z' || stat.state == 0) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    for (std::string arg; std::getline(cmdline, arg, '\0');) {
      // Arguments in cmdline end in NUL and must match whole: "/usr/sbin/crm_mon" does not count
      // as "crm_mon".
      if (arg == name) {
        ++count;
        break;
      }
    }
  }
  return count;
}

std::string StatusField(pid_t pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(name) + ":";
  for (std::string line; std::getline(status, line);) {
    // "VmHWM:\t  5120 kB" gives "5120 kB", which std::stol reads as 5120.
    if (line.starts_with(prefix)) return line.substr(line.find_first_not_of(" \t", prefix.size()));
  }
  return "";
}

bool Ended(pid_t pid) {
  const char state = ReadStat("/proc/" + std::to_string(pid) + "/stat").state;
  return state == 0 || state == 'Z';
}

std::string Since(const std::string& text, size_t& seen) {
  std::string part = seen < text.size() ? text.substr(seen) : "";
  seen = text.size();
  return part;
}

Client::Client(int port, const char* source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit{.tv_sec = 60, .tv_usec = 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  // Port 0 in `from` lets the kernel choose the source port.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Client::~Client() {
  if (fd_ >= 0) ::close(fd_);
}

bool Client::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE and end the test
    // process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Client::ReadAtLeast(size_t bytes) {
  std::string got;
  char buffer[65536];
  while (got.size() < bytes) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

std::string Client::ReadToEnd() {
  // The largest size_t is never reached, so only end of file, an error or the timeout ends the
  // loop.
  return ReadAtLeast(std::string::npos);
}

bool Client::PeerClosed() {
  char byte;
  // Waits for data or the close, and takes one byte if any is unread, so read the response first.
  return ::read(fd_, &byte, 1) == 0;
}

bool Client::HungUp() const {
  pollfd state{.fd = fd_, .events = POLLRDHUP, .revents = 0};
  // poll reports POLLHUP and POLLERR without their being requested.
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace e2e::fault
