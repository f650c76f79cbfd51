#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/prom/protobuf.h"

namespace prom {
namespace {

// A double as the reference printer writes it: 15 significant digits when they read back as
// the same value, else 17; "inf", "-inf" and "nan" for the special values.
void AppendDouble(double value, std::string& out) {
  if (std::isnan(value)) {
    out.append("nan");
    return;
  }
  if (std::isinf(value)) {
    out.append(value > 0 ? "inf" : "-inf");
    return;
  }
  char buf[32];
  char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15).ptr;
  double back = 0;
  std::from_chars(buf, end, back);
  if (back != value) {
    end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17).ptr;
  }
  out.append(buf, end);
}

// A quoted string with C escapes: the named escapes for line feed, carriage return, tab, quotes
// and backslash, three octal digits for every other byte that is not printable ASCII.
void AppendQuoted(std::string_view s, std::string& out) {
  out.push_back('"');
  for (const char c : s) {
    switch (c) {
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '"':
        out.append("\\\"");
        break;
      case '\'':
        out.append("\\'");
        break;
      case '\\':
        out.append("\\\\");
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
          out.push_back(c);
        } else {
          out.push_back('\\');
          out.push_back(static_cast<char>('0' + (byte >> 6)));
          out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
          out.push_back(static_cast<char>('0' + (byte & 7)));
        }
      }
    }
  }
  out.push_back('"');
}

// Writes fields and nested messages either one a line with indentation or all on one line
// separated by blanks.
class TextPrinter {
 public:
  TextPrinter(bool singleLine, std::string& out) : singleLine_(singleLine), out_(out) {}

  void String(std::string_view field, std::string_view value) {
    Key(field);
    AppendQuoted(value, out_);
    End();
  }
  void Double(std::string_view field, double value) {
    Key(field);
    AppendDouble(value, out_);
    End();
  }
  void Enum(std::string_view field, std::string_view name) {
    Key(field);
    out_.append(name);
    End();
  }
  void Open(std::string_view message) {
    Indent();
    out_.append(message).append(" {");
    End();
    ++depth_;
  }
  void Close() {
    --depth_;
    Indent();
    out_.push_back('}');
    End();
  }

 private:
  void Indent() {
    if (!singleLine_) out_.append(2 * depth_, ' ');
  }
  void Key(std::string_view field) {
    Indent();
    out_.append(field).append(": ");
  }
  void End() { out_.push_back(singleLine_ ? ' ' : '\n'); }

  bool singleLine_;
  std::string& out_;
  size_t depth_ = 0;
};

void PrintFamily(const MetricFamily& family, TextPrinter& p) {
  const bool counter = family.type == ValueType::kCounter;
  p.String("name", family.name);
  p.String("help", family.help);
  p.Enum("type", counter ? "COUNTER" : "GAUGE");
  for (const Series& series : family.series) {
    p.Open("metric");
    LabelValueReader values(family, series);
    for (const std::string& name : family.labelNames) {
      p.Open("label");
      p.String("name", name);
      p.String("value", values.Next());
      p.Close();
    }
    p.Open(counter ? "counter" : "gauge");
    p.Double("value", series.value);
    p.Close();
    p.Close();
  }
}

}  // namespace

void AppendProtoText(const MetricFamily& family, std::string& out) {
  TextPrinter printer(false, out);
  PrintFamily(family, printer);
}

void AppendProtoCompactText(const MetricFamily& family, std::string& out) {
  TextPrinter printer(true, out);
  PrintFamily(family, printer);
  out.back() = '\n';  // the single-line form ends in a blank; the line ends instead
}

}  // namespace prom
