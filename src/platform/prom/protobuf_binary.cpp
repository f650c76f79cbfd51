/*
 * Encodes a metric family as nested length-prefixed messages. A length stands before the bytes it
 * counts, so the size functions work out each message's length from the inside out before
 * AppendDelimited writes it. The two sides must change together: a field written but not counted
 * makes the enclosing lengths wrong and a reader loses its place.
 */
#include <bit>
#include <cstdint>
#include <string_view>

#include "platform/prom/protobuf.h"

namespace prom {
namespace {

// Field keys: (field number << 3) | wire type, where 0 is varint, 1 is fixed64 and 2 is
// length-delimited.
constexpr char kFamilyName = 0x0a;
constexpr char kFamilyHelp = 0x12;
constexpr char kFamilyType = 0x18;
constexpr char kFamilyMetric = 0x22;
// Field numbers are local to their message, so the same byte recurs: 0x0a is field 1 with wire
// type 2, (1 << 3) | 2, in the family, the metric and the label alike.
constexpr char kMetricLabel = 0x0a;
constexpr char kMetricGauge = 0x12;
constexpr char kMetricCounter = 0x1a;
constexpr char kLabelName = 0x0a;
constexpr char kLabelValue = 0x12;
constexpr char kValue = 0x09;

constexpr char kTypeCounter = 0;
constexpr char kTypeGauge = 1;

// A Gauge or Counter message: the key of its value and eight bytes of double.
constexpr size_t kValueMessageSize = 9;

// Each byte carries seven bits: 127 takes one byte, 128 takes two, and zero still takes one.
size_t VarintSize(uint64_t v) {
  size_t size = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++size;
  }
  return size;
}

// The lowest seven bits go first, with the top bit set on every byte but the last: 300 becomes
// 0xac 0x02.
void AppendVarint(uint64_t v, std::string& out) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// The leading 1 is the key, a single byte because all field numbers here are below 16. A payload
// of 9 bytes takes 11.
size_t FieldSize(size_t payload) {
  return 1 + VarintSize(payload) + payload;
}

void AppendBytes(char key, std::string_view payload, std::string& out) {
  out.push_back(key);
  AppendVarint(payload.size(), out);
  out.append(payload);
}

void AppendDouble(double value, std::string& out) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) {  // fixed64 is little-endian on the wire
    out.push_back(static_cast<char>(bits & 0xff));
    bits >>= 8;
  }
}

size_t LabelSize(std::string_view name, std::string_view value) {
  return FieldSize(name.size()) + FieldSize(value.size());
}

// Gauge and counter messages have the same size, so the family's type does not matter here. The
// reader hands out values in sequence, hence exactly one Next() per label name.
size_t MetricSize(const MetricFamily& family, const Series& series) {
  size_t size = FieldSize(kValueMessageSize);
  LabelValueReader values(family, series);
  for (const std::string& name : family.labelNames) {
    size += FieldSize(LabelSize(name, values.Next()));
  }
  return size;
}

size_t FamilySize(const MetricFamily& family) {
  // The final 2 is the type field: its key and a one-byte enum value.
  size_t size = FieldSize(family.name.size()) + FieldSize(family.help.size()) + 2;
  for (const Series& series : family.series) size += FieldSize(MetricSize(family, series));
  return size;
}

}  // namespace

void AppendDelimited(const MetricFamily& family, std::string& out) {
  const size_t size = FamilySize(family);
  // The prefix is added separately because size does not include it.
  out.reserve(out.size() + VarintSize(size) + size);
  AppendVarint(size, out);
  AppendBytes(kFamilyName, family.name, out);
  AppendBytes(kFamilyHelp, family.help, out);
  out.push_back(kFamilyType);
  out.push_back(family.type == ValueType::kCounter ? kTypeCounter : kTypeGauge);
  const char valueKey = family.type == ValueType::kCounter ? kMetricCounter : kMetricGauge;
  for (const Series& series : family.series) {
    out.push_back(kFamilyMetric);
    AppendVarint(MetricSize(family, series), out);
    // A new reader is needed for each series, as it advances with every Next().
    LabelValueReader values(family, series);
    for (const std::string& name : family.labelNames) {
      const std::string_view value = values.Next();
      out.push_back(kMetricLabel);
      AppendVarint(LabelSize(name, value), out);
      AppendBytes(kLabelName, name, out);
      AppendBytes(kLabelValue, value, out);
    }
    out.push_back(valueKey);
    out.push_back(static_cast<char>(kValueMessageSize));
    out.push_back(kValue);
    AppendDouble(series.value, out);
  }
}

}  // namespace prom
