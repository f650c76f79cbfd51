#include "internal/metrics/collectors/sbd/config_file.h"

#include <fmt/format.h>

#include "pkg/logger/logger.h"
#include "pkg/utils/file.h"
#include "platform/files/read.h"

namespace morvane::sbd {

errors::Result<std::string> readSdbFile(const std::string& path) {
  auto content = files::ReadFile(path);
  if (content) return content;
  // The failure's text already names the path; it is kept as text only, not as a cause.
  const auto& failure = content.error();
  if (failure.Is(files::kOpenFailed)) {
    return errors::Error(fmt::format("could not open sbd config file {}", failure.Text()));
  }
  return errors::Error(fmt::format("could not read sbd config file {}", failure.Text()));
}

std::string chooseSbdConfigFile(const std::string& preferred, const std::string& fallback) {
  // Only a definite "missing" passes the choice on: a preferred file that cannot be tested
  // (a permission problem) stays the one to read, and to report on.
  const auto exists = [](const std::string& path) {
    const auto found = utils::Exists(path);
    return !found.has_value() || *found;
  };
  const bool usePreferred = exists(preferred);
  if (!usePreferred && !exists(fallback)) return preferred;
  const std::string& chosen = usePreferred ? preferred : fallback;
  logger::Info("SBD configuration file", {{"path", chosen}});
  return chosen;
}

}  // namespace morvane::sbd
