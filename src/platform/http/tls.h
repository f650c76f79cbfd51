#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/result.h"
#include "platform/http/tls_settings.h"
#include "platform/http/transport.h"

namespace httpd {

// One TLS session over a connection's socket, as the byte stream of that connection.
class SecureTransport : public Transport {
 public:
  // Tells the peer that nothing more comes (close_notify), without waiting for its answer.
  virtual void Close() = 0;
};

// What a TLS listener reports; both may be called from any connection thread.
struct TlsEvents {
  // New certificate or key files that do not load; the previous pair stays in use.
  std::function<void(const errors::Error&)> reloadFailed;
  // A client whose handshake failed, with the reason.
  std::function<void(std::string_view peer, const errors::Error&)> handshakeFailed;
};

class TlsContext;

// The TLS side of a listener: its settings made into a context, and that context made again
// from the certificate and key files when they change on disk, checked at each handshake, so a
// rotated certificate needs no restart.
class TlsListener {
 public:
  // Loads the certificate, key and client CAs and checks every setting; errors name what
  // failed ("load certificate /etc/x/tls.crt: ...", "unknown cipher suite ...").
  [[nodiscard]] static errors::Result<std::shared_ptr<TlsListener>> Create(TlsSettings settings,
                                                                           TlsEvents events);
  TlsListener(TlsSettings settings, TlsEvents events, std::shared_ptr<TlsContext> context);

  // Runs the server side of the handshake on `socket`, which must outlive the result.
  [[nodiscard]] errors::Result<std::unique_ptr<SecureTransport>> Handshake(Transport& socket,
                                                                           std::string_view peer);

 private:
  [[nodiscard]] std::shared_ptr<TlsContext> Current();

  const TlsSettings settings_;
  const TlsEvents events_;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace httpd
