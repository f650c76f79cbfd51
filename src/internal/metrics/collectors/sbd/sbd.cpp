/*
 * Turns the state of the SBD devices into gauges by running the sbd tool and reading its text.
 * Construction goes through a check of both paths. Each scrape then rereads the configuration file
 * for its device list, dumps every device for its health, dumps it again for its timeouts, and
 * lists the slots of the healthy ones. The statuses from the first pass decide which devices the
 * slot pass visits, so that order matters. With two distinct healthy devices a scrape starts six
 * processes: four dumps and two lists.
 */
#include "internal/metrics/collectors/sbd/sbd.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "internal/metrics/collectors/sbd/config_file.h"
#include "internal/metrics/collectors/sbd/slots.h"
#include "pkg/logger/logger.h"
#include "pkg/utils/file.h"
#include "platform/exec/exec.h"

namespace morvane::sbd {
namespace {

constexpr std::string_view kSubsystem = "sbd";

// `sbd -d DEV dump`: prints the device's header.
exec::Completion Dump(const std::string& sbdPath, const std::string& device) {
  const std::array<std::string, 3> args{"-d", device, "dump"};
  return exec::Run(sbdPath, args);
}

}  // namespace

// The tool is tested first, so when both paths are bad the error returned is the tool's.
errors::Result<void> checkArguments(const std::string& sbdPath, const std::string& sbdConfigPath) {
  const std::array<std::string, 1> tools{sbdPath};
  if (auto checked = core::CheckExecutables(tools); !checked) return checked;
  if (const auto exists = utils::Exists(sbdConfigPath); exists.has_value() && !*exists) {
    return errors::Error(fmt::format("'{}' does not exist", sbdConfigPath));
  }
  return {};
}

// The base class is built before the members, which lets the metrics_ initializer call NewDesc.
// The designated initializers must keep the declaration order of sbdMetrics.
SbdCollector::SbdCollector(core::Checked /*checked*/, std::string sbdPath,
                           std::string sbdConfigPath, bool timestamps)
    : DefaultCollector(std::string(kSubsystem), timestamps),
      sbdPath_(std::move(sbdPath)),
      sbdConfigPath_(std::move(sbdConfigPath)),
      metrics_{
          .sbdDevicesDesc =
              NewDesc("devices", "SBD devices; one line per device", {"device", "status"}),
          .sbdTimeoutsDesc =
              NewDesc("timeouts", "SBD timeouts for each device and type", {"device", "type"}),
          .slotMessageDesc = NewDesc("slot_message",
                                     "The message waiting in each allocated slot of each SBD "
                                     "device; value is 1",
                                     {"device", "node", "message"}),
      } {}

errors::Result<std::unique_ptr<SbdCollector>> SbdCollector::NewCollector(std::string sbdPath,
                                                                         std::string sbdConfigPath,
                                                                         bool timestamps) {
  // Must run before the next statement, which moves both paths away.
  auto checked = checkArguments(sbdPath, sbdConfigPath);
  return core::BuildChecked<SbdCollector>(kSubsystem, std::move(checked), std::move(sbdPath),
                                          std::move(sbdConfigPath), timestamps);
}

void SbdCollector::Describe(prom::DescSink& sink) const {
  for (const prom::Desc* desc :
       {&metrics_.sbdDevicesDesc, &metrics_.sbdTimeoutsDesc, &metrics_.slotMessageDesc}) {
    sink.Send(*desc);
  }
}

// A failure ends as a warning here, since this signature cannot return it; CollectWithError hands
// it to the caller instead.
void SbdCollector::Collect(prom::Sink& sink) const {
  if (auto result = CollectWithError(sink); !result) {
    logger::Warnf("{} collector scrape failed: {}", kSubsystem, result.error().Text());
  }
}

errors::Result<void> SbdCollector::CollectWithError(prom::Sink& sink) const {
  logger::Debug("Collecting SBD metrics...");
  auto config = readSdbFile(sbdConfigPath_);
  // The only failure that ends a scrape, and it comes before any sample is sent.
  if (!config) return std::move(config).error();
  const auto devices = text_.getSbdDevices(*config);

  const DeviceStatuses statuses = getSbdDeviceStatuses(devices);
  // The status is a label as well as the value: a device whose dump fails gives 0 under
  // "unhealthy", not 0 under "healthy". Samples follow the map's key order, not the file's.
  for (const auto& [device, status] : statuses) {
    core::SendGauge(sink, metrics_.sbdDevicesDesc, status == "healthy" ? 1 : 0, {device, status});
  }

  // Both maps have the same type, so swapping the names would still compile and would mislabel
  // every timeout.
  const auto [watchdog, msgwait] = getSbdTimeouts(devices);
  for (const auto& [device, seconds] : watchdog) {
    core::SendGauge(sink, metrics_.sbdTimeoutsDesc, seconds, {device, "watchdog"});
  }
  for (const auto& [device, seconds] : msgwait) {
    core::SendGauge(sink, metrics_.sbdTimeoutsDesc, seconds, {device, "msgwait"});
  }
  collectSlots(statuses, sink);
  return {};
}

void SbdCollector::collectSlots(const DeviceStatuses& statuses, prom::Sink& sink) const {
  // Map keys are unique, so a device configured twice is listed once.
  for (const auto& [device, status] : statuses) {
    if (status != "healthy") continue;
    const std::array<std::string, 3> args{"-d", device, "list"};
    exec::Completion run = exec::Run(sbdPath_, args);
    if (!run.status) {
      logger::Debug("sbd list failed", {{"device", device}, {"error", run.status.error()}});
      continue;
    }
    auto slots = ParseSlotList(run.output);
    if (!slots) {
      logger::Debug("sbd list did not read", {{"device", device}, {"error", slots.error()}});
      continue;
    }
    for (const Slot& slot : *slots) {
      // The message travels in a label, so the value carries no information.
      core::SendGauge(sink, metrics_.slotMessageDesc, 1, {device, slot.Node, slot.Message});
    }
  }
}

SbdCollector::DeviceStatuses SbdCollector::getSbdDeviceStatuses(
    const std::vector<std::string>& devices) const {
  DeviceStatuses statuses;
  for (const auto& device : devices) {
    // Only the exit status tells: the output is not looked at.
    statuses[device] = Dump(sbdPath_, device).status ? "healthy" : "unhealthy";
  }
  return statuses;
}

std::pair<SbdCollector::Timeouts, SbdCollector::Timeouts> SbdCollector::getSbdTimeouts(
    const std::vector<std::string>& devices) const {
  Timeouts watchdog;
  Timeouts msgwait;
  for (const auto& device : devices) {
    const auto timeouts = text_.parseSbdTimeouts(Dump(sbdPath_, device).output);
    // Assigned only when read: a missing timeout gives no sample rather than 0, and a repeated
    // device keeps its earlier value if the later dump lacks one.
    if (timeouts.watchdog) watchdog[device] = *timeouts.watchdog;
    if (timeouts.msgwait) msgwait[device] = *timeouts.msgwait;
  }
  // Without the moves, both maps would be copied into the pair.
  return {std::move(watchdog), std::move(msgwait)};
}

}  // namespace morvane::sbd
