#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ssl/context.hpp>

#include "platform/errors/result.h"
#include "platform/http/tls_settings.h"

namespace httpd {

// Starts OpenSSL without the machine's openssl.cnf, before any other OpenSSL call: TLS is set by
// the web configuration file alone, and a configuration that loads provider or engine modules
// would have the static release binary load the machine's own libcrypto beside its built-in one.
void InitOpenSslWithoutConfig();

// An OpenSSL server context made from TLS settings: certificate chain and key, client
// certificate policy, protocol versions, cipher suites and curves. Sessions hold it through a
// shared pointer, so a context replaced after a certificate change lives on until the last
// session that uses it ends.
class TlsContext {
 public:
  [[nodiscard]] static errors::Result<std::shared_ptr<TlsContext>> Build(
      const TlsSettings& settings);

  explicit TlsContext(std::vector<std::string> allowedSans);
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  boost::asio::ssl::context& Ssl() { return ssl_; }
  // True when a verified client certificate names one of the allowed SANs, or none are set.
  [[nodiscard]] bool Allows(X509* certificate) const;

 private:
  boost::asio::ssl::context ssl_;
  const std::vector<std::string> allowedSans_;
};

}  // namespace httpd
