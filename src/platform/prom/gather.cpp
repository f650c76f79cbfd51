#include "platform/prom/gather.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/prom/names.h"
#include "platform/text/text.h"
#include "platform/threads/side_by_side.h"

namespace prom {
namespace {

std::string_view TypeName(ValueType type) {
  return type == ValueType::kCounter ? "counter" : "gauge";
}

// A series in the compact protobuf text form, the way the error texts show it:
// `"name" { label:<name:"a" value:"b" > gauge:<value:1 > }`.
std::string DescribeSeries(const MetricFamily& family, const std::vector<std::string>& labelNames,
                           const Series& series, ValueType type) {
  std::string out = fmt::format("{:?} {{ ", family.name);
  LabelValueReader values(family, series);
  for (const std::string& name : labelNames) {
    out += fmt::format("label:<name:{:?} value:{:?} > ", name, values.Next());
  }
  out += fmt::format("{}:<value:{} > }}", TypeName(type), text::FormatFloat(series.value));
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
  // The slots are the variable labels in their own order: a sample's record is the series'.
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

// Sorts a family's series by their label values, stably, one label at a time: by the first
// value, then each run of equal first values by the second value, and so on. A label that has
// one value across a run (an agent that every resource shares) costs one pass over the run
// instead of a walk through it in every comparison of the sort. Series equal in every value end
// up side by side, so the sort finds them too.
class LabelSort {
 public:
  explicit LabelSort(MetricFamily& family) : family_(family) {}

  // Sorts; returns the index (in sorted order) of the first series whose label values repeat
  // the one before it, if any.
  std::optional<size_t> Run() {
    std::vector<Key> keys;
    keys.reserve(family_.series.size());
    for (size_t i = 0; i < family_.series.size(); ++i) {
      keys.push_back({0, LabelValueReader(family_, family_.series[i]), i});
    }
    SortFrom(keys, 0);
    std::vector<Series> sorted;
    sorted.reserve(keys.size());
    std::optional<size_t> repeated;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].index == repeatedIndex_) repeated = i;
      sorted.push_back(family_.series[keys[i].index]);
    }
    family_.series = std::move(sorted);
    return repeated;
  }

 private:
  // Kept small: a family of a large cluster has a hundred thousand series.
  struct Key {
    uint64_t prefix;          // of the value at the label being sorted by
    LabelValueReader values;  // at that value
    size_t index;             // of the series in the family
  };

  // The first eight bytes of a value, big-endian and padded with zeros: a smaller prefix means
  // a smaller value, equal prefixes leave the decision to the rest of the values.
  static uint64_t Prefix(std::string_view value) {
    uint64_t prefix = 0;
    if (value.size() >= sizeof prefix) {
      std::memcpy(&prefix, value.data(), sizeof prefix);
      return __builtin_bswap64(prefix);
    }
    for (size_t i = 0; i < sizeof prefix; ++i) {
      prefix = (prefix << 8) | (i < value.size() ? static_cast<unsigned char>(value[i]) : 0u);
    }
    return prefix;
  }

  // Compares two values whose prefixes are equal. When one of them ends within the prefix it is
  // the start of the other: the shorter is the smaller. Else the bytes after the prefix decide.
  static int CompareAfterPrefix(std::string_view a, std::string_view b) {
    if (std::min(a.size(), b.size()) <= sizeof(uint64_t)) {
      return a.size() < b.size() ? -1 : static_cast<int>(a.size() > b.size());
    }
    return a.substr(sizeof(uint64_t)).compare(b.substr(sizeof(uint64_t)));
  }

  static bool SameValue(const Key& a, const Key& b) {
    return a.prefix == b.prefix && CompareAfterPrefix(a.values.Peek(), b.values.Peek()) == 0;
  }

  // Sorts `keys`, equal in every label before `label`, by the labels from `label` on.
  void SortFrom(std::span<Key> keys, size_t label) {
    if (keys.size() < 2) return;
    if (label == family_.labelNames.size()) {
      // Equal in every value; the first collected stays first, so the next is the repeat.
      if (!repeatedIndex_) repeatedIndex_ = keys[1].index;
      return;
    }
    for (Key& key : keys) key.prefix = Prefix(key.values.Peek());
    if (std::ranges::adjacent_find(keys, std::not_fn(SameValue)) != keys.end()) {
      std::ranges::stable_sort(keys, [](const Key& a, const Key& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix
                                    : CompareAfterPrefix(a.values.Peek(), b.values.Peek()) < 0;
      });
    }
    for (auto run = keys.begin(); run != keys.end();) {
      const auto end =
          std::find_if_not(run, keys.end(), [&](const Key& k) { return SameValue(k, *run); });
      if (end - run > 1) {
        for (auto key = run; key != end; ++key) key->values.Next();
        SortFrom({run, end}, label + 1);
      }
      run = end;
    }
  }

  MetricFamily& family_;
  std::optional<size_t> repeatedIndex_;  // the first repeat found, as a series index
};

}  // namespace

class Gathering::Builder {
 public:
  errors::Result<void> Add(const Sample& sample) {
    const bool descChanged = &sample.desc() != lastDesc_;
    if (descChanged) {
      auto layout = LayoutOf(sample.desc());
      if (!layout) return std::move(layout).error();
      layout_ = *layout;
      lastDesc_ = &sample.desc();
    }
    const ValueType type = sample.type();
    MetricFamily& family = families_[layout_->family];
    const bool first = family.series.empty();
    if (layout_->inSampleOrder) {
      family.AddSeries(sample.labelRecord(), sample.value());
    } else {
      // The values go straight into the family's store, in the order of the label names.
      LabelValueReader reader(sample.labelRecord().data());
      values_.resize(lastDesc_->VariableLabels().size());
      for (std::string_view& value : values_) value = reader.Next();
      const auto valueOf = [&](const Layout::Slot& slot) -> std::string_view {
        return slot.constValue != nullptr ? *slot.constValue : values_[slot.variableIndex];
      };
      size_t size = 0;
      for (const Layout::Slot& slot : layout_->slots) size += LabelStore::ValueSize(valueOf(slot));
      char* out = family.AddSeries(size, sample.value());
      for (const Layout::Slot& slot : layout_->slots)
        out = LabelStore::WriteValue(out, valueOf(slot));
    }
    if (first) {
      family.type = type;
      family.labelNames = layout_->names;
      return {};
    }
    // A series that does not fit its family fails the whole gathering, so it may stay added.
    const Series& series = family.series.back();
    if (type != family.type) {
      return errors::Error(fmt::format("collected metric {} is a {} but should be a {}",
                                       DescribeSeries(family, layout_->names, series, type),
                                       TypeName(type), TypeName(family.type)));
    }
    // Help and label names belong to the descriptor: compare them when it changes.
    if (descChanged) return SameShape(family, *layout_, series, type, lastDesc_->Help());
    return {};
  }

  // The names of the families filed so far.
  [[nodiscard]] std::vector<std::string_view> Names() const {
    std::vector<std::string_view> names;
    names.reserve(byName_.size());
    for (const auto& [name, family] : byName_) names.push_back(name);
    return names;
  }

  errors::Result<std::vector<MetricFamily>> Finish() && {
    std::ranges::sort(families_, {}, &MetricFamily::name);
    for (MetricFamily& family : families_) {
      // Stable, so that of two equal series the one collected later is named.
      if (const auto repeated = LabelSort(family).Run()) {
        return errors::Error(fmt::format(
            "collected metric {} was collected before with the same name and label values",
            DescribeSeries(family, family.labelNames, family.series[*repeated], family.type)));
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
    for (const Layout::Slot& slot : layout.slots) layout.names.push_back(*slot.name);
    layout.inSampleOrder =
        desc.ConstLabels().empty() && std::ranges::is_sorted(desc.VariableLabels(), std::less<>());
    const auto [it, added] = byName_.try_emplace(desc.FqName(), families_.size());
    if (added) families_.push_back({desc.FqName(), desc.Help(), ValueType::kGauge, {}, {}, {}});
    layout.family = it->second;
    return &layouts_.emplace(&desc, std::move(layout)).first->second;
  }

  static errors::Result<void> SameShape(const MetricFamily& family, const Layout& layout,
                                        const Series& series, ValueType type,
                                        std::string_view help) {
    if (layout.names != family.labelNames) {
      return errors::Error(fmt::format("collected metric {} has label names {} but should have {}",
                                       DescribeSeries(family, layout.names, series, type),
                                       JoinNames(layout.names), JoinNames(family.labelNames)));
    }
    if (help != family.help) {
      return errors::Error(fmt::format("collected metric {} has help {:?} but should have {:?}",
                                       DescribeSeries(family, layout.names, series, type), help,
                                       family.help));
    }
    return {};
  }

  std::vector<MetricFamily> families_;
  std::unordered_map<std::string_view, size_t> byName_;
  std::unordered_map<const Desc*, Layout> layouts_;
  const Desc* lastDesc_ = nullptr;
  const Layout* layout_ = nullptr;
  std::vector<std::string_view> values_;  // of the sample being added
};

Gathering::Gathering(ScrapeContext context)
    : context_(context), builder_(std::make_unique<Builder>()) {}

Gathering::~Gathering() = default;

void Gathering::Send(Sample sample) {
  Add(sample);
}

void Gathering::Add(const Sample& sample) {
  if (error_) return;
  if (auto added = builder_->Add(sample); !added) error_ = std::move(added).error();
}

void Gathering::SendShared(const std::shared_ptr<const SharedSamples>& shared) {
  if (!error_) shared_.push_back(shared);
}

errors::Result<Gathered> Gathering::Finish() && {
  // The shared parts stand beside the gathering's own families when every family name is in one
  // part only; else they are filed with the rest, as the samples of one gathering always were.
  bool apart = true;
  std::unordered_set<std::string_view> names;
  for (const std::string_view name : builder_->Names()) names.insert(name);
  for (const auto& shared : shared_) {
    const auto& families = shared->Families();
    if (!families) {
      apart = false;
      break;
    }
    for (const MetricFamily& family : *families) {
      if (!names.insert(family.name).second) apart = false;
    }
  }
  if (!apart) {
    for (const auto& shared : shared_) {
      for (const Sample& sample : shared->Samples()) Add(sample);
    }
    shared_.clear();
  }
  if (error_) return std::move(*error_);
  auto own = std::move(*builder_).Finish();
  if (!own) return std::move(own).error();
  Gathered gathered;
  gathered.own = std::move(*own);
  gathered.shared = std::move(shared_);
  for (const MetricFamily& family : gathered.own) gathered.families.push_back(&family);
  for (const auto& shared : gathered.shared) {
    for (const MetricFamily& family : *shared->Families()) gathered.families.push_back(&family);
  }
  std::ranges::sort(gathered.families, {},
                    [](const MetricFamily* f) -> std::string_view { return f->name; });
  return gathered;
}

namespace {

// With fewer samples than this a second thread costs more than it saves.
constexpr size_t kSplitFrom = 10000;

using Families = errors::Result<std::vector<MetricFamily>>;

// The families of the samples that `take` chooses, gathered alone.
template <typename Take>
Families GatherWhere(std::span<const Sample> samples, Take take) {
  Gathering gathering;
  for (const Sample& sample : samples) {
    if (take(sample)) gathering.Add(sample);
  }
  auto finished = std::move(gathering).Finish();
  if (!finished) return std::move(finished).error();
  return std::move(finished->own);
}

// The name of the family with the most samples; samples of one descriptor come in runs.
std::string_view LargestFamily(std::span<const Sample> samples) {
  std::unordered_map<std::string_view, size_t> counts;
  for (auto run = samples.begin(); run != samples.end();) {
    const Desc* desc = &run->desc();
    const auto end = std::find_if(run, samples.end(),
                                  [desc](const Sample& sample) { return &sample.desc() != desc; });
    counts[desc->FqName()] += static_cast<size_t>(end - run);
    run = end;
  }
  return std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })
      ->first;
}

// A large cluster's scrape waits for its samples to be filed and sorted, while the other core
// idles: the largest family (a series per resource and flag) is gathered on a second thread
// beside the rest. Families never share a name across the two parts, so each part checks all
// it must; should either refuse, the samples are gathered again as one, so that the refusal
// names the sample that a single gathering would.
Families GatherSideBySide(std::span<const Sample> samples) {
  const auto all = [](const Sample&) { return true; };
  if (samples.size() < kSplitFrom) return GatherWhere(samples, all);
  const std::string_view largest = LargestFamily(samples);
  const auto inLargest = [largest](const Sample& sample) {
    return sample.desc().FqName() == largest;
  };
  std::optional<Families> apart;
  std::optional<Families> rest;
  threads::RunSideBySide([&] { apart = GatherWhere(samples, inLargest); },
                         [&] { rest = GatherWhere(samples, std::not_fn(inLargest)); });
  if (!*rest || !*apart) return GatherWhere(samples, all);
  std::vector<MetricFamily> families = std::move(**rest);
  for (MetricFamily& family : **apart) {
    const auto at = std::ranges::upper_bound(families, family.name, {}, &MetricFamily::name);
    families.insert(at, std::move(family));
  }
  return families;
}

}  // namespace

const errors::Result<std::vector<MetricFamily>>& SharedSamples::Families() const {
  std::call_once(gathered_, [this] { families_.emplace(GatherSideBySide(samples_)); });
  return *families_;
}

}  // namespace prom
