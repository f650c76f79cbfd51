#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prom/metric.h"

// The gathered form of a scrape: samples grouped into families, ready for encoding.
namespace prom {

// The label values of a family's series. The values of one series form one record: each value
// its length (a size_t) followed by its bytes. A large scrape holds many series of few families;
// stored this way a series costs its bytes and no allocation of its own. Records are kept in
// blocks that never move, so the store grows without copying what it already holds.
class LabelStore {
 public:
  struct Position {
    uint32_t block = 0;
    uint32_t offset = 0;
  };

  // Appends one value to a record being built. The length is copied in as raw bytes rather than
  // kept in a field of its own: why series are packed this way, with the figures, is in
  // docs/ARCHITECTURE.md ("Why the memory work exists") and bench/RESULTS.md.
  static void AppendValue(std::string& record, std::string_view value) {
    const size_t size = value.size();
    record.append(reinterpret_cast<const char*>(&size), sizeof size);
    record.append(value);
  }
  // The room one value takes in a record.
  static size_t ValueSize(std::string_view value) { return sizeof(size_t) + value.size(); }
  // Writes one value at `out`, laid out as AppendValue does; returns where the next one goes.
  static char* WriteValue(char* out, std::string_view value) {
    const size_t size = value.size();
    std::memcpy(out, &size, sizeof size);
    std::memcpy(out + sizeof size, value.data(), size);
    return out + sizeof size + size;
  }

  // Keeps a copy of `record`; returns where it begins.
  Position Add(std::string_view record);
  // Makes room for a record of `size` bytes, to be written at the pointer returned before
  // anything else is added; sets `position` to where it begins.
  char* Extend(size_t size, Position& position);

  [[nodiscard]] const char* At(Position position) const {
    return blocks_[position.block].data() + position.offset;
  }

 private:
  std::vector<std::string> blocks_;  // each filled up to the capacity it was given, no further
};

// One series: its label values in its family's store, and its value.
struct Series {
  LabelStore::Position labels;
  double value = 0;
};

// All series of one metric name, sorted by their label values. Every series has one value per
// label name.
struct MetricFamily {
  std::string name;
  std::string help;
  ValueType type = ValueType::kGauge;
  // Constant and variable labels together, in ascending order.
  std::vector<std::string> labelNames;
  std::vector<Series> series;
  LabelStore labelValues;

  // Adds a series: `record` holds its label values (LabelStore::AppendValue), one per label
  // name, in the order of the names.
  void AddSeries(std::string_view record, double value) {
    series.push_back({labelValues.Add(record), value});
  }
  // Adds a series whose record of `recordSize` bytes is to be written at the pointer returned.
  char* AddSeries(size_t recordSize, double value) {
    LabelStore::Position position;
    char* record = labelValues.Extend(recordSize, position);
    series.push_back({position, value});
    return record;
  }
};

// Reads the label values of one series, in the order of the family's label names, or those of
// one record. Reading more values than the family has names, or the record holds, is an error.
class LabelValueReader {
 public:
  LabelValueReader(const MetricFamily& family, const Series& series)
      : at_(family.labelValues.At(series.labels)) {}
  // Reads a record that begins at `at`.
  explicit LabelValueReader(const char* at) : at_(at) {}

  // The next value, without moving past it.
  [[nodiscard]] std::string_view Peek() const {
    size_t size = 0;
    std::memcpy(&size, at_, sizeof size);
    return {at_ + sizeof size, size};
  }
  std::string_view Next() {
    const std::string_view value = Peek();
    at_ = value.data() + value.size();
    return value;
  }
  // Where the next value would begin: after the last one read.
  [[nodiscard]] const char* Position() const { return at_; }

 private:
  const char* at_;
};

}  // namespace prom
