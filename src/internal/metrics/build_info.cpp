/*
 * Provides two metric sources for the registry: a constant sample that carries the build's labels,
 * and samples about the running process. Both build their descriptors once, when constructed, and
 * send their samples whenever Collect runs. The factory functions return them as the Metric base,
 * since the concrete types are local to this file.
 */
#include "internal/metrics/build_info.h"

#include <optional>
#include <vector>

#include "internal/metrics/collectors/core/default_collector.h"
#include "platform/proc/self.h"

namespace morvane::metrics {
namespace {

class BuildInfoMetric final : public exporter::Metric {
 public:
  // Values pair with the label names by position, so they must arrive as version, revision,
  // compiler.
  explicit BuildInfoMetric(std::vector<std::string> labelValues)
      : desc_("morvane_exporter_build_info",
              "A metric with a constant '1' value labeled by version, revision and compiler from "
              "which morvane_exporter was built.",
              {"version", "revision", "compiler"}),
        labelValues_(std::move(labelValues)) {}

  void Collect(prom::Sink& sink) const override {
    // The views point into labelValues_, which outlives the call, so no label text is copied here.
    const std::vector<std::string_view> values(labelValues_.begin(), labelValues_.end());
    core::SendGauge(sink, desc_, 1, values);
  }

 private:
  prom::Desc desc_;
  std::vector<std::string> labelValues_;
};

// The names and help texts are those of the Prometheus client libraries.
class ProcessMetric final : public exporter::Metric {
 public:
  void Collect(prom::Sink& sink) const override {
    const proc::Self self = proc::ReadSelf();
    // A value that ReadSelf left empty has its sample omitted, so a missing reading never shows up
    // as 0.
    const auto send = [&](const prom::Desc& desc, const std::optional<double>& value) {
      if (value) core::SendGauge(sink, desc, *value);
    };
    // CPU time goes out as a counter, so it bypasses the send helper, which only sends gauges.
    if (self.cpuSeconds) core::SendCounter(sink, cpu_, *self.cpuSeconds);
    send(open_, self.openFds);
    send(max_, self.maxFds);
    send(virtual_, self.virtualBytes);
    send(resident_, self.residentBytes);
    send(start_, self.startTimeSeconds);
  }

 private:
  prom::Desc cpu_{
      "process_cpu_seconds_total", "Total user and system CPU time spent in seconds.", {}};
  prom::Desc open_{"process_open_fds", "Number of open file descriptors.", {}};
  prom::Desc max_{"process_max_fds", "Maximum number of open file descriptors.", {}};
  prom::Desc virtual_{"process_virtual_memory_bytes", "Virtual memory size in bytes.", {}};
  prom::Desc resident_{"process_resident_memory_bytes", "Resident memory size in bytes.", {}};
  prom::Desc start_{
      "process_start_time_seconds", "Start time of the process since unix epoch in seconds.", {}};
};

}  // namespace

std::shared_ptr<exporter::Metric> NewBuildInfoMetric(std::string version, std::string revision,
                                                     std::string compiler) {
  return std::make_shared<BuildInfoMetric>(
      std::vector<std::string>{std::move(version), std::move(revision), std::move(compiler)});
}

std::shared_ptr<exporter::Metric> NewProcessMetric() {
  return std::make_shared<ProcessMetric>();
}

}  // namespace morvane::metrics
