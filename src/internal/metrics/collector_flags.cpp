#include "internal/metrics/collector_flags.h"

namespace morvane::metrics {

CollectorFlags RegisterCollectorFlags(flags::Parser& parser) {
  return {
      parser.EnabledSwitch("collector.corosync",
                           "Enable the corosync collector (default: enabled)."),
      parser.EnabledSwitch("collector.sbd", "Enable the sbd collector (default: enabled)."),
      parser.EnabledSwitch("collector.pacemaker",
                           "Enable the pacemaker collector (default: enabled)."),
      parser.EnabledSwitch("collector.drbd", "Enable the drbd collector (default: enabled)."),
  };
}

}  // namespace morvane::metrics
