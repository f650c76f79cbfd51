#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/errors/error.h"
#include "platform/http/types.h"

// The one way to put something in front of a handler: a chain of middleware steps.
namespace httpd {

struct Exchange;

// One step in front of a handler. It may set response headers and let the request go on, or
// answer it through the exchange's ResponseWriter and stop the chain by setting its Error.
using Middleware = std::function<void(Exchange&)>;

// One request while it passes a chain.
struct Exchange {
  const httpd::Request& Request;
  httpd::ResponseWriter& ResponseWriter;
  std::optional<errors::Error> Error;       // set by the step that stopped the chain
  const std::vector<Middleware>& handlers;  // the chain it passes

  // Answers `status` with the text of Error as an HTML body (no line end).
  void Fail(int status);
};

// Runs the steps of `chain` in order on one request and stops after the first that sets the
// Error (that step has answered). True when every step let the request go on: the handler
// behind the chain answers it.
[[nodiscard]] bool PassChain(const std::vector<Middleware>& chain, ResponseWriter& w,
                             const Request& r);

// A handler behind a chain of steps, the first step outermost.
class Chain final : public Handler {
 public:
  Chain(std::vector<Middleware> steps, std::shared_ptr<Handler> next)
      : steps_(std::move(steps)), next_(std::move(next)) {}

  void ServeHTTP(ResponseWriter& w, const Request& r) override;

 private:
  const std::vector<Middleware> steps_;
  const std::shared_ptr<Handler> next_;
};

}  // namespace httpd
