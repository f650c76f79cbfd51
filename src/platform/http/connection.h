#pragma once

#include <string_view>

#include "platform/http/transport.h"
#include "platform/http/types.h"

namespace httpd {

// Limits on what one request may send: its header block, and its body, which is read and
// discarded before the handler runs (no handler here reads request bodies).
inline constexpr std::size_t kMaxHeaderBytes = 1 << 20;
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

enum class ConnectionEnd {
  kDone,         // the peer closed, or a read failed: nothing more to send
  kAfterAnswer,  // the server ends the connection after an answer the peer may still be reading
};

// Serves the requests arriving on `transport` one after the other (HTTP/1.1 keep-alive) until
// the peer or the server ends the connection. Malformed requests are answered 400, oversized
// headers 431, oversized bodies 413, and the connection then ends. HTTP versions other than
// 1.0 and 1.1 count as malformed.
// Never throws: a handler that throws ends the connection.
[[nodiscard]] ConnectionEnd ServeConnection(Transport& transport, Handler& handler,
                                            ConnectionTracker& tracker,
                                            std::string_view remoteAddress);

}  // namespace httpd
