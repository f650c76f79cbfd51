#include "exporter/flags.h"

#include "internal/exporter/flags.h"
#include "internal/server/web_config_flag.h"

namespace morvane::exporter {

ProgramFlags DeclareFlags(flags::Parser& parser, const std::function<void()>& afterExporterModule) {
  ProgramFlags declared{};
  declared.scrape = config::RegisterFlags(parser);
  declared.configPath = RegisterConfigFlag(parser);
  afterExporterModule();
  declared.rateLimit = server::RegisterRateLimitFlags(parser);
  declared.webConfigPath = server::RegisterWebConfigFlag(parser);
  return declared;
}

}  // namespace morvane::exporter
