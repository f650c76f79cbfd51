#include "platform/prom/gather.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/prom/names.h"
#include "platform/text/text.h"

namespace prom {
namespace {

std::string_view TypeName(ValueType type) {
  return type == ValueType::kCounter ? "counter" : "gauge";
}

// A series in the compact protobuf text form, the way the error texts show it:
// `"name" { label:<name:"a" value:"b" > gauge:<value:1 > }`.
std::string DescribeSeries(std::string_view name, const Metric& metric, ValueType type) {
  std::string out = fmt::format("{:?} {{ ", name);
  for (const auto& [label, value] : metric.labels) {
    out += fmt::format("label:<name:{:?} value:{:?} > ", label, value);
  }
  out += fmt::format("{}:<value:{} > }}", TypeName(type), text::FormatFloat(metric.value));
  return out;
}

std::string JoinNames(const LabelPairs& labels) {
  std::string out = "[";
  for (const auto& [name, value] : labels) {
    if (out.size() > 1) out += ' ';
    out += name;
  }
  return out + ']';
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

bool LessByValues(const Metric& a, const Metric& b) {
  return std::ranges::lexicographical_compare(
      a.labels, b.labels, {}, &LabelPairs::value_type::second, &LabelPairs::value_type::second);
}

bool EqualValues(const Metric& a, const Metric& b) {
  return std::ranges::equal(a.labels, b.labels, {}, &LabelPairs::value_type::second,
                            &LabelPairs::value_type::second);
}

class FamilyBuilder {
 public:
  explicit FamilyBuilder(size_t samples) { byName_.reserve(samples / 8 + 1); }

  errors::Result<void> Add(Sample&& sample) {
    const bool descChanged = &sample.desc() != lastDesc_;
    if (descChanged) {
      auto layout = LayoutOf(sample.desc());
      if (!layout) return std::move(layout).error();
      layout_ = *layout;
      lastDesc_ = &sample.desc();
    }
    const ValueType type = sample.type();
    Metric metric;
    metric.value = sample.value();
    metric.labels.reserve(layout_->slots.size());
    std::vector<std::string> values = std::move(sample).TakeLabelValues();
    for (const Layout::Slot& slot : layout_->slots) {
      metric.labels.emplace_back(*slot.name, slot.constValue != nullptr
                                                 ? *slot.constValue
                                                 : std::move(values[slot.variableIndex]));
    }
    MetricFamily& family = families_[layout_->family];
    if (family.metrics.empty()) {
      family.type = type;
    } else {
      if (type != family.type) {
        return errors::Error(fmt::format("collected metric {} is a {} but should be a {}",
                                         DescribeSeries(family.name, metric, type), TypeName(type),
                                         TypeName(family.type)));
      }
      // Help and label names belong to the descriptor: compare them when it changes.
      if (descChanged) {
        if (auto same = SameShape(family, metric, type, lastDesc_->Help()); !same) return same;
      }
    }
    family.metrics.push_back(std::move(metric));
    return {};
  }

  errors::Result<std::vector<MetricFamily>> Finish() && {
    std::ranges::sort(families_, {}, &MetricFamily::name);
    for (MetricFamily& family : families_) {
      // Stable, so that of two equal series the one collected later is named.
      std::ranges::stable_sort(family.metrics, LessByValues);
      const auto dup = std::ranges::adjacent_find(family.metrics, EqualValues);
      if (dup != family.metrics.end()) {
        return errors::Error(fmt::format(
            "collected metric {} was collected before with the same name and label values",
            DescribeSeries(family.name, *std::next(dup), family.type)));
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
    const auto [it, added] = byName_.try_emplace(desc.FqName(), families_.size());
    if (added) families_.push_back({desc.FqName(), desc.Help(), ValueType::kGauge, {}});
    layout.family = it->second;
    return &layouts_.emplace(&desc, std::move(layout)).first->second;
  }

  static errors::Result<void> SameShape(const MetricFamily& family, const Metric& metric,
                                        ValueType type, std::string_view help) {
    const LabelPairs& first = family.metrics.front().labels;
    if (!std::ranges::equal(metric.labels, first, {}, &LabelPairs::value_type::first,
                            &LabelPairs::value_type::first)) {
      return errors::Error(fmt::format("collected metric {} has label names {} but should have {}",
                                       DescribeSeries(family.name, metric, type),
                                       JoinNames(metric.labels), JoinNames(first)));
    }
    if (help != family.help) {
      return errors::Error(fmt::format("collected metric {} has help {:?} but should have {:?}",
                                       DescribeSeries(family.name, metric, type), help,
                                       family.help));
    }
    return {};
  }

  std::vector<MetricFamily> families_;
  std::unordered_map<std::string_view, size_t> byName_;
  std::unordered_map<const Desc*, Layout> layouts_;
  const Desc* lastDesc_ = nullptr;
  const Layout* layout_ = nullptr;
};

}  // namespace

errors::Result<std::vector<MetricFamily>> Gathering::Finish() && {
  FamilyBuilder builder(samples_.size());
  for (Sample& sample : samples_) {
    if (auto added = builder.Add(std::move(sample)); !added) return std::move(added).error();
  }
  return std::move(builder).Finish();
}

}  // namespace prom
