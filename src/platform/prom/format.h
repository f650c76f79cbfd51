#pragma once

#include <string>
#include <string_view>

#include "platform/prom/family.h"

namespace prom {

// The exposition formats a client can ask for.
enum class Format { kText, kProtoDelimited, kProtoText, kProtoCompactText };

// The media type of a format, without the escaping parameter.
[[nodiscard]] std::string_view ContentType(Format format);

// Appends one family encoded in `format`; a body is its families appended in order.
void AppendFamily(Format format, const MetricFamily& family, std::string& out);

}  // namespace prom
