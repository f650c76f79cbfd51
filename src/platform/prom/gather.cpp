#include "platform/prom/gather.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/prom/names.h"
#include "platform/text/text.h"

namespace prom {
namespace {

std::string_view TypeName(ValueType type) {
  return type == ValueType::kCounter ? "counter" : "gauge";
}

// A series in the compact protobuf text form, the way the error texts show it:
// `"name" { label:<name:"a" value:"b" > gauge:<value:1 > }`.
std::string DescribeSeries(const MetricFamily& family, const std::vector<std::string>& labelNames,
                           const Metric& metric, ValueType type) {
  std::string out = fmt::format("{:?} {{ ", family.name);
  LabelValueReader values(family, metric);
  for (const std::string& name : labelNames) {
    out += fmt::format("label:<name:{:?} value:{:?} > ", name, values.Next());
  }
  out += fmt::format("{}:<value:{} > }}", TypeName(type), text::FormatFloat(metric.value));
  return out;
}

std::string JoinNames(const std::vector<std::string>& names) {
  return fmt::format("[{}]", fmt::join(names, " "));
}

// Where the labels of a descriptor's samples come from, in ascending name order.
struct Layout {
  struct Slot {
    const std::string* name;
    const std::string* constValue;  // nullptr for a variable label
    size_t variableIndex;
  };
  size_t family = 0;
  std::vector<Slot> slots;
  std::vector<std::string> names;  // of the slots
  // The variable labels alone, already in name order: a sample's values are taken as they are.
  bool inSampleOrder = false;
};

Layout::Slot ConstSlot(const std::pair<std::string, std::string>& label) {
  return {&label.first, &label.second, 0};
}

std::vector<Layout::Slot> SortedSlots(const Desc& desc) {
  std::vector<Layout::Slot> slots;
  slots.reserve(desc.ConstLabels().size() + desc.VariableLabels().size());
  std::ranges::transform(desc.ConstLabels(), std::back_inserter(slots), ConstSlot);
  for (size_t i = 0; i < desc.VariableLabels().size(); ++i) {
    slots.push_back({&desc.VariableLabels()[i], nullptr, i});
  }
  std::ranges::sort(slots, {}, [](const Layout::Slot& s) -> std::string_view { return *s.name; });
  return slots;
}

// Series ordered by their label values, one label after the other.
class SeriesOrder {
 public:
  explicit SeriesOrder(const MetricFamily& family) : family_(family) {}

  [[nodiscard]] bool Less(const Metric& a, const Metric& b) const {
    LabelValueReader left(family_, a);
    LabelValueReader right(family_, b);
    for (size_t i = 0; i < family_.labelNames.size(); ++i) {
      const int order = left.Next().compare(right.Next());
      if (order != 0) return order < 0;
    }
    return false;
  }

  // Equal label values are equal stored bytes.
  [[nodiscard]] bool Equal(const Metric& a, const Metric& b) const { return Bytes(a) == Bytes(b); }

  // The first eight bytes of the first label value, big-endian and padded with zeros: a smaller
  // prefix means a smaller series, equal prefixes leave the decision to the full comparison.
  [[nodiscard]] uint64_t Prefix(const Metric& metric) const {
    if (family_.labelNames.empty()) return 0;
    const std::string_view value = LabelValueReader(family_, metric).Next();
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | (i < value.size() ? static_cast<unsigned char>(value[i]) : 0u);
    }
    return prefix;
  }

 private:
  [[nodiscard]] std::string_view Bytes(const Metric& metric) const {
    LabelValueReader values(family_, metric);
    for (size_t i = 0; i < family_.labelNames.size(); ++i) values.Next();
    const char* begin = family_.labelValues.At(metric.labels);
    return {begin, static_cast<size_t>(values.Position() - begin)};
  }

  const MetricFamily& family_;
};

// Sorts the family's series by label values, stably. The comparisons run on a compact array of
// prefixes that stays in cache, and only ties on the prefix reach the label values themselves.
void SortByLabelValues(MetricFamily& family) {
  struct Key {
    uint64_t prefix;
    size_t index;
  };
  const SeriesOrder order(family);
  std::vector<Key> keys;
  keys.reserve(family.metrics.size());
  for (size_t i = 0; i < family.metrics.size(); ++i) {
    keys.push_back({order.Prefix(family.metrics[i]), i});
  }
  std::ranges::stable_sort(keys, [&](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return order.Less(family.metrics[a.index], family.metrics[b.index]);
  });
  std::vector<Metric> sorted;
  sorted.reserve(family.metrics.size());
  for (const Key& key : keys) sorted.push_back(family.metrics[key.index]);
  family.metrics = std::move(sorted);
}

}  // namespace

class Gathering::Builder {
 public:
  errors::Result<void> Add(Sample&& sample) {
    const bool descChanged = &sample.desc() != lastDesc_;
    if (descChanged) {
      auto layout = LayoutOf(sample.desc());
      if (!layout) return std::move(layout).error();
      layout_ = *layout;
      lastDesc_ = &sample.desc();
    }
    const ValueType type = sample.type();
    MetricFamily& family = families_[layout_->family];
    const bool first = family.metrics.empty();
    const std::vector<std::string>& values = sample.labelValues();
    record_.clear();
    if (layout_->inSampleOrder) {
      for (const std::string& value : values) LabelStore::AppendValue(record_, value);
    } else {
      for (const Layout::Slot& slot : layout_->slots) {
        LabelStore::AppendValue(
            record_, slot.constValue != nullptr ? *slot.constValue : values[slot.variableIndex]);
      }
    }
    family.AddMetric(record_, sample.value());
    if (first) {
      family.type = type;
      family.labelNames = layout_->names;
      return {};
    }
    // A series that does not fit its family fails the whole gathering, so it may stay added.
    const Metric& metric = family.metrics.back();
    if (type != family.type) {
      return errors::Error(fmt::format("collected metric {} is a {} but should be a {}",
                                       DescribeSeries(family, layout_->names, metric, type),
                                       TypeName(type), TypeName(family.type)));
    }
    // Help and label names belong to the descriptor: compare them when it changes.
    if (descChanged) return SameShape(family, *layout_, metric, type, lastDesc_->Help());
    return {};
  }

  errors::Result<std::vector<MetricFamily>> Finish() && {
    std::ranges::sort(families_, {}, &MetricFamily::name);
    for (MetricFamily& family : families_) {
      // Stable, so that of two equal series the one collected later is named.
      SortByLabelValues(family);
      const SeriesOrder order(family);
      const auto dup = std::ranges::adjacent_find(
          family.metrics, [&](const Metric& a, const Metric& b) { return order.Equal(a, b); });
      if (dup != family.metrics.end()) {
        return errors::Error(fmt::format(
            "collected metric {} was collected before with the same name and label values",
            DescribeSeries(family, family.labelNames, *std::next(dup), family.type)));
      }
    }
    return std::move(families_);
  }

 private:
  errors::Result<const Layout*> LayoutOf(const Desc& desc) {
    if (const auto it = layouts_.find(&desc); it != layouts_.end()) return &it->second;
    if (auto valid = CheckDesc(desc); !valid) return std::move(valid).error();
    Layout layout;
    layout.slots = SortedSlots(desc);
    layout.inSampleOrder = desc.ConstLabels().empty();
    for (size_t i = 0; i < layout.slots.size(); ++i) {
      layout.names.push_back(*layout.slots[i].name);
      layout.inSampleOrder = layout.inSampleOrder && layout.slots[i].variableIndex == i;
    }
    const auto [it, added] = byName_.try_emplace(desc.FqName(), families_.size());
    if (added) families_.push_back({desc.FqName(), desc.Help(), ValueType::kGauge, {}, {}, {}});
    layout.family = it->second;
    return &layouts_.emplace(&desc, std::move(layout)).first->second;
  }

  static errors::Result<void> SameShape(const MetricFamily& family, const Layout& layout,
                                        const Metric& metric, ValueType type,
                                        std::string_view help) {
    if (layout.names != family.labelNames) {
      return errors::Error(fmt::format("collected metric {} has label names {} but should have {}",
                                       DescribeSeries(family, layout.names, metric, type),
                                       JoinNames(layout.names), JoinNames(family.labelNames)));
    }
    if (help != family.help) {
      return errors::Error(fmt::format("collected metric {} has help {:?} but should have {:?}",
                                       DescribeSeries(family, layout.names, metric, type), help,
                                       family.help));
    }
    return {};
  }

  std::vector<MetricFamily> families_;
  std::unordered_map<std::string_view, size_t> byName_;
  std::unordered_map<const Desc*, Layout> layouts_;
  const Desc* lastDesc_ = nullptr;
  const Layout* layout_ = nullptr;
  std::string record_;  // the label values of the series being added
};

Gathering::Gathering() : builder_(std::make_unique<Builder>()) {}

Gathering::~Gathering() = default;

void Gathering::Send(Sample sample) {
  if (error_) return;
  if (auto added = builder_->Add(std::move(sample)); !added) error_ = std::move(added).error();
}

errors::Result<std::vector<MetricFamily>> Gathering::Finish() && {
  if (error_) return std::move(*error_);
  return std::move(*builder_).Finish();
}

}  // namespace prom
