// Signals from outside: the ones that stop the service stop it cleanly, the rest do not end it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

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

}  // namespace
}  // namespace e2e::fault
