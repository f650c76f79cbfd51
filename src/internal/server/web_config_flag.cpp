/*
 * Declares the option for the web configuration file; its empty default leaves the server on plain
 * HTTP.
 */
#include "internal/server/web_config_flag.h"

namespace morvane::server {

const std::string* RegisterWebConfigFlag(flags::Parser& parser) {
  return parser.Text("web.config.file",
                     "Path to a web configuration file that enables TLS and/or basic "
                     "authentication.",
                     "");
}

}  // namespace morvane::server
