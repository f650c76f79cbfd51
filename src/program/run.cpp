#include "program/run.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "pkg/logger/output.h"
#include "platform/exec/exec.h"
#include "platform/prom/registry.h"
#include "program/build_info.h"

namespace morvane::program {
namespace {

// How long tools still running at the end get between SIGTERM and SIGKILL.
constexpr std::chrono::milliseconds kToolGrace{500};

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

}  // namespace

errors::Result<void> Run(const std::string& name, std::string version, server::StartUp& startUp) {
  logger::InitDefaultLog();
  if (version.empty()) version = std::string(kDefaultVersion);

  // The registry and the server are used by connection threads that may outlive this call when
  // the shutdown gives up; they live until the process ends and are never destroyed.
  auto& promReg = *new prom::Registry();
  auto& server = *new server::Server(name, std::move(version), DefaultConfig(), promReg, startUp);
  server.PrintVersion();

  if (auto setUp = server.SetUp(); !setUp) {
    logger::Errorf("SetUp error: {}", setUp.error().Text());
    return setUp;
  }

  std::thread([&server] {
    if (auto ran = server.Run(); !ran) {
      logger::Errorf("Run error: {}", ran.error().Text());
      server.Error = std::move(ran).error();
    }
    server.Exit();
  }).detach();

  server.ExitSignal.Wait();
  server.Stop();
  // A scrape the stop gave up on may still wait for a tool; the process is about to end without
  // it, so the tool ends too, with everything it forked.
  exec::EndRunningPrograms(kToolGrace);
  logger::Info("Exit exporter server completed");
  if (server.Error) return *server.Error;
  return {};
}

}  // namespace morvane::program
