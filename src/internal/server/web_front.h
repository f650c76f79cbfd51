#pragma once

#include <memory>
#include <string>

#include "platform/errors/result.h"
#include "platform/http/tls.h"
#include "platform/http/types.h"

namespace morvane::server {

// What the web configuration file sets up in front of the routes: TLS on the listener, then a
// chain (platform/http/middleware.h) of extra response headers and basic authentication before
// any route (the landing page and /healthz too).
struct WebFront {
  std::shared_ptr<httpd::Handler> handler;
  std::shared_ptr<httpd::TlsListener> tls;  // null: plain HTTP
};

// Reads the web configuration file at `path` and builds its front for `routes`. An empty path
// gives the routes alone on plain HTTP. Errors name the file and every mistake in it; then the
// exporter must not start.
[[nodiscard]] errors::Result<WebFront> BuildWebFront(const std::string& path,
                                                     std::shared_ptr<httpd::Handler> routes);

}  // namespace morvane::server
