// What the admin points the exporter at, when it is not what it should be: a file that never
// ends, a huge one, a hash whose checks would last days, a log path that is no file. Each ends
// the start with a clear error before anything listens, instead of a crash or a hang.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/exporter_process.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kConfig = "/etc/tavix-exporter/morvane-exporter.yaml";

// The generated configuration's log path, moved to `path`.
std::string LogPathTo(const std::string& path) {
  return std::string("sed -i 's#log_path: .*#log_path: ") + path + "#' " + kConfig;
}

TEST(FaultConfig, WhatCannotBeUsedEndsTheStartWithAClearError) {
  struct Case {
    std::string what;
    std::string prelude;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"the configuration file a link to /dev/zero",
       std::string("ln -sf /dev/zero ") + kConfig,
       {},
       std::string("Error loading config file: read ") + kConfig + ": larger than 1 MiB"},
      {"10 MB of unknown keys",
       std::string("yes 'unknown: 1' | head -c 10000000 >>") + kConfig,
       {},
       std::string("read ") + kConfig + ": larger than 1 MiB"},
      {"the web configuration /dev/zero",
       "",
       {"--web.config.file=/dev/zero"},
       "web configuration: read /dev/zero: larger than 1 MiB"},
      {"a bcrypt cost of 31",
       "printf 'basic_auth_users:\\n  prometheus: "
       "$2y$31$QOauhQNbBCuQDKes6eFzPeMqBSjb7Mr5DUmpZ/VcEd00UAV/LDeSi\\n' "
       ">/etc/tavix-exporter/web.yml",
       {"--web.config.file=/etc/tavix-exporter/web.yml"},
       "line 2: the password hash of user \"prometheus\" has bcrypt cost 31, above the most "
       "allowed (12)"},
      {"log_path a FIFO",
       "mkfifo /run/exporter.fifo && " + LogPathTo("/run/exporter.fifo"),
       {},
       "log_path: log file /run/exporter.fifo: a FIFO, not a regular file"},
      {"log_path a directory",
       "mkdir /run/exporter.d && " + LogPathTo("/run/exporter.d"),
       {},
       "log_path: log file /run/exporter.d: a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExporterProcess::Options options;
    options.prelude = c.prelude;
    options.args = c.args;
    ExporterProcess exporter(options);
    EXPECT_EQ(exporter.Wait(), 1) << exporter.Stderr();
    EXPECT_THAT(exporter.Stderr(), HasSubstr(c.error));
    EXPECT_THAT(exporter.Stdout(), Not(HasSubstr("Listening")));
  }
}

}  // namespace
}  // namespace e2e
