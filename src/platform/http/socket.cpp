/*
 * Opens TCP listeners, accepts clients and moves bytes over connected sockets with bounded waits.
 * ListenTcp splits the address text, resolves it without a name service, opens a socket, then
 * binds and listens; FormatAddress goes the other way, from a socket address to text.
 * SocketTransport works on a descriptor and relies on WaitReady for its time limits: reads share
 * one absolute deadline, while a write gets a new limit each time the socket is full. Linger
 * belongs after the last answer, since it ends the sending side.
 */
#include "platform/http/socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/uio.h>
#include <vector>

#include <fmt/format.h>

#include "platform/errors/errno_text.h"
#include "platform/text/number.h"

namespace httpd {
namespace {

// The host has lost its brackets, and an empty one asks for the wildcard address. The port is in
// host byte order until Resolve converts it.
struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};

errors::Result<HostPort> SplitHostPort(std::string_view address) {
  const auto fail = [&](std::string_view why) {
    return errors::Error(fmt::format("listen tcp: address {}: {}", address, why));
  };
  // The last colon separates the port, so "[::1]:8080" gives ::1 and 8080, and ":8080" an empty
  // host. An IPv6 address needs its brackets: "::1:8080" leaves "::1" as host, which is refused
  // below for its colons.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host = address.substr(0, colon);
  const std::string_view port = address.substr(colon + 1);
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return fail("missing ']' in address");
    // A lone "[" has already failed the closing bracket test, so the size is at least 2 and the
    // subtraction cannot wrap.
    host = host.substr(1, host.size() - 2);
  } else if (host.find_first_of("[]") != std::string_view::npos) {
    return fail("unexpected bracket in address");
  } else if (host.find(':') != std::string_view::npos) {
    return fail("too many colons in address");
  }
  const auto number = text::ParseUnsigned<std::uint16_t>(port);
  if (!number) return fail("invalid port");
  return HostPort{.host = std::string(host), .port = *number};
}

// The socket address to bind for a host: the wildcard when the host is empty, the IPv4 loopback
// for localhost, else the numeric address itself (IPv6 with an optional %zone). No name service is
// asked: the release binary carries a static C library, which would load the machine's own NSS
// modules for a look-up, and a listen address names this machine anyway.
errors::Result<sockaddr_storage> Resolve(const HostPort& where) {
  sockaddr_storage address{};
  // Both references view the same zeroed storage; the family field tells later code which form was
  // filled in.
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  // The wildcard starts out as IPv6; OpenSocket makes it accept IPv4 too, or turns it into the
  // IPv4 wildcard.
  if (where.host.empty()) {
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_any;
    v6.sin6_port = htons(where.port);
    return address;
  }
  const bool loopback = where.host == "localhost";
  if (loopback) v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // For localhost the first operand is true, so inet_pton is skipped and the loopback address set
  // above stays.
  if (loopback || inet_pton(AF_INET, where.host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(where.port);
    return address;
  }
  // For "fe80::1%eth0" the part before the percent sign is parsed as the address and eth0 becomes
  // an interface index. Without a zone, percent is npos and substr returns the whole host.
  const std::size_t percent = where.host.find('%');
  if (inet_pton(AF_INET6, where.host.substr(0, percent).c_str(), &v6.sin6_addr) != 1) {
    return errors::Error(fmt::format(
        "listen tcp: lookup {}: not a numeric address (host names other than localhost are not "
        "looked up)",
        where.host));
  }
  if (percent != std::string::npos) {
    const std::string zone = where.host.substr(percent + 1);
    v6.sin6_scope_id = if_nametoindex(zone.c_str());
    if (v6.sin6_scope_id == 0) {
      return errors::Error(
          fmt::format("listen tcp: lookup {}: no network interface {}", where.host, zone));
    }
  }
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(where.port);
  return address;
}

socklen_t LengthOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// The address is also an output: the IPv4 fallback rewrites it, and ListenTcp must bind the
// rewritten form.
errors::Result<files::Fd> OpenSocket(sockaddr_storage& address, bool wildcard) {
  files::Fd fd(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (fd.Get() < 0 && wildcard && errno == EAFNOSUPPORT) {
    // No IPv6 on this machine: every IPv4 address will do.
    const std::uint16_t port = reinterpret_cast<sockaddr_in6&>(address).sin6_port;
    // The port was copied first because this clears it. It is already in network byte order, so it
    // goes back without htons.
    address = {};
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_ANY);
    v4.sin_port = port;
    fd = files::Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  }
  if (fd.Get() < 0) return errors::Error("socket: " + errors::ErrnoText(errno));
  const int on = 1;
  const int off = 0;
  // A restarted server must be able to bind while old connections sit in TIME_WAIT.
  setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Set explicitly, and before bind, because the system default may limit an IPv6 socket to IPv6
  // clients. IPv4 clients then arrive as mapped addresses, which FormatAddress unwraps.
  if (wildcard && address.ss_family == AF_INET6) {
    setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  return fd;
}

}  // namespace

errors::Result<files::Fd> ListenTcp(std::string_view address) {
  auto where = SplitHostPort(address);
  if (!where) return std::move(where).error();
  auto resolved = Resolve(*where);
  if (!resolved) return std::move(resolved).error();
  // The error code is passed in as a number, so later calls that change errno cannot alter the
  // message.
  const auto fail = [&](std::string_view step, int err) {
    return errors::Error(
        fmt::format("listen tcp {}: {}: {}", address, step, errors::ErrnoText(err)));
  };
  auto fd = OpenSocket(*resolved, where->host.empty());
  if (!fd) return errors::Wrap(fmt::format("listen tcp {}", address), std::move(fd).error());
  if (bind(fd->Get(), reinterpret_cast<const sockaddr*>(&*resolved), LengthOf(*resolved)) != 0) {
    return fail("bind", errno);
  }
  if (listen(fd->Get(), SOMAXCONN) != 0) return fail("listen", errno);
  return std::move(*fd);
}

// Returns 0 or the errno value, from which Serve decides whether to retry, pause or stop. The
// output is changed only on success.
int Accept(int listener, Accepted& accepted) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // Setting close-on-exec within the accept call leaves no moment in which a process started by
  // another thread could inherit the descriptor.
  files::Fd fd(accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
  if (fd.Get() < 0) return errno;
  const int on = 1;
  const int probeSeconds = 15;
  // Small answers go out at once instead of waiting for earlier data to be acknowledged.
  setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd.Get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // After 15 silent seconds the kernel probes the peer, then every 15 seconds, so a vanished
  // machine is noticed even when nothing is being sent.
  setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPIDLE, &probeSeconds, sizeof probeSeconds);
  setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPINTVL, &probeSeconds, sizeof probeSeconds);
  accepted.fd = std::move(fd);
  accepted.remoteAddress = FormatAddress(peer);
  return 0;
}

// Only sets an option: with a linger time of zero, the later close discards unsent data and resets
// the connection.
void DropUnsentOnClose(int fd) {
  const linger reset{.l_onoff = 1, .l_linger = 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

std::string FormatAddress(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return fmt::format("{}:{}", text, ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
  // A mapped address carries IPv4 in the last 4 of its 16 bytes. Printing just those gives a
  // client the same text on a dual-stack listener as on an IPv4 one, which matters where the
  // server counts connections per host.
  if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
    inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    return fmt::format("{}:{}", text, ntohs(v6.sin6_port));
  }
  inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  return fmt::format("[{}]:{}", text, ntohs(v6.sin6_port));
}

std::string_view HostOf(std::string_view address) {
  // Without a colon, rfind returns npos and the minimum keeps the whole text. Brackets stay:
  // "[::1]:80" gives "[::1]". The result is a view into the argument and must not outlive it.
  return address.substr(0, std::min(address.rfind(':'), address.size()));
}

std::string LocalAddress(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  return FormatAddress(address);
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or `deadline` passes (none: for as long as it takes);
// false when it passed.
bool WaitReady(int fd, short events, std::optional<Clock::time_point> deadline) {
  using std::chrono::milliseconds;
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounding up keeps a remainder of 0.4 ms as a 1 ms wait; rounding down would report the
      // deadline as passed too early.
      const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return false;
      // The cap keeps the value within an int. Longer waits take several rounds: 150 seconds
      // become polls of 60, 60 and 30.
      timeout = static_cast<int>(std::min<milliseconds::rep>(left.count(), 60'000));
    }
    pollfd ready{.fd = fd, .events = events, .revents = 0};
    const int rc = poll(&ready, 1, timeout);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // let the call itself report what is wrong
  }
}

// Tells a tracker that a write waits for room, from the first wait until the write ends.
class BlockedWrite {
 public:
  explicit BlockedWrite(ConnectionTracker* tracker) : tracker_(tracker) {}
  // Runs on each way out of Write, timeouts and errors included, so a connection does not stay
  // marked as blocked.
  ~BlockedWrite() {
    if (told_) tracker_->WriteBlocked(false);
  }
  BlockedWrite(const BlockedWrite&) = delete;
  BlockedWrite& operator=(const BlockedWrite&) = delete;

  void Waits() {
    // One write may wait many times, but the tracker hears of it once.
    if (tracker_ == nullptr || told_) return;
    tracker_->WriteBlocked(true);
    told_ = true;
  }

 private:
  ConnectionTracker* const tracker_;
  bool told_ = false;
};

}  // namespace

errors::Result<std::size_t> SocketTransport::Read(std::span<char> buffer) {
  for (;;) {
    // recv would block without limit, so the wait comes first. The deadline is a fixed moment: a
    // peer sending one byte at a time does not extend it.
    if (deadline_ && !WaitReady(fd_, POLLIN, *deadline_)) return errors::Error("read: i/o timeout");
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return errors::Error("read: " + errors::ErrnoText(errno));
  }
}

errors::Result<void> SocketTransport::Write(std::span<const std::string_view> parts) {
  std::vector<iovec> pending;
  pending.reserve(parts.size());
  for (const std::string_view part : parts) {
    // Empty parts are dropped; if nothing remains, the loop is skipped and the write succeeds.
    if (!part.empty()) pending.push_back({const_cast<char*>(part.data()), part.size()});
  }
  BlockedWrite blocked(tracker_);
  std::size_t first = 0;
  while (first < pending.size()) {
    msghdr message{};
    message.msg_iov = &pending[first];
    message.msg_iovlen = pending.size() - first;
    // MSG_NOSIGNAL: a vanished client is an error here, not a SIGPIPE for the process.
    // MSG_DONTWAIT: a full socket is waited for below, where the wait has its limit.
    const ssize_t sent = sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return errors::Error("write: " + errors::ErrnoText(errno));
      blocked.Waits();
      std::optional<Clock::time_point> limit;
      // Counted from now at each stall, so a slow peer is kept as long as it makes room within the
      // limit. Zero leaves the limit unset and waits indefinitely.
      if (stallLimit_.count() > 0) limit = Clock::now() + stallLimit_;
      if (!WaitReady(fd_, POLLOUT, limit)) {
        DropUnsentOnClose(fd_);  // a peer that took nothing for so long is not waited for again
        return errors::Error("write: i/o timeout");
      }
      continue;
    }
    // sendmsg may stop anywhere. With parts of 100, 4096 and 2 bytes and 150 sent, the first is
    // passed over, and the second moves on by 50 with 4046 left.
    auto left = static_cast<std::size_t>(sent);
    while (first < pending.size() && left >= pending[first].iov_len)
      left -= pending[first++].iov_len;
    // When everything was sent, first equals the size and there is no element to adjust.
    if (first < pending.size()) {
      pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + left;
      pending[first].iov_len -= left;
    }
  }
  return {};
}

void SocketTransport::Linger() {
  // Ends only our sending side, then reads on: closing with unread input can cause a reset that
  // destroys the answer before the client has read it. A TLS close must therefore come earlier.
  shutdown(fd_, SHUT_WR);
  // One end time for the whole loop, so a peer that keeps sending cannot hold the thread longer.
  const auto until = Clock::now() + std::chrono::seconds(1);
  std::array<char, 16384> scratch;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    const int rc = poll(&ready, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return;
    const ssize_t n = recv(fd_, scratch.data(), scratch.size(), 0);
    // Zero bytes mean that the peer has closed its side too, so there is nothing left to wait for.
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

}  // namespace httpd
