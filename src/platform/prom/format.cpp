/*
 * Maps each exposition format to its media type and to the encoder that writes it. The two
 * switches must stay in step: a response is readable only when its content type and its body come
 * from the same format.
 */
#include "platform/prom/format.h"

#include "platform/prom/protobuf.h"
#include "platform/prom/text_format.h"

namespace prom {

std::string_view ContentType(Format format) {
  switch (format) {
    case Format::kProtoDelimited:
      return "application/vnd.google.protobuf; proto=io.prometheus.client.MetricFamily; "
             "encoding=delimited";
    case Format::kProtoText:
      return "application/vnd.google.protobuf; proto=io.prometheus.client.MetricFamily; "
             "encoding=text";
    case Format::kProtoCompactText:
      return "application/vnd.google.protobuf; proto=io.prometheus.client.MetricFamily; "
             "encoding=compact-text";
    // Plain text leaves the switch for the final return, which also gives any value outside the
    // enumerators a result.
    case Format::kText:
      break;
  }
  return "text/plain; version=0.0.4; charset=utf-8";
}

void AppendFamily(Format format, const MetricFamily& family, std::string& out) {
  switch (format) {
    case Format::kProtoDelimited:
      return AppendDelimited(family, out);
    case Format::kProtoText:
      return AppendProtoText(family, out);
    case Format::kProtoCompactText:
      return AppendProtoCompactText(family, out);
    case Format::kText:
      break;
  }
  AppendText(family, out);
}

}  // namespace prom
