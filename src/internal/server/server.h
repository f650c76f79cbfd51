// internal/server/: the exporter's HTTP front: start-up, routes, middleware, signals, stop.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/settings.h"
#include "internal/exporter/config.h"
#include "internal/exporter/registry.h"
#include "internal/server/exit_signal.h"
#include "internal/server/ratelimit_middlware/flags.h"
#include "internal/server/request.h"
#include "platform/errors/result.h"
#include "platform/http/server.h"
#include "platform/prom/registry.h"

namespace morvane::server {

// What start-up hands to the server: the flags it reads once the command line is parsed, and the
// exporter's registry of metric sources. What they point at lives as long as the process.
struct StartUp {
  const std::string* configPath;
  ratelimit_middlware::RateLimitFlags rateLimitFlags;
  const std::string* webConfigPath;  // empty: plain HTTP
  const exporter::Registry& registry;
};

// The exporter's HTTP service: set-up from the command line and the configuration file, the
// routes, the middleware chain and the metrics path, run and stop.
class Server final : public httpd::Handler {
 public:
  Server(std::string name, std::string version, exporter::Config defaults, prom::Registry& promReg,
         StartUp startUp);

  // Once the command line is parsed: reads the configuration file, sets up the tool bounds,
  // logging and the HTTP server, then reads the scrape settings, which `scrapeUriFlag` (the
  // checked --scrape_uri) overrides when it is not empty.
  [[nodiscard]] errors::Result<void> SetUp(std::string scrapeUriFlag);
  // Starts the signal watcher and serves until the server is shut down or fails.
  [[nodiscard]] errors::Result<void> Run();
  // Shuts the HTTP server down with a grace period of one second; never fails.
  void Stop();
  // Closes ExitSignal, the first time only. Safe from any thread.
  void Exit();
  void PrintVersion() const;
  // Appends middleware to the chain of the metrics path; only before serving.
  void Use(std::initializer_list<HandlerFunc> functions);

  // The metrics path: the middleware chain, then the metrics.
  void ServeHTTP(httpd::ResponseWriter& w, const httpd::Request& r) override;

  std::string Name;
  std::string Version;
  exporter::Config CommonConfig;
  OneShotEvent ExitSignal;
  config::Settings ExporterConfig;

 private:
  void loadConfig();
  [[nodiscard]] errors::Result<void> setupLog();
  [[nodiscard]] errors::Result<void> setupHttpServer();
  void healthzHandler(httpd::ResponseWriter& w, const httpd::Request& r) const;

  prom::Registry& promReg;
  std::vector<HandlerFunc> handlers;
  std::once_flag callback;
  std::unique_ptr<httpd::Server> server;
  const StartUp startUp_;
};

}  // namespace morvane::server
