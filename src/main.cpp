// morvane_exporter: a Prometheus exporter for one node of a Pacemaker/Corosync cluster.
//
// Start-up runs in a fixed order (it decides, among other things, the order of the flags in the
// help text): flags are declared module by module and the fixed configuration file is checked,
// then the server runs; it registers the metric sources once the command line has said which
// components to build. The process ends with
// std::_Exit: connection threads may still be collecting when the stop gives up waiting, so no
// destructor of a long-lived object may run.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/exporter/registry.h"
#include "internal/metrics/build_info.h"
#include "internal/metrics/init.h"
#include "internal/server/server.h"
#include "pkg/logger/background_writer.h"
#include "pkg/logger/logger.h"
#include "platform/flags/flags.h"
#include "platform/memory/reuse.h"
#include "program/build_info.h"
#include "program/flags.h"
#include "program/run.h"

namespace {

// The metric sources, once the command line has said which components to build.
void RegisterMetricSources(morvane::exporter::Registry& registry, logger::Logger& scrapeLogger,
                           const morvane::metrics::ComponentSelection& selection) {
  using namespace morvane;
  metrics::Init(registry, scrapeLogger, selection);
  const program::BuildInfo build = program::GetBuildInfo();
  registry.Register(metrics::NewBuildInfoMetric(build.version, build.revision, build.compiler));
  registry.Register(metrics::NewProcessMetric());
}

[[noreturn]] void End(int status) {
  std::fflush(stdout);
  // Log lines still queued for standard error get a second, unless nobody reads them.
  logger::StandardError().Flush(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane;
  // Before any thread starts. Under a sanitizer, whose allocator refuses it, the defaults stay.
  static_cast<void>(memory::KeepFreedMemoryForReuse());
  // A client that goes away must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  flags::Parser parser;
  exporter::Registry registry;
  logger::Logger scrapeLogger;
  const program::ProgramFlags declared = program::DeclareFlags(parser, [] {
    if (!exporter::CheckFixedConfig()) End(1);
  });

  server::StartUp startUp{
      parser,
      argv[0],
      std::vector<std::string>(argv + 1, argv + argc),
      declared.scrape,
      declared.configPath,
      declared.rateLimit,
      declared.webConfigPath,
      registry,
      [&] { RegisterMetricSources(registry, scrapeLogger, declared.collectors.Selected()); }};
  const auto result = program::Run("morvane_exporter", program::BuildVersion(), startUp);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().Text().c_str());
    End(1);
  }
  End(0);
}
