/*
 * Sets up, runs and stops the exporter's HTTP service. SetUp reads the configuration into
 * CommonConfig and builds the HTTP server from it; it must succeed before Run or Stop, which both
 * use that server. A request for the metrics path passes the chain in `handlers` and then goes to
 * the Prometheus handler with a deadline of its own. A signal makes Exit close ExitSignal, while
 * the shutdown itself is the separate step Stop.
 */
#include "internal/server/server.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/server/head/favicon.h"
#include "internal/server/landpage/landpage.h"
#include "internal/server/ratelimit_middlware/ratelimit_middlware.h"
#include "internal/server/web_front.h"
#include "pkg/logger/file.h"
#include "pkg/logger/filerotator.h"
#include "pkg/logger/output.h"
#include "pkg/ratelimit/ratelimit.h"
#include "pkg/utils/signal.h"
#include "platform/exec/exec.h"
#include "platform/files/read.h"
#include "platform/http/middleware.h"
#include "platform/http/mux.h"
#include "platform/http/reply.h"
#include "platform/prom/handler.h"
#include "platform/text/text.h"

namespace morvane::server {
namespace {

// How long Stop waits for the HTTP server. The grace of the tool runs in ToolBounds is a value of
// its own, so changing one leaves the other as it is.
constexpr auto kGracePeriod = std::chrono::seconds(1);

// Writes `text` on standard output at once, whatever the logger does meanwhile; nothing useful
// can be done when standard output is gone.
void PrintStdout(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fflush(stdout);
}

// A limit of zero or less in the configuration means none.
httpd::Limits HttpLimits(const exporter::Config& config) {
  // Rounds up, because a limit cut down to 0 ms would mean no limit: 0.4 ms becomes 1 ms and 1.5
  // ms becomes 2 ms. Negative values become 0.
  const auto millis = [](std::chrono::nanoseconds d) {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(d), std::chrono::milliseconds(0));
  };
  // The negative connection limits are raised to 0 before the cast; cast directly, -1 would turn
  // into the largest size_t.
  return {.timeouts = {.header = millis(config.HeaderTimeout), .idle = millis(config.IdleTimeout)},
          .maxConnections = static_cast<std::size_t>(std::max<int64_t>(config.MaxConnections, 0))};
}

// When the scrape must answer: by Prometheus's own timeout less a margin for the answer to
// travel (half a second, or half of a shorter timeout), else after the configured timeout;
// none when that is zero or less.
std::optional<std::chrono::steady_clock::time_point> ScrapeDeadline(
    const httpd::Request& r, std::chrono::nanoseconds configured) {
  using std::chrono::duration;
  using std::chrono::nanoseconds;
  // Both deadlines count from this moment, on the steady clock, so a change of the system time
  // does not move them.
  const auto now = std::chrono::steady_clock::now();
  if (const auto header = r.header.Get("X-Prometheus-Scrape-Timeout-Seconds")) {
    double seconds = 0;
    const auto [end, ec] =
        std::from_chars(header->data(), header->data() + header->size(), seconds);
    // The whole header must be a number: "10s" leaves `end` short of the last character and falls
    // through to the configured timeout, as do zero, negative values and NaN. The upper bound
    // keeps the conversion to nanoseconds within 64 bits.
    if (ec == std::errc() && end == header->data() + header->size() && seconds > 0 &&
        seconds < 1e6) {
      const auto timeout = std::chrono::duration_cast<nanoseconds>(duration<double>(seconds));
      // A header of 10 gives a deadline 9.5 s from now; one of 0.6 gives 0.3 s, as half the
      // timeout is then the smaller margin.
      return now + timeout - std::min<nanoseconds>(std::chrono::milliseconds(500), timeout / 2);
    }
  }
  if (configured.count() <= 0) return std::nullopt;
  return now + configured;
}

// The bounds of every tool run, from the configuration.
errors::Result<exec::Options> ToolBounds(const exporter::Config& config) {
  // The limit is text in the configuration and can be malformed; the error then carries the
  // setting's name, and SetUp fails with it.
  auto outputLimit = text::ParseByteSize(config.ToolOutputLimit);
  if (!outputLimit) return errors::Wrap("tool_output_limit", std::move(outputLimit).error());
  return exec::Options{
      .limit = std::max(std::chrono::ceil<std::chrono::milliseconds>(config.ToolTimeout),
                        std::chrono::milliseconds(0)),
      .grace = std::chrono::seconds(1),
      .outputLimit = static_cast<size_t>(*outputLimit)};
}

}  // namespace

// `defaults` becomes CommonConfig itself, so these values stand when loadConfig cannot read the
// file.
Server::Server(std::string name, std::string version, exporter::Config defaults,
               prom::Registry& promRegistry, StartUp startUp)
    : Name(std::move(name)),
      Version(std::move(version)),
      CommonConfig(std::move(defaults)),
      promReg(promRegistry),
      startUp_(startUp) {}

void Server::PrintVersion() const {
  logger::Infof("{} version: {}\n", Name, Version);
}

errors::Result<void> Server::SetUp(std::string scrapeUriFlag) {
  // Comes first, since the tool bounds, the logging and the HTTP set-up all read CommonConfig. It
  // reports no failure: a missing file does not end the start.
  loadConfig();

  auto tools = ToolBounds(CommonConfig);
  if (!tools) {
    logger::Errorf("SetUp error: {}", tools.error().Text());
    return std::move(tools).error();
  }
  // Before the server starts, so before any tool runs.
  exec::SetDefaultOptions(*tools);

  if (auto logged = setupLog(); !logged) {
    logger::Errorf("SetUp error: {}", logged.error().Text());
    return logged;
  }
  if (auto http = setupHttpServer(); !http) {
    logger::Errorf("SetUp error: {}", http.error().Text());
    return http;
  }

  // Unlike the steps above, a failure here is only logged, and SetUp still succeeds.
  if (auto unpacked = exporter::Unpack(*startUp_.configPath, ExporterConfig); !unpacked) {
    logger::Error("Failed to unpack config: " + unpacked.error().Text());
    logger::Info("Use default config");
  }

  // Comes after Unpack so that the flag has the last word over the file's scrape URI.
  if (!scrapeUriFlag.empty()) {
    logger::Info("Using command-line parameters to override configuration parameters");
    ExporterConfig.ScrapeUri = std::move(scrapeUriFlag);
  }
  return {};
}

void Server::loadConfig() {
  const std::string& path = *startUp_.configPath;
  auto text = files::ReadFile(path);
  if (!text) {
    logger::Errorf("Failed to read config file: {}", text.error().Text());
    logger::Info("Use default config");
    return;
  }
  if (auto decoded = exporter::DecodeConfig(*text, CommonConfig); !decoded) {
    logger::Errorf("Failed to parse config file: {}", decoded.error().Text());
    logger::Info("Use default config");
    return;
  }
  logger::Infof("Loaded config file from: {}", path);
  logger::Info("CommonConfig file loaded");
}

errors::Result<void> Server::setupLog() {
  // A size that cannot be parsed ends the set-up; there is no fallback to a default size.
  const auto& log = CommonConfig.Logging;
  auto maxSize = text::ParseByteSize(log.MaxSize);
  if (!maxSize) {
    logger::Errorf("Parsing log size failed: {}", maxSize.error().Text());
    return std::move(maxSize).error();
  }
  // Checked once here, so that a log path the logger could never use ends the start.
  if (auto usable = logger::file::CheckRegular(log.LogPath); !usable) {
    return errors::Wrap("log_path", std::move(usable).error());
  }
  // Sizes beyond the signed range mean "never by size".
  const auto limit =
      static_cast<int64_t>(std::min<uint64_t>(*maxSize, std::numeric_limits<int64_t>::max()));
  logger::Init(logger::NewFileRotator(log.LogPath, limit, log.MaxAge), log.Level);
  return {};
}

// Builds everything that serving needs but does not serve yet; that starts in Run. Any route, web
// front or landing page that fails ends the set-up, while a rate limiter that fails does not.
errors::Result<void> Server::setupHttpServer() {
  if (auto registered = exporter::RegisterPrometheus(promReg, startUp_.registry); !registered) {
    return registered;
  }
  auto mux = std::make_shared<httpd::Mux>();
  if (auto routed = mux->HandleFunc(
          "/healthz",
          [this](httpd::ResponseWriter& w, const httpd::Request& r) { healthzHandler(w, r); });
      !routed) {
    return routed;
  }
  // The server lives as long as the process, so the route may point at it without owning it.
  const std::shared_ptr<httpd::Handler> self(std::shared_ptr<void>(), this);
  if (auto routed = mux->Handle(CommonConfig.MetricsPath, self); !routed) {
    return errors::Wrap(
        fmt::format("cannot serve the metrics path \"{}\"", CommonConfig.MetricsPath),
        std::move(routed).error());
  }

  const ratelimit_middlware::RateLimitFlags& limits = startUp_.rateLimitFlags;
  if (*limits.use) {
    auto limiter = ratelimit::NewRateLimiter(*limits.interval, *limits.size);
    std::shared_ptr<ratelimit::RateLimiter> built;
    if (limiter) {
      built = std::move(*limiter);
    } else {
      // `built` stays null here and is still handed to the middleware, which then lets every
      // request pass.
      logger::Errorf("ratelimit middleware init error: {}", limiter.error().Text());
    }
    Use({ratelimit_middlware::Ratelimit(std::move(built), *limits.interval, *limits.size)});
  }

  auto front = BuildWebFront(*startUp_.webConfigPath, mux);
  if (!front) return std::move(front).error();
  const std::string address = fmt::format("{}:{}", CommonConfig.Address, CommonConfig.Port);
  PrintStdout(fmt::format("Listening and serving {} on [{}://{}]\n", Name,
                          front->tls ? "https" : "http", address));
  // The routes added below still count: they go into the same `mux` that the front was built with,
  // and no request arrives before Run.
  server = std::make_unique<httpd::Server>(address, front->handler, front->tls,
                                           HttpLimits(CommonConfig));

  auto landingPage = landpage::NewLandingPage(
      "", Name, {{CommonConfig.MetricsPath, "Metrics"}, {"/healthz", "Health Check"}}, Version);
  if (!landingPage) {
    logger::Errorf("Failed to create landing page: {}", landingPage.error().Text());
    return std::move(landingPage).error();
  }
  if (auto routed = mux->Handle("/", std::move(*landingPage)); !routed) {
    return errors::Wrap("cannot serve the landing page", std::move(routed).error());
  }
  if (auto routed = mux->Handle("/favicon.ico", std::make_shared<head::favicon>()); !routed) {
    return errors::Wrap("cannot serve the icon", std::move(routed).error());
  }

  logger::Infof("Server is running on {}", address);
  return {};
}

// ServeHTTP reads `handlers` without a lock, so appending during a request could move the vector's
// storage under it.
void Server::Use(std::initializer_list<HandlerFunc> functions) {
  handlers.insert(handlers.end(), functions.begin(), functions.end());
}

void Server::ServeHTTP(httpd::ResponseWriter& w, const httpd::Request& r) {
  // A step that stops the chain, such as the throttle with its 429, has already answered, so no
  // metrics are written after it.
  if (!httpd::PassChain(handlers, w, r)) return;
  // The deadline is worked out after the chain has passed, so time spent in the middleware does
  // not count against the scrape.
  prom::Handler(promReg, {.deadline = ScrapeDeadline(r, CommonConfig.ScrapeTimeout)})
      .ServeHTTP(w, r);
}

// Shows only that the process answers HTTP: no tool is run and no metric is read. The route
// bypasses `handlers`, so the throttle does not apply to it.
void Server::healthzHandler(httpd::ResponseWriter& w, const httpd::Request& r) const {
  // The ordered type keeps the insertion order, so "status" comes before "message" in the answer.
  nlohmann::ordered_json body;
  body["status"] = "ok";
  body["message"] = fmt::format("{} is running normally.", Name);
  w.Header().Set("Content-Type", "application/json");
  w.WriteHeader(200);
  if (auto written = w.Write(body.dump() + "\n"); !written) {
    logger::Error("Failed to write healthz response to client",
                  {{"method", r.method}, {"path", r.path}, {"error", written.error()}});
  }
}

errors::Result<void> Server::Run() {
  // Has to be installed before ListenAndServe, which holds this thread until serving ends.
  utils::HandleSignals([this] { Exit(); });
  logger::Infof("{} sucessfully setup. SetUp running.", Name);
  logger::Infof("Runing  {}", Name);
  auto served = server->ListenAndServe();
  // kServerClosed is the ordinary end after a shutdown and counts as success; other errors are
  // logged and returned.
  if (served || served.error().Is(httpd::kServerClosed)) return {};
  logger::Errorf("ListenAndServe Error: {}\n", served.error().Text());
  return served;
}

// Only wakes those who wait on ExitSignal; the HTTP server keeps serving until Stop is called.
// Further signals change nothing.
void Server::Exit() {
  std::call_once(callback, [this] { ExitSignal.Close(); });
}

void Server::Stop() {
  logger::Info("Stopping Server");
  logger::LogOutput("Shutting down server...");
  // Shutdown takes a point in time, not a duration. Running past it is logged as a warning and
  // other failures as errors; the caller learns of neither.
  auto stopped = server->Shutdown(std::chrono::steady_clock::now() + kGracePeriod);
  if (stopped) {
    logger::Info("Server gracefully stopped");
  } else if (stopped.error().Is(httpd::kDeadlineExceeded)) {
    logger::Warn("Server shutdown timed out");
  } else {
    logger::Errorf("Server Shutdown Error: {}", stopped.error().Text());
  }
}

}  // namespace morvane::server
