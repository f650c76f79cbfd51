#include "exporter/flags.h"

#include "internal/exporter/flags.h"

namespace morvane::exporter {

ProgramFlags DeclareFlags(flags::Parser& parser, const std::function<void()>& afterExporterModule) {
  ProgramFlags declared{};
  declared.scrape = config::RegisterFlags(parser);
  declared.configPath = RegisterConfigFlag(parser);
  afterExporterModule();
  declared.rateLimit = server::RegisterRateLimitFlags(parser);
  return declared;
}

}  // namespace morvane::exporter
