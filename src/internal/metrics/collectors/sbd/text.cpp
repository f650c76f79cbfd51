#include "internal/metrics/collectors/sbd/text.h"

#include <cassert>
#include <charconv>
#include <system_error>

#include "internal/metrics/collectors/core/byte_pattern.h"
#include "platform/text/trim.h"

namespace morvane::sbd {
namespace {

constexpr std::string_view kMsgwaitLine = R"(Timeout \(msgwait\)  *: \d+)";
constexpr std::string_view kWatchdogLine = R"(Timeout \(watchdog\)  *: \d+)";

std::string_view View(re2::StringPiece piece) {
  return {piece.data(), piece.size()};
}

using text::Trim;

// What separates devices, with the white space around them.
constexpr std::string_view kSeparatorOrSpace = "; \t\n\v\f\r";

// The first run of digits of a matched timeout line, as a double; nothing when it is too large
// for one. Not text::ParseUnsigned: the digits may stand anywhere in the line, and a run beyond
// 2^64 still reads.
std::optional<double> FirstNumber(std::string_view line) {
  const auto first = line.find_first_of("0123456789");
  if (first == std::string_view::npos) return std::nullopt;
  const auto end = line.find_first_not_of("0123456789", first);
  const std::string_view digits = line.substr(first, end - first);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The text of the leftmost match of `re` in `text`.
std::optional<std::string_view> FirstMatch(const RE2& re, std::string_view text) {
  re2::StringPiece match;
  if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, &match, 1)) return std::nullopt;
  return View(match);
}

// The value of a line `SBD_DEVICE=value` (white space before the name allowed), without the
// white space and the optional double quotes around it. Nothing when the line has another
// shape, when the value holds a quote inside, or when it names no device at all.
std::optional<std::string_view> DeviceListOf(std::string_view line) {
  constexpr std::string_view kName = "SBD_DEVICE=";
  line = Trim(line);
  if (!line.starts_with(kName)) return std::nullopt;
  std::string_view value = line.substr(kName.size());
  if (value.starts_with('"')) value.remove_prefix(1);
  if (value.ends_with('"')) value.remove_suffix(1);
  if (value.find('"') != std::string_view::npos) return std::nullopt;
  if (value.find_first_not_of(kSeparatorOrSpace) == std::string_view::npos) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> SplitDevices(std::string_view list) {
  // An empty piece (a blank after the last ";") is no device: running `sbd -d "" dump` for it
  // would report a phantom unhealthy one.
  std::vector<std::string> devices;
  for (;;) {
    const auto end = list.find(';');
    if (const auto device = Trim(list.substr(0, end)); !device.empty()) {
      devices.emplace_back(device);
    }
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return devices;
}

SbdTextReader::SbdTextReader()
    : msgwaitLine_(kMsgwaitLine, core::BytePatternOptions()),
      watchdogLine_(kWatchdogLine, core::BytePatternOptions()) {
  assert(msgwaitLine_.ok() && watchdogLine_.ok());
}

std::vector<std::string> SbdTextReader::getSbdDevices(std::string_view config) const {
  std::optional<std::string_view> list;
  while (!list && !config.empty()) {
    const auto end = std::min(config.find('\n'), config.size());
    list = DeviceListOf(config.substr(0, end));
    config.remove_prefix(std::min(end + 1, config.size()));
  }
  if (!list) return {};
  return SplitDevices(*list);
}

SbdTimeouts SbdTextReader::parseSbdTimeouts(std::string_view dump) const {
  const auto msgwait = FirstMatch(msgwaitLine_, dump);
  const auto watchdog = FirstMatch(watchdogLine_, dump);
  if (!msgwait || !watchdog) return {};
  return {.watchdog = FirstNumber(*watchdog), .msgwait = FirstNumber(*msgwait)};
}

}  // namespace morvane::sbd
