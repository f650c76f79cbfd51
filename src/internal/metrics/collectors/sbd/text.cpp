#include "internal/metrics/collectors/sbd/text.h"
#include "internal/metrics/collectors/core/byte_pattern.h"

#include <cassert>
#include <charconv>
#include <system_error>

namespace morvane::sbd {
namespace {

// The list is a run of paths, each optionally followed by ";" and one white-space character;
// a path with any other character (a dot, a colon) leaves the whole line unmatched.
constexpr std::string_view kDeviceLine = R"re((?m)^\s*SBD_DEVICE="?((?:[\w-/]+;?\s?)+)"?\s*$)re";
constexpr std::string_view kMsgwaitLine = R"(Timeout \(msgwait\)  *: \d+)";
constexpr std::string_view kWatchdogLine = R"(Timeout \(watchdog\)  *: \d+)";

std::string_view View(re2::StringPiece piece) {
  return {piece.data(), piece.size()};
}

// The white space that \s stands for in the device pattern, plus \v.
constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The first run of digits of a matched timeout line, as a double; nothing when it is too large
// for one.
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

}  // namespace

SbdTextReader::SbdTextReader()
    : deviceLine_(kDeviceLine, core::BytePatternOptions()),
      msgwaitLine_(kMsgwaitLine, core::BytePatternOptions()),
      watchdogLine_(kWatchdogLine, core::BytePatternOptions()) {
  assert(deviceLine_.ok() && msgwaitLine_.ok() && watchdogLine_.ok());
}

std::vector<std::string> SbdTextReader::getSbdDevices(std::string_view config) const {
  re2::StringPiece list;
  if (!RE2::PartialMatch(config, deviceLine_, &list)) return {};
  std::string_view rest = View(list);
  while (rest.ends_with(';')) rest.remove_suffix(1);

  std::vector<std::string> devices;
  for (;;) {
    const auto end = rest.find(';');
    // A blank after the last ";" (before the closing quote, or a line break the pattern took
    // in) leaves an empty piece: it is not a device, and running `sbd -d "" dump` for it would
    // report a phantom unhealthy device.
    if (const auto device = Trim(rest.substr(0, end)); !device.empty()) {
      devices.emplace_back(device);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return devices;
}

SbdTimeouts SbdTextReader::parseSbdTimeouts(std::string_view dump) const {
  const auto msgwait = FirstMatch(msgwaitLine_, dump);
  const auto watchdog = FirstMatch(watchdogLine_, dump);
  if (!msgwait || !watchdog) return {};
  return {.watchdog = FirstNumber(*watchdog), .msgwait = FirstNumber(*msgwait)};
}

}  // namespace morvane::sbd
