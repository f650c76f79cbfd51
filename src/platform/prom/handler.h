#pragma once

#include "platform/http/types.h"
#include "platform/prom/registry.h"

namespace prom {

// Serves the metrics of a registry: gathers it on every request, answers a refused gathering
// with status 500 and the error, else streams the families in the negotiated format and content
// coding. Cheap to build, so it can be made per request, with that request's scrape context
// (its deadline); the registry must outlive it.
class Handler : public httpd::Handler {
 public:
  explicit Handler(const Registry& registry, ScrapeContext context = {})
      : registry_(registry), context_(context) {}

  void ServeHTTP(httpd::ResponseWriter& w, const httpd::Request& r) override;

 private:
  const Registry& registry_;
  ScrapeContext context_;
};

}  // namespace prom
