#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "internal/metrics/collectors/core/default_collector.h"
#include "platform/errors/result.h"

namespace morvane::core {

// Proof that a component's paths were checked. Every component collector's constructor takes
// one and only BuildChecked makes one, so a collector exists only once its tools have passed.
class Checked {
  Checked() = default;

  template <typename Collector, typename... Args>
  friend errors::Result<std::unique_ptr<Collector>> BuildChecked(std::string_view subsystem,
                                                                 errors::Result<void> checked,
                                                                 Args&&... args);
};

// What every component's NewCollector does once it has checked its paths: a failed check comes
// back as "could not initialize '<subsystem>' collector: <cause>", else the collector is built
// from `args`.
template <typename Collector, typename... Args>
[[nodiscard]] errors::Result<std::unique_ptr<Collector>> BuildChecked(std::string_view subsystem,
                                                                      errors::Result<void> checked,
                                                                      Args&&... args) {
  if (!checked) return errors::Wrap(InitErrorContext(subsystem), std::move(checked).error());
  return std::make_unique<Collector>(Checked(), std::forward<Args>(args)...);
}

}  // namespace morvane::core
