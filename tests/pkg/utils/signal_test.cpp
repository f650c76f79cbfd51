#include "pkg/utils/signal.h"

#include <csignal>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/logger/logger.h"
#include "pkg/logger/support.h"
#include "support/refuse_threads.h"

namespace morvane::utils {
namespace {

// With no thread to watch them, handlers would turn SIGTERM into a write nobody reads and the
// process could not be stopped: the signals must keep their default action.
TEST(SignalWatcherTest, WithoutAThreadTheSignalsKeepTheirDefaultAction) {
  constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};
  for (const int signo : kWatched) (void)std::signal(signo, SIG_DFL);
  std::string log;
  logger::Default().Redirect(std::make_unique<logger::testing::StringOutput>(log),
                             logger::Format::kText, false);
  bool called = false;
  {
    const testing_support::RefuseThreads refused;
    HandleSignals([&called] { called = true; });
  }
  logger::Default().Redirect(nullptr, logger::Format::kTextWithTime, false);

  EXPECT_THAT(log,
              testing::HasSubstr("signal watcher not started: Resource temporarily unavailable"));
  for (const int signo : kWatched) {
    struct sigaction now {};
    ASSERT_EQ(::sigaction(signo, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << signo;
  }
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace morvane::utils
