#include "platform/prom/text_format.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text/text.h"

namespace prom {
namespace {

// Which bytes take a backslash: backslash and line feed (written as "\\n") everywhere, the
// double quote only inside label values.
using EscapeTable = std::array<bool, 256>;

constexpr EscapeTable MakeEscapeTable(bool quote) {
  EscapeTable table{};
  table['\\'] = true;
  table['\n'] = true;
  table['"'] = quote;
  return table;
}

constexpr EscapeTable kHelpEscapes = MakeEscapeTable(false);
constexpr EscapeTable kLabelValueEscapes = MakeEscapeTable(true);

// Whether one of the eight bytes at `at` is a backslash, a line feed or a double quote.
bool MayNeedEscape(const char* at) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kTops = 0x8080808080808080u;
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  const auto has = [&](unsigned char byte) {
    const uint64_t x = word ^ (kOnes * byte);
    return ((x - kOnes) & ~x & kTops) != 0;
  };
  return has('\\') || has('\n') || has('"');
}

// Runs without a special byte are copied whole. Most texts have none: eight bytes at a time are
// passed over while none of them is special, then the rest is looked at byte by byte.
void AppendEscaped(std::string_view s, const EscapeTable& escapes, std::string& out) {
  size_t first = 0;
  while (first + sizeof(uint64_t) <= s.size() && !MayNeedEscape(s.data() + first)) {
    first += sizeof(uint64_t);
  }
  size_t start = 0;
  for (size_t i = first; i < s.size(); ++i) {
    const char c = s[i];
    if (!escapes[static_cast<unsigned char>(c)]) continue;
    out.append(s.data() + start, i - start);
    out.push_back('\\');
    out.push_back(c == '\n' ? 'n' : c);
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

}  // namespace

void AppendTextHeader(const MetricFamily& family, std::string& out) {
  out.append("# HELP ").append(family.name).append(" ");
  AppendEscaped(family.help, kHelpEscapes, out);
  out.append("\n# TYPE ").append(family.name);
  out.append(family.type == ValueType::kCounter ? " counter\n" : " gauge\n");
}

TextSeriesWriter::TextSeriesWriter(const MetricFamily& family) : family_(family) {
  std::string before = family.name + "{";
  for (const std::string& name : family.labelNames) {
    beforeValue_.push_back(before + name + "=\"");
    before = "\",";
  }
  beforeNumber_ = family.labelNames.empty() ? family.name + " " : "\"} ";
}

void TextSeriesWriter::Append(const Series& series, std::string& out) const {
  if (!beforeValue_.empty()) {
    LabelValueReader values(family_, series);
    for (const std::string& before : beforeValue_) {
      out.append(before);
      AppendEscaped(values.Next(), kLabelValueEscapes, out);
    }
  }
  out.append(beforeNumber_);
  out.append(text::FormatFloat(series.value));
  out.push_back('\n');
}

void AppendText(const MetricFamily& family, std::string& out) {
  AppendTextHeader(family, out);
  const TextSeriesWriter writer(family);
  for (const Series& series : family.series) writer.Append(series, out);
}

}  // namespace prom
