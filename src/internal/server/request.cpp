/*
 * Answers a request with the given status and, when Error is set, its text.
 */
#include "internal/server/request.h"

namespace morvane::server {

void Request::Fail(int status) {
  ResponseWriter.Header().Set("Content-Type", "text/html");
  ResponseWriter.WriteHeader(status);
  if (Error) (void)ResponseWriter.Write(Error->Text());
}

}  // namespace morvane::server
