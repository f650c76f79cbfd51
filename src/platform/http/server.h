// platform/http/: HTTP/1.1 server on Boost.Beast: connections, TLS, basic auth, router.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/errors/result.h"
#include "platform/http/connection.h"
#include "platform/http/types.h"
#include "platform/memory/idle_trim.h"

namespace httpd {

// Serve returns an error of this kind once the server has been shut down.
inline constexpr errors::Kind kServerClosed{"server closed"};
// Shutdown returns an error of this kind when requests were still running at its deadline.
inline constexpr errors::Kind kDeadlineExceeded{"deadline exceeded"};

struct ServerState;
class TlsListener;

// What the server allows its clients. Zero means no limit.
struct Limits {
  Timeouts timeouts;
  // Open connections. Past it one is closed to make room (a flood of silent, slow or
  // non-reading clients cannot lock out a scraper): of those that wait for a request, read one,
  // or wait for their peer to take an answer, one of the client address holding the most
  // connections, the one of those that has been so longest. When every one is busy with a
  // request, the new connection is closed at once.
  std::size_t maxConnections = 0;
};

// An HTTP/1.1 server: one listener, plain or TLS, one thread per connection, keep-alive, any
// method. Every request goes to one handler (usually a Mux), which must stay usable for as long
// as connections may run: threads still busy when a shutdown gives up keep it alive. A write
// fails when its peer has taken nothing for the idle timeout. When the last of connections at
// work side by side (handshakes, requests) ends, what they freed goes back to the system.
class Server {
 public:
  // `address` is "host:port" (see ListenTcp); nothing happens before Listen. With `tls`, every
  // connection begins with a TLS handshake and the requests come through the TLS session.
  // `releaseMemory` hands freed memory back to the system.
  Server(std::string address, std::shared_ptr<Handler> handler,
         std::shared_ptr<TlsListener> tls = nullptr, Limits limits = {},
         std::function<void()> releaseMemory = memory::ReleaseFreeMemory);
  // Stops listening and closes the connections that wait for or read a request, without
  // waiting for busy ones.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens. Errors read like "listen tcp 127.0.0.1:8080: bind: address already in
  // use".
  [[nodiscard]] errors::Result<void> Listen();
  // Accepts connections until Shutdown, then returns a kServerClosed error.
  [[nodiscard]] errors::Result<void> Serve();
  [[nodiscard]] errors::Result<void> ListenAndServe();

  // "host:port" the listener is bound to once Listen succeeded, with the port the system chose
  // when the address asked for port 0; empty before.
  [[nodiscard]] std::string BoundAddress() const;

  // Stops accepting at once, closes the connections that wait for or read a request, and waits
  // until those serving one have answered and closed. Returns a kDeadlineExceeded error ("context
  // deadline exceeded") when some are still busy at `deadline`; those are left running, never
  // killed. Safe to call from any thread, also while Serve runs.
  [[nodiscard]] errors::Result<void> Shutdown(std::chrono::steady_clock::time_point deadline);

 private:
  const std::string address_;
  // Shared with every connection thread, which may outlive this object.
  std::shared_ptr<ServerState> state_;
};

}  // namespace httpd
