/*
 * Declares the program's flags on one parser and gathers what each module hands back in a
 * ProgramFlags, to be read after parsing.
 */
#include "exporter/flags.h"

#include "exporter/build_info.h"
#include "exporter/manual.h"
#include "internal/exporter/flags.h"
#include "internal/server/web_config_flag.h"

namespace morvane::exporter {

ProgramFlags DeclareFlags(flags::Parser& parser, const std::function<void()>& afterExporterModule) {
  ProgramFlags declared{};
  parser.Version(VersionText("morvane_exporter", GetBuildInfo()));
  parser.Manual(kManualSummary, ManualSections());
  declared.scrape = config::RegisterFlags(parser);
  declared.configPath = RegisterConfigFlag(parser);
  // Runs at this fixed point, so anything it declares falls between the configuration file flag
  // and the collector flags.
  afterExporterModule();
  declared.collectors = metrics::RegisterCollectorFlags(parser);
  declared.rateLimit = server::RegisterRateLimitFlags(parser);
  declared.webConfigPath = server::RegisterWebConfigFlag(parser);
  return declared;
}

}  // namespace morvane::exporter
