#pragma once

#include <string>

#include "platform/prom/family.h"

// Encoders of the public exposition data model `io.prometheus.client.MetricFamily`, written by
// hand so that the program needs no protobuf runtime.
namespace prom {

// Appends the family's binary message prefixed by its length as a varint, the framing of the
// length-delimited exposition format.
void AppendDelimited(const MetricFamily& family, std::string& out);

// Appends the family in the protobuf text form, as the reference printer writes it: one field a
// line, nested messages in braces indented by two blanks.
void AppendProtoText(const MetricFamily& family, std::string& out);

// Appends the family in the compact protobuf text form, the reference printer's single-line
// mode (`name: "x" help: "y" type: GAUGE metric { ... }`), then "\n".
void AppendProtoCompactText(const MetricFamily& family, std::string& out);

}  // namespace prom
