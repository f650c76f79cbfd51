#pragma once

#include <string>

#include "platform/prom/family.h"

namespace prom {

// Appends one family in the Prometheus text format 0.0.4: its HELP and TYPE lines, then one line
// per series, `name{a="x",b=""} value` (`name value` without labels), each ending in "\n".
void AppendText(const MetricFamily& family, std::string& out);

// The two parts of AppendText, for a writer that passes a large family on in pieces: the HELP
// and TYPE lines, and the line of one series of the family.
void AppendTextHeader(const MetricFamily& family, std::string& out);
void AppendTextSeries(const MetricFamily& family, const Series& series, std::string& out);

}  // namespace prom
