/*
 * Builds the exporter's landing page and serves it from memory. NewLandingPage collects the values
 * in a LandingPageConfig, Render fills the link template once per link and then the page template,
 * and the finished text moves into a LandingPageHandler. No request renders anything: ServeHTTP
 * only checks the path and writes the stored page.
 */
#include "internal/server/landpage/landpage.h"

#include <array>
#include <utility>

#include "internal/server/landpage/style_sheet.h"
#include "internal/server/landpage/template.h"
#include "platform/errors/error.h"
#include "platform/http/reply.h"

namespace morvane::server::landpage {

namespace {

constexpr std::string_view kPageTemplate = R"html(<!DOCTYPE html>
<html lang="en">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <link rel="icon" type="image/x-icon" href="/favicon.ico">
    <title>{{.Name}}</title>
    <style>{{.CSS}}</style>
</head>
<body>
    <h1>{{.Name}}</h1>
    <ul>{{.Links}}
    </ul>
    <p class="version">Version: {{.Version}}</p>
</body>
</html>
)html";

// Starts with a line break and ends without one, so that each item gets its own line and the page
// template supplies the break before the closing ul.
constexpr std::string_view kLinkTemplate = R"html(
        <li><a href="{{.Address}}">{{.Text}}</a></li>)html";

errors::Result<std::string> Render(const LandingPageConfig& config) {
  std::string links;
  for (const LandingPageLinks& link : config.Links) {
    const std::array<TemplateValue, 2> values{{{"Address", link.Address}, {"Text", link.Text}}};
    auto item = FillTemplate("landingPage", kLinkTemplate, values);
    if (!item) return std::move(item).error();
    links += *item;
  }
  // The values are views of `config` and `links`, which both outlive the call. `links` must be
  // complete here, because FillTemplate takes Links as one ready text.
  const std::array<TemplateValue, 4> values{
      {{"CSS", config.CSS}, {"Name", config.Name}, {"Links", links}, {"Version", config.Version}}};
  return FillTemplate("landingPage", kPageTemplate, values);
}

}  // namespace

void LandingPageHandler::ServeHTTP(httpd::ResponseWriter& w, const httpd::Request& r) {
  if (r.path != "/") {
    httpd::NotFound(w);
    return;
  }
  w.Header().Set("Content-Type", "text/html; charset=UTF-8");
  // A client that went away needs nothing more.
  (void)w.Write(landingPage_);
}

errors::Result<std::shared_ptr<LandingPageHandler>> NewLandingPage(
    std::string_view css, std::string_view name, const std::vector<LandingPageLinks>& links,
    std::string_view version) {
  const LandingPageConfig config{
      .CSS = std::string(css.empty() ? kLandingPageStyleSheet : css),
      .Name = std::string(name),
      .Links = links,
      .Version = std::string(version),
  };
  auto page = Render(config);
  if (!page) return std::move(page).error();
  return std::make_shared<LandingPageHandler>(*std::move(page));
}

}  // namespace morvane::server::landpage
