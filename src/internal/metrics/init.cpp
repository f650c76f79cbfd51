#include "internal/metrics/init.h"

#include "internal/exporter/config.h"
#include "internal/metrics/collectors/core/scrape_collector.h"
#include "internal/metrics/morvane.h"
#include "pkg/utils/file.h"

namespace morvane::metrics {
namespace {

errors::Result<void> CheckFixedConfigFile() {
  auto text = utils::ReadFile(exporter::kFixedConfigPath);
  if (!text) return std::move(text).error();
  return exporter::CheckConfigText(*text);
}

}  // namespace

errors::Result<void> CheckConfig() {
  auto checked = CheckFixedConfigFile();
  if (!checked) logger::Errorf("Error loading config file: {}", checked.error().Text());
  return checked;
}

void Init(exporter::Registry& registry, logger::Logger& scrapeLogger,
          const ComponentSelection& selection) {
  registry.Register(
      core::NewScapreCollector(NewMorvaneCollector(scrapeLogger, selection), scrapeLogger));
}

}  // namespace morvane::metrics
