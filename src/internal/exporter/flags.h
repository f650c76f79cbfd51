#pragma once

#include <string>

#include "platform/flags/flags.h"

namespace morvane::exporter {

// Gives the help flag its short form -h and declares config (-c), the configuration file.
const std::string* RegisterConfigFlag(flags::Parser& parser);

}  // namespace morvane::exporter
