#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/errors/result.h"

namespace httpd {

// The byte stream under one HTTP connection: a socket when serving, memory when fuzzing.
class Transport {
 public:
  virtual ~Transport() = default;
  // Waits for input and reads at most buffer.size() bytes; 0 means the peer closed its side.
  [[nodiscard]] virtual errors::Result<std::size_t> Read(std::span<char> buffer) = 0;
  // Writes every part, in order, or fails.
  [[nodiscard]] virtual errors::Result<void> Write(std::span<const std::string_view> parts) = 0;
  // Reads fail once `deadline` has passed (none: they may wait for ever). Streams in memory
  // never wait, so they need not keep it.
  virtual void SetReadDeadline(std::optional<std::chrono::steady_clock::time_point> /*deadline*/) {}
};

// What a connection tells its server and asks it, so the server knows which connections it may
// close: when it shuts down, those waiting for or reading a request; to make room for a new
// connection, those too and those whose writes wait for a peer that does not read. Only a
// connection whose handler runs and whose writes go through is left alone.
class ConnectionTracker {
 public:
  virtual ~ConnectionTracker() = default;
  // The connection waits for its next request, nothing of it read yet. False: the server is
  // closing or has closed this connection, stop instead.
  [[nodiscard]] virtual bool Idle() = 0;
  // A request has begun to arrive and is read until it is whole. False as for Idle.
  [[nodiscard]] virtual bool Reading() = 0;
  // The request is whole and goes to its handler. False: the server closed the connection
  // meanwhile.
  [[nodiscard]] virtual bool Active() = 0;
  // A write waits for the peer to make room (true), or has ended (false).
  virtual void WriteBlocked(bool blocked) = 0;
  // True once the server shuts down: responses then announce that the connection closes.
  [[nodiscard]] virtual bool Closing() const = 0;
};

}  // namespace httpd
