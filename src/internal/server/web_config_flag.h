#pragma once

#include <string>

#include "platform/flags/flags.h"

namespace morvane::server {

// Declares web.config.file: the web configuration file that turns on TLS, basic authentication
// and extra response headers; empty (the default) serves plain HTTP as before.
[[nodiscard]] const std::string* RegisterWebConfigFlag(flags::Parser& parser);

}  // namespace morvane::server
