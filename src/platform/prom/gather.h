#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/errors/result.h"
#include "platform/prom/family.h"
#include "platform/prom/metric.h"

namespace prom {

// The sink of one gathering: checks every sample as it arrives and files it into its family.
// Send is called from one thread at a time, as a collection runs.
class Gathering : public Sink {
 public:
  explicit Gathering(ScrapeContext context = {});
  ~Gathering() override;
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;

  void Send(Sample sample) override;
  [[nodiscard]] ScrapeContext Context() const override { return context_; }

  // Families sorted by name, series sorted by label values. Refuses the whole gathering when a
  // descriptor is invalid, when samples of one name disagree on help, type or label names, or
  // when two samples of one metric carry equal label values; the error names the metric and the
  // labels of the offending sample.
  [[nodiscard]] errors::Result<std::vector<MetricFamily>> Finish() &&;

 private:
  class Builder;
  ScrapeContext context_;
  std::unique_ptr<Builder> builder_;
  std::optional<errors::Error> error_;  // the first refusal; later samples are dropped
};

}  // namespace prom
