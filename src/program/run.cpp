#include "program/run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "internal/exporter/config.h"
#include "internal/exporter/registry.h"
#include "internal/metrics/build_info.h"
#include "internal/metrics/init.h"
#include "internal/server/server.h"
#include "pkg/logger/logger.h"
#include "pkg/logger/output.h"
#include "platform/errors/result.h"
#include "platform/exec/exec.h"
#include "platform/flags/flags.h"
#include "platform/http/tls_context.h"
#include "platform/lifetime/forever.h"
#include "platform/memory/reuse.h"
#include "platform/prom/registry.h"
#include "program/build_info.h"
#include "program/flags.h"

namespace morvane::program {
namespace {

constexpr const char* kName = "morvane_exporter";
// How long tools still running at the end get between SIGTERM and SIGKILL.
constexpr std::chrono::milliseconds kToolGrace{500};

// What start-up builds for the rest of the process. Connection threads may still use it when the
// stop gives up waiting for them, and the process ends without destroying it.
struct LongLived {
  flags::Parser parser;
  exporter::Registry registry;
  logger::Logger scrapeLogger;
  prom::Registry promRegistry;
  std::optional<server::Server> server;
};

// The default configuration. Under a systemd unit with LogsDirectory=, the log file goes into
// that directory (LOGS_DIRECTORY, the first of its ':'-separated paths), the one place the unit
// lets the service write; elsewhere the default path stays /var/log/exporter.log.
exporter::Config DefaultConfig() {
  exporter::Config defaults;
  const char* directories = std::getenv("LOGS_DIRECTORY");
  if (directories != nullptr && *directories != '\0') {
    const std::string_view first(directories, std::strcspn(directories, ":"));
    defaults.Logging.LogPath = std::string(first) + "/exporter.log";
  }
  return defaults;
}

// The metric sources: the aggregate of the components the command line selected, the build and
// the process.
void RegisterMetricSources(LongLived& kept, const metrics::ComponentSelection& selection) {
  metrics::Init(kept.registry, kept.scrapeLogger, selection);
  const BuildInfo build = GetBuildInfo();
  kept.registry.Register(
      metrics::NewBuildInfoMetric(build.version, build.revision, build.compiler));
  kept.registry.Register(metrics::NewProcessMetric());
}

// Serves on a thread of its own. The future holds how serving ended; it is ready once the server
// has been shut down or has failed, and the server's exit signal is set by then. Fails when no
// thread can be had.
errors::Result<std::future<errors::Result<void>>> StartServing(server::Server& server) {
  std::packaged_task<errors::Result<void>()> task([&server] {
    auto ran = server.Run();
    if (!ran) logger::Errorf("Run error: {}", ran.error().Text());
    server.Exit();
    return ran;
  });
  auto served = task.get_future();
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error& e) {
    return errors::Error(std::string("cannot start serving: ") + e.what());
  }
  return served;
}

Ending Failed(const errors::Error& error) {
  return {.status = 1, .out = "", .err = error.Text() + "\n"};
}

}  // namespace

Ending Run(std::string_view invokedAs, const std::vector<std::string>& args) {
  // Before any thread starts. Under a sanitizer, whose allocator refuses it, the defaults stay.
  static_cast<void>(memory::KeepFreedMemoryForReuse());
  // A client that goes away must not end the process. (Fails only for an invalid signal.)
  (void)std::signal(SIGPIPE, SIG_IGN);
  httpd::InitOpenSslWithoutConfig();
  LongLived& kept = lifetime::Forever<LongLived>();

  // Module by module, in the order of the help text.
  const ProgramFlags declared = DeclareFlags(kept.parser);
  // Before the command line is read: without this file the program does not even print its help.
  if (!exporter::CheckFixedConfig()) return {.status = 1, .out = "", .err = ""};

  logger::InitDefaultLog();
  std::string version = BuildVersion();
  if (version.empty()) version = std::string(kDefaultVersion);
  server::Server& server =
      kept.server.emplace(kName, std::move(version), DefaultConfig(), kept.promRegistry,
                          server::StartUp{declared.configPath, declared.rateLimit,
                                          declared.webConfigPath, kept.registry});
  server.PrintVersion();

  const flags::Outcome parsed = kept.parser.Parse(invokedAs, args);
  if (parsed.exit) return {.status = parsed.status, .out = parsed.out, .err = parsed.err};
  std::string scrapeUri = config::ValidateFlags(declared.scrape);

  RegisterMetricSources(kept, declared.collectors.Selected());

  if (auto setUp = server.SetUp(std::move(scrapeUri)); !setUp) {
    // SetUp has logged it already; the second line is part of the log's known form.
    logger::Errorf("SetUp error: {}", setUp.error().Text());
    return Failed(setUp.error());
  }

  auto served = StartServing(server);
  if (!served) return Failed(served.error());
  server.ExitSignal.Wait();
  server.Stop();
  // A scrape the stop gave up on may still wait for a tool; the process is about to end without
  // it, so the tool ends too, with everything it forked.
  exec::EndRunningPrograms(kToolGrace);
  logger::Info("Exit exporter server completed");
  if (const auto ran = served->get(); !ran) return Failed(ran.error());
  return {};
}

}  // namespace morvane::program
