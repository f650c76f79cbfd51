/*
 * Builds what the server puts in front of its routes, going from the file path through parsing to
 * an optional TLS listener and an optional chain around the handler. Any error returns before a
 * WebFront is handed out, so the caller never gets one half set up. The parsed header and user
 * lists are moved into the middleware, so the configuration cannot be read again for them
 * afterwards.
 */
#include "internal/server/web_front.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "pkg/logger/logger.h"
#include "platform/files/read.h"
#include "platform/http/basic_auth.h"
#include "platform/http/extra_headers.h"
#include "platform/webconfig/web_config.h"

namespace morvane::server {
namespace {

// One bcrypt check per core at most: the addresses waiting take turns, and the cost of each
// check is bounded when the web configuration is read.
std::size_t MaxConcurrentChecks() {
  // hardware_concurrency may return 0 when the number of cores is unknown; the lower bound of 1
  // still lets one check run.
  return std::max(1U, std::thread::hardware_concurrency());
}

// The callbacks capture nothing, so they can be called long after BuildWebFront has returned.
httpd::TlsEvents LoggedTlsEvents() {
  return {
      .reloadFailed =
          [](const errors::Error& error) {
            logger::Error("Failed to reload the TLS certificate; the previous one stays in use",
                          {{"error", error}});
          },
      .handshakeFailed =
          [](std::string_view peer, const errors::Error& error) {
            logger::Debug("TLS handshake failed", {{"address", peer}, {"error", error}});
          },
  };
}

}  // namespace

errors::Result<WebFront> BuildWebFront(const std::string& path,
                                       std::shared_ptr<httpd::Handler> routes) {
  WebFront front{.handler = std::move(routes), .tls = nullptr};
  if (path.empty()) return front;
  auto text = files::ReadFile(path);
  if (!text) return errors::Wrap("web configuration", std::move(text).error());
  // The parser also gets the directory of the file: "/etc/exporter" for "/etc/exporter/web.yml",
  // an empty string for a bare "web.yml".
  auto config = webconfig::Parse(*text, std::filesystem::path(path).parent_path().string());
  if (!config) return errors::Wrap(path, std::move(config).error());

  if (config->tls) {
    // A failure here ends the build; there is no falling back to plain HTTP once the file asks for
    // TLS.
    auto tls = httpd::TlsListener::Create(*config->tls, LoggedTlsEvents());
    if (!tls) return errors::Wrap(path + ": TLS", std::move(tls).error());
    front.tls = std::move(*tls);
  }
  // Outermost first: the extra headers go on every answer, the refusals of the authentication too.
  std::vector<httpd::Middleware> steps;
  if (!config->headers.empty()) steps.push_back(httpd::ExtraHeaders(std::move(config->headers)));
  // Taken before the users are moved away below, because the closing log line still needs the
  // answer.
  const bool basicAuth = !config->users.empty();
  if (basicAuth) {
    steps.push_back(httpd::BasicAuth::New(
        std::move(config->users),
        [](const httpd::Request& r, std::string_view user) {
          logger::Warn("Unauthorized request",
                       {{"user", user}, {"address", r.remoteAddress}, {"path", r.path}});
        },
        MaxConcurrentChecks()));
  }
  if (!steps.empty()) {
    front.handler = std::make_shared<httpd::Chain>(std::move(steps), std::move(front.handler));
  }
  logger::Info("Loaded web configuration",
               {{"file", path}, {"tls", front.tls != nullptr}, {"basic_auth", basicAuth}});
  return front;
}

}  // namespace morvane::server
