// Signals from outside: the ones that stop the service stop it cleanly, the rest do not end it.
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/exporter_process.h"
#include "e2e/fault_support.h"

namespace e2e::fault {
namespace {

using ::testing::HasSubstr;

TEST(FaultSignals, HangupIsLoggedAndIgnored) {
  ExporterProcess::Options options;
  options.scenario = "healthy";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  exporter.Signal(SIGHUP);
  EXPECT_TRUE(Eventually([&] { return exporter.Log().find("hangup") != std::string::npos; }));
  EXPECT_TRUE(Answers(exporter));
  EXPECT_EQ(exporter.Get("/metrics").status, 200);
  exporter.Signal(SIGTERM);
  EXPECT_EQ(exporter.Wait(), 0);
  EXPECT_THAT(exporter.Log(), HasSubstr("service received signal: hangup; there is nothing to "
                                        "reload, ignored"));
}

// However the process ends, even by SIGKILL, which it cannot handle, a tool it started does not
// outlive it: the kernel ends it. (What the tool forked is left to the tool's own end.)
TEST(FaultSignals, AToolDoesNotOutliveTheExporterKilled) {
  ExporterProcess::Options options;
  options.scenario = "fault-tools";
  options.yaml = "tool_timeout: 10m\nscrape_timeout: 1s\n";
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  std::filesystem::create_directories(Inside(exporter, "/run/fault"));
  std::ofstream(Inside(exporter, "/run/fault/crm_mon")) << "hang-once\n";
  (void)exporter.Get("/metrics");
  pid_t tool = 0;
  pid_t helper = 0;
  ASSERT_TRUE(Eventually([&] {
    std::ifstream(Inside(exporter, "/run/fault/crm_mon.pids")) >> tool >> helper;
    return helper > 0;
  }));
  EXPECT_FALSE(Ended(tool));
  exporter.Signal(SIGKILL);
  EXPECT_EQ(exporter.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(Eventually([&] { return Ended(tool); })) << "the tool outlived the exporter";
  ::kill(helper, SIGKILL);
}

}  // namespace
}  // namespace e2e::fault
