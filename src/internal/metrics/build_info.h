#pragma once

#include <memory>
#include <string>

#include "internal/exporter/registry.h"

namespace morvane::metrics {

// morvane_exporter_build_info{version,revision,compiler} 1: which build runs where.
[[nodiscard]] std::shared_ptr<exporter::Metric> NewBuildInfoMetric(std::string version,
                                                                   std::string revision,
                                                                   std::string compiler);

// The standard process_* metrics of the running exporter, read from /proc at every scrape.
[[nodiscard]] std::shared_ptr<exporter::Metric> NewProcessMetric();

}  // namespace morvane::metrics
