/*
 * Lets each module declare its own flags on the one parser and collects the handles they return,
 * through which the caller reads the values after parsing. Moving a call here moves its flags in
 * the help text.
 */
#include "program/flags.h"

#include "internal/exporter/flags.h"
#include "internal/server/web_config_flag.h"
#include "program/build_info.h"
#include "program/manual.h"

namespace morvane::program {

ProgramFlags DeclareFlags(flags::Parser& parser) {
  ProgramFlags declared{};
  parser.Version(VersionText("morvane_exporter", GetBuildInfo()));
  parser.Manual(kManualSummary, ManualSections());
  declared.scrape = config::RegisterFlags(parser);
  declared.configPath = exporter::RegisterConfigFlag(parser);
  declared.collectors = metrics::RegisterCollectorFlags(parser);
  declared.rateLimit = server::ratelimit_middlware::RegisterRateLimitFlags(parser);
  declared.webConfigPath = server::RegisterWebConfigFlag(parser);
  return declared;
}

}  // namespace morvane::program
