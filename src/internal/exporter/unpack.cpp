/*
 * Fills the scrape settings from a file, treating a failed stat as a missing file and going on
 * with the target's present values.
 */
#include <sys/stat.h>

#include "internal/exporter/config.h"
#include "pkg/logger/logger.h"
#include "platform/files/read.h"

namespace morvane::exporter {

errors::Result<void> Unpack(const std::string& path, config::Settings& target) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    logger::Errorf("{} file not found", path);
    logger::Debug("Use default config");
    return {};
  }
  auto text = files::ReadFile(path);
  if (!text) {
    // Other read errors are returned without a log line here.
    if (text.error().Is(files::kOpenFailed)) {
      logger::Error("Failed to open config file: " + text.error().Text());
    }
    return std::move(text).error();
  }
  return DecodeSettings(*text, target);
}

}  // namespace morvane::exporter
