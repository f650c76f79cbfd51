// platform/http/: HTTP/1.1 server on Boost.Beast: connections, TLS, basic auth, router.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/errors/result.h"
#include "platform/http/connection.h"
#include "platform/http/types.h"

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
  // Open connections. Past it the connection that has waited longest for a request is closed
  // to make room (a flood of silent connections cannot lock out a scraper); when every one is
  // busy with a request, the new connection is closed at once.
  std::size_t maxConnections = 0;
};

// An HTTP/1.1 server: one listener, plain or TLS, one thread per connection, keep-alive, any
// method. Every request goes to one handler (usually a Mux), which must stay usable for as long
// as connections may run: threads still busy when a shutdown gives up keep it alive.
class Server {
 public:
  // `address` is "host:port" (see ListenTcp); nothing happens before Listen. With `tls`, every
  // connection begins with a TLS handshake and the requests come through the TLS session.
  Server(std::string address, std::shared_ptr<Handler> handler,
         std::shared_ptr<TlsListener> tls = nullptr, Limits limits = {});
  // Stops listening and closes idle connections, without waiting for busy ones.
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

  // Stops accepting at once, closes idle connections, and waits until the connections serving
  // a request have answered and closed. Returns a kDeadlineExceeded error ("context deadline
  // exceeded") when some are still busy at `deadline`; those are left running, never killed.
  // Safe to call from any thread, also while Serve runs.
  [[nodiscard]] errors::Result<void> Shutdown(std::chrono::steady_clock::time_point deadline);

 private:
  const std::string address_;
  // Shared with every connection thread, which may outlive this object.
  std::shared_ptr<ServerState> state_;
};

}  // namespace httpd
