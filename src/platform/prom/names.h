#pragma once

#include "platform/errors/result.h"
#include "platform/prom/metric.h"

namespace prom {

// Checks what a descriptor must satisfy before any of its samples can be exposed: a valid metric
// name, valid and distinct label names (none starting with "__", which is reserved) and constant
// label values that are valid UTF-8. The error names the metric.
[[nodiscard]] errors::Result<void> CheckDesc(const Desc& desc);

}  // namespace prom
