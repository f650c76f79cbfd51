#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/errors/result.h"
#include "platform/prom/family.h"
#include "platform/prom/metric.h"
#include "platform/prom/shared_samples.h"

namespace prom {

// A finished gathering: its own families, the shared ones it refers to, and all of them sorted
// by name. It keeps the shared samples alive; it moves but is not copied, since `families`
// points into it.
struct Gathered {
  Gathered() = default;
  Gathered(Gathered&&) = default;
  Gathered& operator=(Gathered&&) = default;
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;
  ~Gathered() = default;

  std::vector<MetricFamily> own;
  std::vector<std::shared_ptr<const SharedSamples>> shared;
  std::vector<const MetricFamily*> families;
};

// The sink of one gathering: checks every sample as it arrives and files it into its family.
// Send is called from one thread at a time, as a collection runs.
class Gathering : public Sink {
 public:
  explicit Gathering(ScrapeContext context = {});
  ~Gathering() override;
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;

  void Send(Sample sample) override;
  // Files a sample that stays where it is: the shared samples are gathered without a copy.
  void Add(const Sample& sample);
  // Kept by reference and gathered once for every gathering that is sent them; filed like other
  // samples only when a family of theirs has a name that another part of the gathering has too,
  // or they are refused (then the refusal is reported as if they had been sent one by one).
  void SendShared(const std::shared_ptr<const SharedSamples>& shared) override;
  [[nodiscard]] ScrapeContext Context() const override { return context_; }

  // Families sorted by name, series sorted by label values. Refuses the whole gathering when a
  // descriptor is invalid, when samples of one name disagree on help, type or label names, or
  // when two samples of one metric carry equal label values; the error names the metric and the
  // labels of the offending sample.
  [[nodiscard]] errors::Result<Gathered> Finish() &&;

 private:
  class Builder;
  ScrapeContext context_;
  std::unique_ptr<Builder> builder_;
  std::optional<errors::Error> error_;  // the first refusal; later samples are dropped
  std::vector<std::shared_ptr<const SharedSamples>> shared_;
};

}  // namespace prom
