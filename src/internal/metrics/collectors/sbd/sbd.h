// collectors/sbd/: the SBD collector, its configuration file and the sbd tool's text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/metrics/collectors/core/default_collector.h"
#include "internal/metrics/collectors/core/new_collector.h"
#include "internal/metrics/collectors/sbd/text.h"
#include "platform/errors/result.h"
#include "platform/prom/metric.h"

namespace morvane::sbd {

// Reports the storage-based fencing devices: the health of each device listed on the SBD_DEVICE
// line of the configuration file, the watchdog and msgwait timeouts its header holds, and the
// message waiting in each allocated slot.
class SbdCollector final : public core::DefaultCollector {
 public:
  using DeviceStatuses = std::map<std::string, std::string>;  // device -> healthy / unhealthy
  using Timeouts = std::map<std::string, double>;             // device -> seconds

  [[nodiscard]] static errors::Result<std::unique_ptr<SbdCollector>> NewCollector(
      std::string sbdPath, std::string sbdConfigPath, bool timestamps);

  SbdCollector(core::Checked checked, std::string sbdPath, std::string sbdConfigPath,
               bool timestamps);

  void Collect(prom::Sink& sink) const override;
  errors::Result<void> CollectWithError(prom::Sink& sink) const override;
  void Describe(prom::DescSink& sink) const override;

  // Runs `sbd -d DEV dump` for each device in order: "healthy" when it ran and exited 0. A
  // device listed twice is run twice; the later result counts.
  [[nodiscard]] DeviceStatuses getSbdDeviceStatuses(const std::vector<std::string>& devices) const;
  // Runs the dump again for each device and reads its timeouts: watchdog, then msgwait. A dump
  // without both timeout lines records nothing for its device, whatever its exit status.
  [[nodiscard]] std::pair<Timeouts, Timeouts> getSbdTimeouts(
      const std::vector<std::string>& devices) const;

 private:
  // The descriptors, in the order Describe sends them.
  struct sbdMetrics {
    prom::Desc sbdDevicesDesc;
    prom::Desc sbdTimeoutsDesc;
    prom::Desc slotMessageDesc;
  };

  // Runs `sbd -d DEV list` for each healthy device and sends one sample per slot. A device whose
  // list fails or does not read sends none; the component does not fail for it, as it does not
  // for an unhealthy device.
  void collectSlots(const DeviceStatuses& statuses, prom::Sink& sink) const;

  std::string sbdPath_;
  std::string sbdConfigPath_;
  sbdMetrics metrics_;
  SbdTextReader text_;
};

// The construction checks: sbd must be an executable file; the configuration file must not be
// missing (any other outcome of the test, such as a permission error or a directory, passes).
[[nodiscard]] errors::Result<void> checkArguments(const std::string& sbdPath,
                                                  const std::string& sbdConfigPath);

}  // namespace morvane::sbd
