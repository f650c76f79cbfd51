/*
 * Holds the registered collectors with what their descriptors agreed on, and runs collections over
 * them. Register works on a copy of the declarations and replaces the member only once every
 * descriptor has passed. Gather is GatherShared followed by a copy of each family. The mutex
 * guards both members, and it is never held while a collector's own code runs.
 */
#include "platform/prom/registry.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "platform/prom/gather.h"
#include "platform/prom/names.h"

namespace prom {
namespace {

class DescList : public DescSink {
 public:
  // Only the address is kept, so a descriptor passed to Send must still exist after Describe
  // returns; Register reads it later.
  void Send(const Desc& desc) override { descs.push_back(&desc); }
  std::vector<const Desc*> descs;
};

// Sorting makes the comparison independent of declaration order, and of which labels are constant
// and which variable.
std::vector<std::string> SortedLabelNames(const Desc& desc) {
  std::vector<std::string> names = desc.VariableLabels();
  for (const auto& [name, value] : desc.ConstLabels()) names.push_back(name);
  std::ranges::sort(names);
  return names;
}

// Constant label values in the order of their sorted names, which identifies a descriptor
// among those of its name.
std::vector<std::string> ConstValues(const Desc& desc) {
  // Pairs sort by name first, so zone="a", app="b" yields the values b, a however they were
  // declared.
  LabelPairs labels = desc.ConstLabels();
  std::ranges::sort(labels);
  std::vector<std::string> values;
  values.reserve(labels.size());
  for (auto& [name, value] : labels) values.push_back(std::move(value));
  return values;
}

}  // namespace

errors::Result<void> Registry::Register(const Collector& collector) {
  DescList list;
  collector.Describe(list);
  std::unique_lock lock(mu_);
  if (std::ranges::find(collectors_, &collector) != collectors_.end()) {
    return errors::Error("duplicate metrics collector registration attempted");
  }
  // Check everything first, so a refused collector leaves no declaration behind.
  std::map<std::string, Declared, std::less<>> declared = declared_;
  for (const Desc* desc : list.descs) {
    if (auto valid = CheckDesc(*desc); !valid) return std::move(valid).error();
    // Entries added earlier in this loop are found too, so descriptors of one collector are
    // checked against each other as well as against those registered before.
    auto [it, added] = declared.try_emplace(desc->FqName());
    Declared& known = it->second;
    std::vector<std::string> labelNames = SortedLabelNames(*desc);
    std::vector<std::string> constValues = ConstValues(*desc);
    if (added) {
      known.help = desc->Help();
      known.labelNames = std::move(labelNames);
    } else if (known.help != desc->Help() || known.labelNames != labelNames) {
      return errors::Error(fmt::format(
          "a previously registered descriptor with the same fully-qualified name as {:?} has "
          "different label names or a different help string",
          desc->FqName()));
    } else if (std::ranges::find(known.constValues, constValues) != known.constValues.end()) {
      return errors::Error(
          fmt::format("descriptor {:?} with these constant label values is already registered",
                      desc->FqName()));
    }
    known.constValues.push_back(std::move(constValues));
  }
  declared_ = std::move(declared);
  collectors_.push_back(&collector);
  return {};
}

errors::Result<std::vector<MetricFamily>> Registry::Gather(ScrapeContext context) const {
  auto gathered = GatherShared(context);
  if (!gathered) return std::move(gathered).error();
  std::vector<MetricFamily> families;
  families.reserve(gathered->families.size());
  // The gathered result holds pointers, some possibly to shared families, so the caller gets
  // copies that do not depend on its lifetime.
  for (const MetricFamily* family : gathered->families) families.push_back(*family);
  return families;
}

errors::Result<Gathered> Registry::GatherShared(ScrapeContext context) const {
  std::vector<const Collector*> collectors;
  {
    // The lock covers only the copy of the list, so a slow collection does not hold up Register.
    // The copied pointers stay usable because collectors outlive the registry.
    std::shared_lock lock(mu_);
    collectors = collectors_;
  }
  Gathering gathering(context);
  for (const Collector* collector : collectors) collector->Collect(gathering);
  return std::move(gathering).Finish();
}

}  // namespace prom
