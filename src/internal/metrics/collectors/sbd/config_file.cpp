#include "internal/metrics/collectors/sbd/config_file.h"

#include <fmt/format.h>

#include "pkg/utils/file.h"

namespace morvane::sbd {

errors::Result<std::string> readSdbFile(const std::string& path) {
  auto content = utils::ReadFile(path);
  if (content) return content;
  // The failure's text already names the path; it is kept as text only, not as a cause.
  const auto& failure = content.error();
  if (failure.Is(utils::kOpenFailed)) {
    return errors::Error(fmt::format("could not open sbd config file {}", failure.Text()));
  }
  return errors::Error(fmt::format("could not read sbd config file {}", failure.Text()));
}

}  // namespace morvane::sbd
