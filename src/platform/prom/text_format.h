#pragma once

#include <string>
#include <vector>

#include "platform/prom/family.h"

namespace prom {

// Appends one family in the Prometheus text format 0.0.4: its HELP and TYPE lines, then one line
// per series, `name{a="x",b=""} value` (`name value` without labels), each ending in "\n".
void AppendText(const MetricFamily& family, std::string& out);

// The two parts of AppendText, for a writer that passes a large family on in pieces: the HELP
// and TYPE lines, and the lines of the family's series, one at a time.
void AppendTextHeader(const MetricFamily& family, std::string& out);

class TextSeriesWriter {
 public:
  explicit TextSeriesWriter(const MetricFamily& family);
  // Appends the line of `series`, one of the family's.
  void Append(const Series& series, std::string& out) const;

 private:
  const MetricFamily& family_;
  // What every line of the family shares, put together once: the text before each label value
  // (`name{a="`, then `",b="` and so on) and the text between the last one and the number.
  std::vector<std::string> beforeValue_;
  std::string beforeNumber_;
};

}  // namespace prom
