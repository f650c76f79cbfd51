#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/result.h"

// The metrics model: descriptors, constant samples, the sinks that carry them and the collector
// contract.
namespace prom {

using LabelPairs = std::vector<std::pair<std::string, std::string>>;

// namespace, subsystem and name joined by "_", empty parts left out; empty when name is empty.
[[nodiscard]] std::string BuildFQName(std::string_view ns, std::string_view subsystem,
                                      std::string_view name);

// Describes one metric: its fully-qualified name, help text, the names of its variable labels
// (in the order samples give their values) and constant labels. Built once, outlives samples.
class Desc {
 public:
  Desc(std::string fqName, std::string help, std::vector<std::string> variableLabels,
       LabelPairs constLabels = {});

  [[nodiscard]] const std::string& FqName() const { return fqName_; }
  [[nodiscard]] const std::string& Help() const { return help_; }
  [[nodiscard]] const std::vector<std::string>& VariableLabels() const { return variableLabels_; }
  [[nodiscard]] const LabelPairs& ConstLabels() const { return constLabels_; }

 private:
  std::string fqName_;
  std::string help_;
  std::vector<std::string> variableLabels_;
  LabelPairs constLabels_;
};

enum class ValueType { kGauge, kCounter };

// What NewConstSample does with a label value that is not valid UTF-8.
enum class InvalidUTF8 { kRefuse, kEscape };

// One constant sample: a descriptor (which must outlive the sample), a type, a value and one
// value per variable label of the descriptor.
class Sample {
 public:
  [[nodiscard]] const Desc& desc() const { return *desc_; }
  [[nodiscard]] ValueType type() const { return type_; }
  [[nodiscard]] double value() const { return value_; }
  // The label values, in the order of the descriptor's variable labels.
  [[nodiscard]] std::vector<std::string_view> labelValues() const;
  // The same values as one record, laid out as LabelStore::AppendValue writes them (family.h):
  // a sample is copied and gathered by the hundred thousand in a large scrape, and holding its
  // values in one string costs it one allocation instead of one per value.
  [[nodiscard]] std::string_view labelRecord() const { return labels_; }

 private:
  friend errors::Result<Sample> NewConstSample(const Desc&, ValueType, double,
                                               std::span<const std::string_view>, InvalidUTF8);
  Sample(const Desc& desc, ValueType type, double value, std::string labels)
      : desc_(&desc), type_(type), value_(value), labels_(std::move(labels)) {}

  const Desc* desc_;
  ValueType type_;
  double value_;
  std::string labels_;
};

// Builds a sample after checking that there is one value per variable label and that every
// value is valid UTF-8; the error says which check failed, naming the metric. With
// InvalidUTF8::kEscape a value that is not UTF-8 is not refused but written with each byte
// that begins no valid character as the text "\xNN" (text::EscapeInvalidUTF8).
[[nodiscard]] errors::Result<Sample> NewConstSample(const Desc& desc, ValueType type, double value,
                                                    std::span<const std::string_view> labelValues,
                                                    InvalidUTF8 invalid = InvalidUTF8::kRefuse);
[[nodiscard]] errors::Result<Sample> NewConstSample(const Desc& desc, ValueType type, double value,
                                                    const std::vector<std::string>& labelValues,
                                                    InvalidUTF8 invalid = InvalidUTF8::kRefuse);

class SharedSamples;

// What a collection knows of the scrape it serves: the time by which the scrape must answer;
// none when it may take as long as it needs.
struct ScrapeContext {
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Receives the samples of a collection.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Send(Sample sample) = 0;
  // Samples that other scrapes are served too (see SharedSamples). A gathering refers to them;
  // any other sink is sent each of them.
  virtual void SendShared(const std::shared_ptr<const SharedSamples>& shared);
  // The scrape the samples go to; a sink that serves no scrape has no deadline.
  [[nodiscard]] virtual ScrapeContext Context() const { return {}; }
};

// Receives the descriptors a collector declares.
class DescSink {
 public:
  virtual ~DescSink() = default;
  virtual void Send(const Desc& desc) = 0;
};

class Collector {
 public:
  virtual ~Collector() = default;
  virtual void Describe(DescSink& sink) const = 0;
  virtual void Collect(Sink& sink) const = 0;
};

}  // namespace prom
