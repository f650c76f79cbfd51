/*
 * Ties the flag's default to kDefaultConfigPath, so a command line without --config uses the fixed
 * path.
 */
#include "internal/exporter/flags.h"

#include "internal/exporter/config.h"

namespace morvane::exporter {

const std::string* RegisterConfigFlag(flags::Parser& parser) {
  parser.SetShort("help", 'h');
  return parser.Text("config", "Configuration file", kDefaultConfigPath, 'c');
}

}  // namespace morvane::exporter
