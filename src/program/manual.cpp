/*
 * Builds the closing sections of the man page as data: a title, then blocks, then the lines of
 * each block, where a tab parts a tag from its explanation. File paths come from constants of the
 * exporter and metrics modules, and the metric rows are cut out of kReadmeMetrics on each call.
 */
#include "program/manual.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "internal/exporter/config.h"
#include "internal/metrics/tool_paths.h"
#include "program/readme_metrics.h"

namespace morvane::program {
namespace {

// The README's metric rows, "NAMES\tTYPE\tMEANING", as tagged lines "NAMES\t(TYPE) MEANING".
std::vector<std::string> MetricLines() {
  std::vector<std::string> lines;
  std::string_view rest = kReadmeMetrics;
  while (!rest.empty()) {
    // A last row without a newline makes find return npos, and the minimum then takes the rest of
    // the text.
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view row = rest.substr(0, end);
    // Drops the row and its newline. The minimum matters on a last row without one, where end + 1
    // would pass the end and remove_prefix would be undefined. For "a\nb" it drops 2 characters,
    // then 1.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t first = row.find('\t');
    // Without a first tab, first + 1 wraps round to 0 and the search merely starts over; the test
    // below skips such a row.
    const size_t second = row.find('\t', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    // "x\tgauge\tSome text" becomes "x\t(gauge) Some text". Further tabs stay in the meaning.
    lines.push_back(std::string(row.substr(0, first)) + "\t(" +
                    std::string(row.substr(first + 1, second - first - 1)) + ") " +
                    std::string(row.substr(second + 1)));
  }
  return lines;
}

// "FIRST, SECOND\tCOMPONENT": the two files of a component.
std::string FilesLine(std::string_view first, std::string_view second, std::string_view component) {
  return std::string(first) + ", " + std::string(second) + "\t" + std::string(component);
}

}  // namespace

std::vector<flags::ManSection> ManualSections() {
  // The defaults in parentheses are plain text, not read from the configuration code, so a changed
  // default has to be changed here as well.
  return {
      {"Configuration file",
       {{std::string(exporter::kFixedConfigPath) +
         " must exist and be YAML whose top level is a mapping or empty, whatever --config says; "
         "otherwise the exporter does not start. "
         "--config names the file the settings are read from. Every key is optional:"},
        {"address\taddress to listen on (127.0.0.1); empty for every address",
         "port\tport to listen on (8080)", "metricsPath\tpath of the metrics (/metrics)",
         "log.level\tdebug, info or warn (debug)",
         // One entry written over two lines.
         // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
         "log.log_path\tthe log file (/var/log/exporter.log; under a systemd unit with "
         "LogsDirectory=, exporter.log in that directory)",
         "log.max_size\trotate past this size (10MB)",
         "log.max_age\trotate when the file is older (168h)",
         "scrape_uri, insecure\tkept for compatibility, as the flags"}}},
      {"Endpoints",
       {{"/metrics\tthe metrics (the metricsPath key), in the Prometheus text format or protobuf, "
         "gzip on request; throttled with --use_ratelimit",
         "/healthz\ta JSON health check", "/\tthe landing page", "/favicon.ico\tthe icon"}}},
      {"Files",
       {{FilesLine(metrics::kCrmMonPath, metrics::kCibAdminPath, "Pacemaker"),
         FilesLine(metrics::kCorosyncCfgToolPath, metrics::kCorosyncQuorumToolPath, "Corosync"),
         std::string(metrics::kCorosyncCmapToolPath) + "\tCorosync, its knet link statistics",
         FilesLine(metrics::kDrbdSetupPath, metrics::kDrbdSplitBrainDir, "DRBD"),
         FilesLine(metrics::kSbdPath, metrics::kSbdConfigPath, "SBD"),
         std::string(exporter::kFixedConfigPath) + "\tthe configuration file"},
        {"A component whose files are missing at start-up is left out until the next start."}}},
      {"Metrics", {MetricLines()}},
  };
}

}  // namespace morvane::program
