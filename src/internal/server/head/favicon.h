// server/head/: the icon served on /favicon.ico and in the landing page.
#pragma once

#include <string_view>

#include "platform/http/types.h"

namespace morvane::server::head {

// Serves the built-in icon on "/favicon.ico", whatever the method.
class favicon final : public httpd::Handler {
 public:
  favicon();
  void ServeHTTP(httpd::ResponseWriter& w, const httpd::Request& r) override;

 private:
  const std::string_view body_;
};

}  // namespace morvane::server::head
