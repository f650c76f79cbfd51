#include "internal/server/head/favicon.h"

#include "internal/server/head/icon.h"

namespace morvane::server::head {

favicon::favicon() : body_(IconFile()) {}

void favicon::ServeHTTP(httpd::ResponseWriter& w, const httpd::Request&) {
  w.Header().Set("Content-Type", "image/x-icon");
  // A client that went away needs nothing more.
  (void)w.Write(body_);
}

}  // namespace morvane::server::head
