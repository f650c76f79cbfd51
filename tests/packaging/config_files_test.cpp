// The configuration files the package ships, read by the program's own decoders, and checked
// against the unit that runs the service.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "internal/exporter/config.h"
#include "platform/text/text.h"

namespace morvane::exporter {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of the first `key=value` line of a unit file, empty when there is none.
std::string UnitSetting(const std::string& unit, const std::string& key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

void ExpectSameConfig(const Config& got, const Config& want) {
  EXPECT_EQ(got.Address, want.Address);
  EXPECT_EQ(got.Port, want.Port);
  EXPECT_EQ(got.MetricsPath, want.MetricsPath);
  EXPECT_EQ(got.Logging.Level, want.Logging.Level);
  EXPECT_EQ(got.Logging.LogPath, want.Logging.LogPath);
  EXPECT_EQ(got.Logging.MaxSize, want.Logging.MaxSize);
  EXPECT_EQ(got.Logging.MaxAge, want.Logging.MaxAge);
  EXPECT_EQ(got.ScrapeTimeout, want.ScrapeTimeout);
  EXPECT_EQ(got.ToolTimeout, want.ToolTimeout);
  EXPECT_EQ(got.ToolOutputLimit, want.ToolOutputLimit);
  EXPECT_EQ(got.HeaderTimeout, want.HeaderTimeout);
  EXPECT_EQ(got.IdleTimeout, want.IdleTimeout);
  EXPECT_EQ(got.MaxConnections, want.MaxConnections);
}

// The example names every key with its default: decoding it over settings that differ from the
// defaults in every field must bring each field back to its default.
TEST(ShippedConfiguration, ExampleSetsEveryKeyToItsDefault) {
  const std::string example = Read("packaging/morvane-exporter.example.yaml");
  Config config;
  config.Address = "192.0.2.1";
  config.Port = 1;
  config.MetricsPath = "/other";
  config.Logging = {"warn", "/tmp/other.log", "1KiB", std::chrono::seconds(1)};
  config.ScrapeTimeout = config.ToolTimeout = config.HeaderTimeout = config.IdleTimeout =
      std::chrono::seconds(1);
  config.ToolOutputLimit = "1KiB";
  config.MaxConnections = 1;
  ASSERT_TRUE(DecodeConfig(example, config)) << DecodeConfig(example, config).error().Text();
  ExpectSameConfig(config, Config{});

  config::Settings settings{"http://192.0.2.1/", true};
  ASSERT_TRUE(DecodeSettings(example, settings));
  EXPECT_EQ(settings.ScrapeUri, config::Settings{}.ScrapeUri);
  EXPECT_EQ(settings.Insecure, config::Settings{}.Insecure);
}

// The installed configuration must pass the start-up check and both readings without an error
// entry, and its log file must lie in the one directory the unit lets the service write.
TEST(ShippedConfiguration, StartsTheServiceUnderItsUnit) {
  const std::string shipped = Read("packaging/morvane-exporter.yaml");
  EXPECT_TRUE(CheckConfigText(shipped));
  Config config;
  const auto decoded = DecodeConfig(shipped, config);
  ASSERT_TRUE(decoded) << decoded.error().Text();
  // An empty document would make the settings reading fail with "EOF" at every start.
  config::Settings settings;
  EXPECT_TRUE(DecodeSettings(shipped, settings));
  EXPECT_TRUE(text::ParseByteSize(config.Logging.MaxSize)) << config.Logging.MaxSize;
  EXPECT_TRUE(config.Logging.Level == "debug" || config.Logging.Level == "info" ||
              config.Logging.Level == "warn")
      << config.Logging.Level;

  const std::string unit = Read("packaging/morvane-exporter.service.in");
  const std::string logsDirectory = UnitSetting(unit, "LogsDirectory");
  ASSERT_FALSE(logsDirectory.empty());
  EXPECT_EQ(std::filesystem::path(config.Logging.LogPath).parent_path(),
            std::filesystem::path("/var/log") / logsDirectory);
}

// The package marks as conffile exactly the file the program refuses to start without.
TEST(ShippedConfiguration, ConffileIsTheFixedConfigurationFile) {
  EXPECT_EQ(Read("packaging/conffiles"), std::string(kFixedConfigPath) + "\n");
}

}  // namespace
}  // namespace morvane::exporter
