// Feeds arbitrary text to the SBD_DEVICE line reader. Every device it lists is non-empty, has no
// white space at either end, and holds no ";" (the separator), no double quote and no line
// break. On a one-line text that the older, stricter rule accepted (paths of ASCII letters,
// digits, "_", "-" and "/" only), the devices are exactly the ones that rule gave.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "internal/metrics/collectors/core/byte_pattern.h"
#include "internal/metrics/collectors/sbd/text.h"
#include "platform/text/trim.h"

namespace {

// The devices of the older rule, or nothing when its line pattern does not match.
std::optional<std::vector<std::string>> StrictDevices(std::string_view config) {
  static const RE2 line(R"re((?m)^\s*SBD_DEVICE="?((?:[\w-/]+;?\s?)+)"?\s*$)re",
                        morvane::core::BytePatternOptions());
  re2::StringPiece list;
  if (!RE2::PartialMatch(config, line, &list)) return std::nullopt;
  return morvane::sbd::SplitDevices(std::string_view(list.data(), list.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const morvane::sbd::SbdTextReader reader;
  const std::string_view config(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> devices = reader.getSbdDevices(config);
  for (const auto& device : devices) {
    if (device.empty() || text::Trim(device) != device ||
        device.find_first_of(";\"\n") != std::string::npos) {
      __builtin_trap();
    }
  }
  if (config.find('\n') == std::string_view::npos) {
    if (const auto strict = StrictDevices(config); strict && *strict != devices) __builtin_trap();
  }
  return 0;
}
