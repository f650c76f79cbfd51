#pragma once

#include <string>

#include "platform/prom/family.h"

namespace prom {

// Appends one family in the Prometheus text format 0.0.4: its HELP and TYPE lines, then one line
// per series, `name{a="x",b=""} value` (`name value` without labels), each ending in "\n".
void AppendText(const MetricFamily& family, std::string& out);

}  // namespace prom
