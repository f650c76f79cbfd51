#pragma once

#include <string>
#include <string_view>
#include <sys/socket.h>

#include "platform/errors/result.h"
#include "platform/files/fd.h"
#include "platform/http/transport.h"

namespace httpd {

// Opens a listening TCP socket on "host:port": "127.0.0.1:8080", "[::1]:8080", a host name,
// or an empty host (":8080") for every address, IPv6 and IPv4. Port 0 lets the system choose.
// Errors read like "listen tcp 127.0.0.1:8080: bind: address already in use".
[[nodiscard]] errors::Result<files::Fd> ListenTcp(std::string_view address);

struct Accepted {
  files::Fd fd;
  std::string remoteAddress;
};

// Waits for the next connection on a listening socket and readies it for HTTP: no delay for
// small writes, keep-alive probes so that a vanished peer does not hold its thread forever.
// Returns 0 or the errno of the failure.
[[nodiscard]] int Accept(int listener, Accepted& accepted);

// "ip:port" of a socket address, with the IPv6 address in brackets and IPv4-mapped IPv6
// addresses shown as IPv4.
[[nodiscard]] std::string FormatAddress(const sockaddr_storage& address);

// The address of "192.0.2.7:40000" or "[2001:db8::1]:40000" without its port: the client's
// machine, as far as the server can tell.
[[nodiscard]] std::string_view HostOf(std::string_view address);

// The local address a socket is bound to, in the form of FormatAddress.
[[nodiscard]] std::string LocalAddress(int fd);

// Makes the close of a connected socket reset the connection, dropping what its peer has not
// taken yet instead of leaving the system to hold it and go on sending.
void DropUnsentOnClose(int fd);

// A connected TCP socket as the byte stream of a connection. It does not own the descriptor.
class SocketTransport final : public Transport {
 public:
  // `tracker`, when given, is told when a write waits for the peer to make room.
  explicit SocketTransport(int fd, ConnectionTracker* tracker = nullptr)
      : fd_(fd), tracker_(tracker) {}
  errors::Result<std::size_t> Read(std::span<char> buffer) override;
  errors::Result<void> Write(std::span<const std::string_view> parts) override;
  void SetReadDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    deadline_ = deadline;
  }
  // A write fails once the socket has had no room for `limit`: the peer reads nothing (zero: it
  // may wait for ever).
  void SetWriteStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
  // Ends the sending side and reads what the peer still sends, for at most a second, before
  // the caller closes: closing with unread input would reset the connection and could destroy
  // an answer the peer has not read yet.
  void Linger();

 private:
  int fd_;
  ConnectionTracker* tracker_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::chrono::milliseconds stallLimit_{0};
};

}  // namespace httpd
