/*
 * Wraps a collector so that each scrape also yields its duration and success. Collect lets the
 * wrapped collector write straight into the sink, then adds the two gauges. An error ends here as
 * a warning and a success of 0, because Collect has no result to return.
 */
#include "internal/metrics/scrape_collector.h"

namespace morvane::metrics {
namespace {

prom::Desc ScrapeDesc(std::string_view name, std::string help, const std::string& subsystem) {
  // The subsystem is a constant label, fixed when the descriptor is built, so the gauges are sent
  // without label values.
  return prom::Desc(prom::BuildFQName(core::kNamespace, "scrape", name), std::move(help), {},
                    {{"collector", subsystem}});
}

}  // namespace

// The descriptors ask collector_ for its subsystem, so it must not be null and must stay declared
// before them.
ScrapeCollector::ScrapeCollector(std::shared_ptr<const core::ScrapeCollectorInterface> collector,
                                 logger::Logger& logger, const clock::Clock& clock)
    : collector_(std::move(collector)),
      Clock(clock),
      scrapeDurationDesc_(ScrapeDesc("duration_seconds", "Duration of a collector scrape.",
                                     collector_->GetSubsystem())),
      scrapeSuccessDesc_(
          ScrapeDesc("success", "Whether a collector succeeded.", collector_->GetSubsystem())),
      logger_(logger) {}

void ScrapeCollector::Collect(prom::Sink& sink) const {
  const clock::Time start = Clock.Now();
  const auto result = collector_->CollectWithError(sink);
  // Taken before the logging below, so that a slow log write does not count as collection time.
  const double seconds = clock::Seconds(Clock.Since(start));

  double success = 1;
  if (!result) {
    logger_.Warn("collector scrape failed", {{"subsystem", collector_->GetSubsystem()},
                                             {"error", result.error()},
                                             {"duration", seconds}});
    success = 0;
  }
  core::SendGauge(sink, scrapeDurationDesc_, seconds);
  core::SendGauge(sink, scrapeSuccessDesc_, success);
}

void ScrapeCollector::Describe(prom::DescSink& sink) const {
  collector_->Describe(sink);
  sink.Send(scrapeDurationDesc_);
  sink.Send(scrapeSuccessDesc_);
}

std::shared_ptr<ScrapeCollector> NewScapreCollector(
    std::shared_ptr<const core::ScrapeCollectorInterface> collector, logger::Logger& logger) {
  return std::make_shared<ScrapeCollector>(std::move(collector), logger);
}

}  // namespace morvane::metrics
