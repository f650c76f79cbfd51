// The log file becomes unusable while the exporter runs: each lost entry is reported on standard
// error as "Failed to write to log, ..." and the service goes on; logging resumes once the file
// can be written again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/exporter_process.h"
#include "e2e/fault_support.h"

namespace e2e::fault {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Every scrape of the healthy node logs this debug entry to the log file.
constexpr const char* kScrapeEntry = "Collecting SBD metrics...";

// The healthy node, logging into `dir` inside the sandbox, where `mount` (if any) mounts a
// tmpfs with those options first.
ExporterProcess::Options LoggingInto(const std::string& dir, const std::string& mount) {
  ExporterProcess::Options options;
  options.scenario = "healthy";
  options.prelude = "mkdir -p " + dir +
                    (mount.empty() ? "" : " && mount -t tmpfs -o " + mount + " faultlog " + dir) +
                    " && sed -i 's|^  log_path: .*|  log_path: " + dir +
                    "/exporter.log|' /etc/tavix-exporter/morvane-exporter.yaml";
  return options;
}

// Scrapes and expects the service to answer in full whatever happens to its log.
void ScrapeAndExpectService(const ExporterProcess& exporter) {
  const HttpResponse metrics = exporter.Get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_THAT(metrics.body, HasSubstr("morvane_scrape_success{collector=\"morvane\"} 1\n"));
  EXPECT_TRUE(Answers(exporter));
}

TEST(FaultLog, UnwritableLogDirectory) {
  ExporterProcess exporter(LoggingInto("/var/log/morvane", "ro"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  ScrapeAndExpectService(exporter);
  EXPECT_THAT(exporter.Stderr(),
              HasSubstr("Failed to write to log, open /var/log/morvane/exporter.log: read-only "
                        "file system\n"));
}

TEST(FaultLog, DiskFullUnderTheLogFileThenFreed) {
  ExporterProcess exporter(LoggingInto("/var/log/morvane", "size=64k"));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  const fs::path log = Inside(exporter, "/var/log/morvane/exporter.log");
  const fs::path filler = Inside(exporter, "/var/log/morvane/filler");
  {
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), block.size())) fill.flush();
  }
  // The entries first fill what is left of the log file's last page.
  size_t seen = exporter.Stderr().size();
  std::string reported;
  for (int scrape = 0; scrape < 20 && reported.empty(); ++scrape) {
    ScrapeAndExpectService(exporter);
    reported = Since(exporter.Stderr(), seen);
  }
  EXPECT_THAT(reported, HasSubstr("Failed to write to log, write /var/log/morvane/exporter.log: "
                                  "no space left on device\n"));

  fs::remove(filler);
  const auto full = fs::file_size(log);
  ScrapeAndExpectService(exporter);
  EXPECT_THAT(Since(exporter.Stderr(), seen), Not(HasSubstr("Failed to write to log")));
  EXPECT_THAT(ReadText(log).substr(full), HasSubstr(kScrapeEntry));
}

TEST(FaultLog, LogFileDeletedWhileRunning) {
  ExporterProcess exporter(LoggingInto("/var/log/morvane", ""));
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();
  const fs::path log = Inside(exporter, "/var/log/morvane/exporter.log");
  ASSERT_TRUE(fs::remove(log));
  ScrapeAndExpectService(exporter);
  EXPECT_THAT(ReadText(log), HasSubstr(kScrapeEntry)) << "the entries went to the deleted file";
  EXPECT_THAT(exporter.Stderr(), Not(HasSubstr("Failed to write to log")));
}

}  // namespace
}  // namespace e2e::fault
