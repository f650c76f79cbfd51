// Opens N keep-alive connections to a server, sends one request on each and reads its answer,
// then holds them all idle. Prints "ready N" and waits until standard input closes.
//
//   http_idle_clients host:port N
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "host_port.h"
#include "platform/files/fd.h"

namespace {

int Fail(const char* what) {
  std::perror(what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s host:port count\n", argv[0]);
    return 2;
  }
  const std::optional<sockaddr_in> server = ParseHostPort(argv[1]);
  if (!server) return Fail("address");
  const int count = std::atoi(argv[2]);

  const std::string_view request = "GET / HTTP/1.1\r\nHost: bench\r\n\r\n";
  std::vector<files::Fd> connections;
  for (int i = 0; i < count; ++i) {
    files::Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return Fail("socket");
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&*server), sizeof *server) != 0) {
      return Fail("connect");
    }
    if (write(fd.Get(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
      return Fail("write");
    }
    // The answer is small: one read holds it whole.
    char answer[1024];
    if (read(fd.Get(), answer, sizeof answer) <= 0) return Fail("read");
    connections.push_back(std::move(fd));
  }
  std::printf("ready %d\n", count);
  std::fflush(stdout);
  char scratch[64];
  while (read(STDIN_FILENO, scratch, sizeof scratch) > 0) {
  }
  return 0;
}
