/*
 * Tests the helpers that collectors share: the check of tool paths, and the naming and label
 * handling of DefaultCollector. The path tests create real files, links and directories in a
 * temporary directory, because the outcome depends on file type and permission bits. The collector
 * tests use a small subclass whose samples are captured by a sink and compared as text lines.
 */
#include "internal/metrics/collectors/core/default_collector.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/samples.h"

namespace morvane::core {
namespace {

namespace fs = std::filesystem;

class CheckExecutablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("core-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string File(const std::string& name, mode_t mode) {
    const auto path = (dir_ / name).string();
    // The temporary stream is closed when this statement ends, before the mode is set. The mode
    // has to come last, since one such as 0001 gives the owner no write permission.
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
    return path;
  }

  fs::path dir_;
};

TEST_F(CheckExecutablesTest, ReportsTheFirstFailingPath) {
  const std::string exe700 = File("owner-only", 0700);
  // Execute permission for others alone is enough to pass, even though the owner has none.
  const std::string exe001 = File("others-only", 0001);
  const std::string plain = File("plain", 0644);
  const std::string link = (dir_ / "link").string();
  // The link points to an executable file and must pass, so the check follows links.
  fs::create_symlink(exe700, link);
  const std::string missing = (dir_ / "missing").string();
  const std::string directory = dir_.string();

  struct Case {
    std::vector<std::string> paths;
    std::string want;  // empty: success
  };
  // The last row holds two bad paths, and only the first in list order is reported. An empty list
  // succeeds.
  const Case cases[] = {
      {{}, ""},
      {{exe700, exe001, link}, ""},
      {{missing}, "'" + missing + "' does not exist"},
      {{(dir_ / "missing" / "x").string()},
       "'" + (dir_ / "missing" / "x").string() + "' does not exist"},
      {{directory}, "'" + directory + "' is a directory"},
      {{plain}, "'" + plain + "' is not executable"},
      {{exe700, plain, missing}, "'" + plain + "' is not executable"},
  };
  for (const auto& c : cases) {
    const auto result = CheckExecutables(c.paths);
    if (c.want.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().Text();
    } else {
      ASSERT_FALSE(result.has_value()) << c.want;
      EXPECT_EQ(result.error().Text(), c.want);
    }
  }
}

class FakeCollector : public DefaultCollector {
 public:
  FakeCollector() : DefaultCollector("fake", true), desc_(NewDesc("ring", "Help.", {"address"})) {}
  void Collect(prom::Sink& sink) const override { (void)CollectWithError(sink); }
  errors::Result<void> CollectWithError(prom::Sink& sink) const override {
    SendGauge(sink, desc_, 1, {"10.0.0.1"});
    // FF and FE can never occur in UTF-8, so each must come out as a readable escape such as \xff.
    // The next label holds C3 A9, a valid two-byte character, and must pass unchanged.
    SendGauge(sink, desc_, 0, {"bad\xff\xfe-addr"});
    SendGauge(sink, desc_, 0, {"caf\xc3\xa9"});
    return {};
  }
  void Describe(prom::DescSink& sink) const override { sink.Send(desc_); }

 private:
  prom::Desc desc_;
};

TEST(DefaultCollector, NamesMetricsAndKeepsInvalidLabelBytesReadable) {
  const FakeCollector collector;
  // The full name joins the morvane prefix, this subsystem and the short name: morvane_fake_ring.
  EXPECT_EQ(collector.GetSubsystem(), "fake");
  testsupport::CollectingSink sink;
  ASSERT_TRUE(collector.CollectWithError(sink));
  EXPECT_EQ(testsupport::Lines(sink.samples),
            (std::vector<std::string>{
                R"(morvane_fake_ring{address="10.0.0.1"} 1)",
                R"(morvane_fake_ring{address="bad\xff\xfe-addr"} 0)",
                "morvane_fake_ring{address=\"caf\xc3\xa9\"} 0",
            }));
  EXPECT_EQ(InitErrorContext("sbd"), "could not initialize 'sbd' collector");
}

}  // namespace
}  // namespace morvane::core
