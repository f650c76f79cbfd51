#pragma once

#include <chrono>
#include <string_view>

#include "platform/http/transport.h"
#include "platform/http/types.h"

namespace httpd {

// Limits on what one request may send: its header block, and its body, which is read and
// discarded before the handler runs (no handler here reads request bodies). 64 KiB of header is
// far more than any scraper sends, and bounds what a connection that never finishes its header
// can hold.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

// How long a connection may take over what it sends. Zero means no limit.
struct Timeouts {
  // From a request's first byte (from the connection's start for its first request) until its
  // header and body have arrived.
  std::chrono::milliseconds header{0};
  // Between the end of one answer and the first byte of the next request; the server also
  // gives up a write after the peer has taken nothing for this long.
  std::chrono::milliseconds idle{0};
};

enum class ConnectionEnd {
  kDone,         // the peer closed, or a read failed: nothing more to send
  kAfterAnswer,  // the server ends the connection after an answer the peer may still be reading
};

// Serves the requests arriving on `transport` one after the other (HTTP/1.1 keep-alive) until
// the peer or the server ends the connection, or a timeout passes (the connection is then
// closed without an answer). Malformed requests are answered 400, oversized headers 431,
// oversized bodies 413, and the connection then ends. HTTP versions other than 1.0 and 1.1, and
// a Transfer-Encoding that does not end in one `chunked`, count as malformed: a body framed in a
// way the server does not read would otherwise be taken for the next request.
// Never throws: a handler that throws ends the connection.
[[nodiscard]] ConnectionEnd ServeConnection(Transport& transport, Handler& handler,
                                            ConnectionTracker& tracker,
                                            std::string_view remoteAddress,
                                            const Timeouts& timeouts = {});

}  // namespace httpd
