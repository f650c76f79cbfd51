// server/landpage/: the landing page on /, rendered once at start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"
#include "platform/http/types.h"

namespace morvane::server::landpage {

// One link of the landing page.
struct LandingPageLinks {
  std::string Address;  // the anchor's href
  std::string Text;
};

// The values the landing page is rendered from.
struct LandingPageConfig {
  std::string CSS;
  std::string Name;
  std::vector<LandingPageLinks> Links;
  std::string Version;
};

// Serves the page rendered at start-up on "/" and answers 404 for every other path that reaches
// it, as the "/" route catches whatever no other route takes. The method is not looked at.
class LandingPageHandler final : public httpd::Handler {
 public:
  explicit LandingPageHandler(std::string page) : landingPage_(std::move(page)) {}
  void ServeHTTP(httpd::ResponseWriter& w, const httpd::Request& r) override;

 private:
  const std::string landingPage_;
};

// Renders the landing page once: the page names the exporter, links to `links` in order and shows
// `version`. An empty `css` selects the built-in style sheet. Values are inserted unescaped: they
// come from the build and the configuration file, not from requests. Fails only through a fault
// in the built-in template.
[[nodiscard]] errors::Result<std::shared_ptr<LandingPageHandler>> NewLandingPage(
    std::string_view css, std::string_view name, const std::vector<LandingPageLinks>& links,
    std::string_view version);

}  // namespace morvane::server::landpage
