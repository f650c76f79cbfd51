// collectors/core/: what every component collector shares: base, sample sending, checks.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/clock.h"
#include "platform/errors/result.h"
#include "platform/prom/metric.h"

namespace morvane::core {

// What every cluster-component collector, and the aggregate over them, offers.
class ScrapeCollectorInterface {
 public:
  virtual ~ScrapeCollectorInterface() = default;
  // One collection; an error is logged or dropped, not returned.
  virtual void Collect(prom::Sink& sink) const = 0;
  // One collection: sends the samples and reports whether everything worked. Samples sent
  // before a failure stay sent.
  virtual errors::Result<void> CollectWithError(prom::Sink& sink) const = 0;
  // Sends every descriptor the collector can produce samples of.
  virtual void Describe(prom::DescSink& sink) const = 0;
  [[nodiscard]] virtual std::string GetSubsystem() const = 0;
};

// The base of every component collector: its subsystem name, its clock and the timestamps flag
// (kept for compatibility; no sample carries a timestamp).
class DefaultCollector : public ScrapeCollectorInterface {
 public:
  DefaultCollector(std::string subsystem, bool timestamps)
      : subsystem_(std::move(subsystem)), timestamps_(timestamps) {}

  [[nodiscard]] std::string GetSubsystem() const override { return subsystem_; }

 protected:
  // Builds a descriptor named morvane_<subsystem>_<name> with no constant labels.
  [[nodiscard]] prom::Desc NewDesc(std::string_view name, std::string help,
                                   std::vector<std::string> labels) const;

  std::string subsystem_;
  const clock::Clock& Clock = clock::System();
  bool timestamps_;
};

// The namespace of every metric of the exporter.
inline constexpr std::string_view kNamespace = "morvane";

// The context that wraps a constructor's error: "could not initialize 'corosync' collector".
[[nodiscard]] std::string InitErrorContext(std::string_view subsystem);

// Checks that each path names an executable file (any of the three execute bits set), in order;
// the first failure is returned: "'%s' does not exist", "'%s' is a directory",
// "'%s' is not executable".
[[nodiscard]] errors::Result<void> CheckExecutables(std::span<const std::string> paths);

// Sends a gauge (or counter) sample. Label values copied from tool output may hold bytes that
// are not UTF-8, which the exposition refuses; each such byte is written as \xNN so that the
// sample is still served and distinct values stay distinct.
void SendGauge(prom::Sink& sink, const prom::Desc& desc, double value,
               std::span<const std::string_view> labelValues = {});
void SendCounter(prom::Sink& sink, const prom::Desc& desc, double value,
                 std::span<const std::string_view> labelValues = {});
// The same with the values written out: SendGauge(sink, desc, 1, {node, name}).
inline void SendGauge(prom::Sink& sink, const prom::Desc& desc, double value,
                      std::initializer_list<std::string_view> labelValues) {
  SendGauge(sink, desc, value, std::span(labelValues.begin(), labelValues.size()));
}
inline void SendCounter(prom::Sink& sink, const prom::Desc& desc, double value,
                        std::initializer_list<std::string_view> labelValues) {
  SendCounter(sink, desc, value, std::span(labelValues.begin(), labelValues.size()));
}

}  // namespace morvane::core
