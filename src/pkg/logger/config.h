#pragma once

#include <chrono>
#include <string>

namespace morvane::logger {

// The logging settings of the configuration file (key `log`).
struct Config {
  std::string Level = "debug";                                   // level
  std::string LogPath = "/var/log/exporter.log";                 // log_path
  std::string MaxSize = "10MB";                                  // max_size
  std::chrono::nanoseconds MaxAge = std::chrono::hours(7 * 24);  // max_age
};

}  // namespace morvane::logger
