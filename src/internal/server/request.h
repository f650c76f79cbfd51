#pragma once

#include "platform/http/middleware.h"

namespace morvane::server {

// The middleware of the metrics path is a chain of the HTTP server's (platform/http/middleware.h),
// as the web front's is: a HandlerFunc is one step, and the Request it takes is the chain's
// Exchange (the request, its ResponseWriter, the Error that stops the chain, the chain itself).
using HandlerFunc = httpd::Middleware;
using Request = httpd::Exchange;

}  // namespace morvane::server
