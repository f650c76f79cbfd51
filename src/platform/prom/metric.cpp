/*
 * Builds metric names, descriptors and samples. NewConstSample checks the label values against the
 * descriptor and packs them into one string in the order of its variable labels; labelValues later
 * unpacks them in that same order, so the two must stay in step. Failures come back as errors that
 * name the metric.
 */
#include "platform/prom/metric.h"

#include <fmt/format.h>

#include "platform/prom/family.h"
#include "platform/prom/shared_samples.h"
#include "platform/text/utf8.h"

namespace prom {

// The fallback for sinks that don't override it: each shared sample is copied into Send.
void Sink::SendShared(const std::shared_ptr<const SharedSamples>& shared) {
  for (const Sample& sample : shared->Samples()) Send(sample);
}

std::string BuildFQName(std::string_view ns, std::string_view subsystem, std::string_view name) {
  // An empty name gives an empty result even with a namespace set. Empty parts add no underscore:
  // "app", "" and "up" give "app_up".
  if (name.empty()) return {};
  std::string fq;
  for (const std::string_view part : {ns, subsystem}) {
    if (part.empty()) continue;
    fq.append(part);
    fq += '_';
  }
  fq.append(name);
  return fq;
}

Desc::Desc(std::string fqName, std::string help, std::vector<std::string> variableLabels,
           LabelPairs constLabels)
    : fqName_(std::move(fqName)),
      help_(std::move(help)),
      variableLabels_(std::move(variableLabels)),
      constLabels_(std::move(constLabels)) {}

// Reads exactly one value per variable label, relying on the count check in NewConstSample.
std::vector<std::string_view> Sample::labelValues() const {
  std::vector<std::string_view> values(desc_->VariableLabels().size());
  LabelValueReader reader(labels_.data());
  for (std::string_view& value : values) value = reader.Next();
  return values;
}

errors::Result<Sample> NewConstSample(const Desc& desc, ValueType type, double value,
                                      std::span<const std::string_view> labelValues,
                                      InvalidUTF8 invalid) {
  if (labelValues.size() != desc.VariableLabels().size()) {
    return errors::Error(
        fmt::format("inconsistent label cardinality for metric {}: expected {} "
                    "label values but got {}",
                    desc.FqName(), desc.VariableLabels().size(), labelValues.size()));
  }
  // Room for one size_t plus the bytes of each value: with an 8-byte size_t, "get" and "200"
  // reserve 22. Escaping may change a length, but this is only a reservation.
  size_t size = 0;
  for (const std::string_view labelValue : labelValues) size += sizeof(size_t) + labelValue.size();
  std::string labels;
  labels.reserve(size);
  for (size_t i = 0; i < labelValues.size(); ++i) {
    if (text::IsValidUTF8(labelValues[i])) {
      LabelStore::AppendValue(labels, labelValues[i]);
    } else if (invalid == InvalidUTF8::kEscape) {
      LabelStore::AppendValue(labels, text::EscapeInvalidUTF8(labelValues[i]));
    } else {
      // One bad value refuses the whole sample; the labels packed so far are discarded.
      return errors::Error(fmt::format("label value for {} of metric {} is not valid UTF-8",
                                       desc.VariableLabels()[i], desc.FqName()));
    }
  }
  return Sample(desc, type, value, std::move(labels));
}

errors::Result<Sample> NewConstSample(const Desc& desc, ValueType type, double value,
                                      const std::vector<std::string>& labelValues,
                                      InvalidUTF8 invalid) {
  // The views borrow the caller's strings, which outlive this call.
  const std::vector<std::string_view> views(labelValues.begin(), labelValues.end());
  return NewConstSample(desc, type, value, views, invalid);
}

}  // namespace prom
