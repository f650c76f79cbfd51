#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/errors/error.h"
#include "platform/http/types.h"

namespace morvane::server {

struct Request;

// A middleware function of the metrics path. It may answer through the request's
// ResponseWriter; it stops the chain by setting the request's Error.
using HandlerFunc = std::function<void(Request&)>;

// One request on the metrics path while it passes the middleware chain.
struct Request {
  const httpd::Request& Request;
  httpd::ResponseWriter& ResponseWriter;
  std::optional<errors::Error> Error;
  const std::vector<HandlerFunc>& handlers;

  // Answers `status` with the text of Error as an HTML body (no line end).
  void Fail(int status);
};

}  // namespace morvane::server
