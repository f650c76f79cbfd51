#include "internal/metrics/collectors/core/default_collector.h"

#include <cassert>
#include <sys/stat.h>

#include <fmt/format.h>

namespace morvane::core {
namespace {

void Send(prom::Sink& sink, const prom::Desc& desc, prom::ValueType type, double value,
          std::span<const std::string_view> labelValues) {
  // Tools print names as they find them; a byte that is no UTF-8 is written as "\xNN" rather
  // than losing the sample.
  auto sample = prom::NewConstSample(desc, type, value, labelValues, prom::InvalidUTF8::kEscape);
  // Label counts are fixed by the collectors; a mismatch is a programming error.
  assert(sample.has_value());
  if (sample) sink.Send(std::move(*sample));
}

}  // namespace

prom::Desc DefaultCollector::NewDesc(std::string_view name, std::string help,
                                     std::vector<std::string> labels) const {
  return prom::Desc(prom::BuildFQName(kNamespace, subsystem_, name), std::move(help),
                    std::move(labels));
}

std::string InitErrorContext(std::string_view subsystem) {
  return fmt::format("could not initialize '{}' collector", subsystem);
}

errors::Result<void> CheckExecutables(std::span<const std::string> paths) {
  for (const auto& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      return errors::Error(fmt::format("'{}' does not exist", path));
    }
    if (S_ISDIR(st.st_mode)) return errors::Error(fmt::format("'{}' is a directory", path));
    if ((st.st_mode & 0111) == 0) {
      return errors::Error(fmt::format("'{}' is not executable", path));
    }
  }
  return {};
}

void SendGauge(prom::Sink& sink, const prom::Desc& desc, double value,
               std::span<const std::string_view> labelValues) {
  Send(sink, desc, prom::ValueType::kGauge, value, labelValues);
}

void SendCounter(prom::Sink& sink, const prom::Desc& desc, double value,
                 std::span<const std::string_view> labelValues) {
  Send(sink, desc, prom::ValueType::kCounter, value, labelValues);
}

}  // namespace morvane::core
