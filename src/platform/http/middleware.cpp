/*
 * Runs a request through its steps in order and reaches the handler behind them only if none set
 * Error.
 */
#include "platform/http/middleware.h"

namespace httpd {

// Error has to be set before this call, or the answer carries no body.
void Exchange::Fail(int status) {
  ResponseWriter.Header().Set("Content-Type", "text/html");
  ResponseWriter.WriteHeader(status);
  if (Error) (void)ResponseWriter.Write(Error->Text());
}

bool PassChain(const std::vector<Middleware>& chain, ResponseWriter& w, const Request& r) {
  Exchange exchange{r, w, std::nullopt, chain};
  for (const Middleware& step : chain) {
    step(exchange);
    if (exchange.Error) return false;
  }
  return true;
}

void Chain::ServeHTTP(ResponseWriter& w, const Request& r) {
  if (PassChain(steps_, w, r)) next_->ServeHTTP(w, r);
}

}  // namespace httpd
