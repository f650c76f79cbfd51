#include "platform/prom/text_format.h"

#include <string_view>

#include "platform/text/text.h"

namespace prom {
namespace {

// Appends `s` with backslash and line feed escaped, and the double quote too inside label
// values. Runs without a special byte are copied whole.
void AppendEscaped(std::string_view s, bool escapeQuote, std::string& out) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    std::string_view replacement;
    switch (s[i]) {
      case '\\':
        replacement = "\\\\";
        break;
      case '\n':
        replacement = "\\n";
        break;
      case '"':
        if (!escapeQuote) continue;
        replacement = "\\\"";
        break;
      default:
        continue;
    }
    out.append(s, start, i - start);
    out.append(replacement);
    start = i + 1;
  }
  out.append(s, start);
}

}  // namespace

void AppendText(const MetricFamily& family, std::string& out) {
  out.append("# HELP ").append(family.name).append(" ");
  AppendEscaped(family.help, false, out);
  out.append("\n# TYPE ").append(family.name);
  out.append(family.type == ValueType::kCounter ? " counter\n" : " gauge\n");
  for (const Metric& metric : family.metrics) {
    out.append(family.name);
    if (!metric.labels.empty()) {
      char separator = '{';
      for (const auto& [name, value] : metric.labels) {
        out.push_back(separator);
        out.append(name).append("=\"");
        AppendEscaped(value, true, out);
        out.push_back('"');
        separator = ',';
      }
      out.push_back('}');
    }
    out.push_back(' ');
    out.append(text::FormatFloat(metric.value));
    out.push_back('\n');
  }
}

}  // namespace prom
