/*
 * Tests the path from collectors to sorted families. Samples reach a Gathering one by one or as a
 * SharedSamples part, directly or through Registry::Gather, and come back as families ordered by
 * name with their series ordered by label values, or as one error for the whole gathering. Most
 * results are turned into text lines by Lines, so order, labels and values are compared at once.
 * Other tests cover what Register refuses and gatherings that run at the same time.
 */
#include "platform/prom/registry.h"

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/prom/fixtures.h"
#include "platform/prom/gather.h"

namespace prom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::StaticCollector;

// Each series as one line: "name label=value ... = value", labels in the order gathered.
std::vector<std::string> Lines(const std::vector<MetricFamily>& families) {
  std::vector<std::string> lines;
  for (const MetricFamily& family : families) {
    for (const Series& series : family.series) {
      std::string line = family.name;
      // Values come out in the order of labelNames, one Next per name. An empty value leaves
      // nothing after its equals sign, so a series with z empty and value 4 ends in "z= = 4".
      LabelValueReader values(family, series);
      for (const std::string& name : family.labelNames) {
        line += fmt::format(" {}={}", name, values.Next());
      }
      lines.push_back(fmt::format("{} = {}", line, series.value));
    }
  }
  return lines;
}

TEST(RegistryTest, GathersFamiliesInCanonicalOrder) {
  // Constant label "m" sorts between the variable labels "b" and "z".
  const Desc beta("morvane_beta", "Beta.", {"z", "b"}, {{"m", "c"}});
  const Desc alpha("morvane_alpha", "Alpha.", {"v"});
  const Desc plain("morvane_alpha_plain", "No labels.", {});
  // Label values are given in the order the descriptor declares them, here z and then b, so {"x",
  // "ab"} means z=x and b=ab. The constant label m comes from the descriptor. The families are
  // interleaved on purpose, so the gathering has to sort them apart.
  const StaticCollector first({
      {&beta, ValueType::kGauge, 1, {"x", "ab"}},
      {&alpha, ValueType::kCounter, 2, {"b"}},
      {&beta, ValueType::kGauge, 3, {"a", "ab"}},
      {&beta, ValueType::kGauge, 4, {"", "a"}},
  });
  // Series compare value by value, not as one joined text: ("a", "z") before ("ab", "").
  // Bytes compare unsigned: "é" after "z", "Z" before "a".
  const StaticCollector second({
      {&alpha, ValueType::kCounter, 5, {"\xc3\xa9"}},
      {&alpha, ValueType::kCounter, 6, {"Z"}},
      {&plain, ValueType::kGauge, 7, {}},
      {&alpha, ValueType::kCounter, 8, {""}},
  });
  Registry registry;
  ASSERT_TRUE(registry.Register(first));
  ASSERT_TRUE(registry.Register(second));

  const auto families = registry.Gather();
  ASSERT_TRUE(families) << families.error().Text();
  // The labels of beta are ordered b, m, z, and the series follow that order: b=a comes first,
  // then the two with b=ab, which z decides, "a" before "x". The alpha series come from both
  // collectors and are merged into one family.
  EXPECT_THAT(Lines(*families),
              ElementsAre("morvane_alpha v= = 8", "morvane_alpha v=Z = 6", "morvane_alpha v=b = 2",
                          "morvane_alpha v=\xc3\xa9 = 5", "morvane_alpha_plain = 7",
                          "morvane_beta b=a m=c z= = 4", "morvane_beta b=ab m=c z=a = 3",
                          "morvane_beta b=ab m=c z=x = 1"));
  ASSERT_EQ(families->size(), 3u);
  EXPECT_EQ((*families)[0].help, "Alpha.");
  EXPECT_EQ((*families)[0].type, ValueType::kCounter);
  EXPECT_EQ((*families)[2].type, ValueType::kGauge);
}

TEST(RegistryTest, SeriesOrderComparesEachLabelValueSeparately) {
  using namespace std::string_literals;
  // The pairs are chosen to mislead shortcuts. Joined, "ab" with "" would sort before "a" with
  // "z", though "a" is the smaller first value. "resource-9" and "resource-10" agree on their
  // first nine bytes, and the tenth puts "1" before "9".
  const Desc d("morvane_x", "X.", {"a", "b"});
  // Values that agree on their first eight bytes, or differ only by a trailing NUL, still sort
  // by their full bytes.
  const StaticCollector c({
      {&d, ValueType::kGauge, 1, {"ab", ""}},
      {&d, ValueType::kGauge, 2, {"a", "z"}},
      {&d, ValueType::kGauge, 3, {"resource-9", "x"}},
      {&d, ValueType::kGauge, 4, {"resource-10", "x"}},
      {&d, ValueType::kGauge, 5, {"a\0"s, "b"}},
      {&d, ValueType::kGauge, 6, {"a", "y"}},
  });
  Registry registry;
  ASSERT_TRUE(registry.Register(c));
  const auto families = registry.Gather();
  ASSERT_TRUE(families);
  // The s suffix keeps the zero byte inside the literal; without it the text would end at that
  // byte. The value "a" sorts before "a" with a trailing zero byte, and both before "ab".
  EXPECT_THAT(Lines(*families),
              ElementsAre("morvane_x a=a b=y = 6", "morvane_x a=a b=z = 2",
                          "morvane_x a=a\0 b=b = 5"s, "morvane_x a=ab b= = 1",
                          "morvane_x a=resource-10 b=x = 4", "morvane_x a=resource-9 b=x = 3"));
}

TEST(RegistryTest, TwoDescriptorsOfOneNameMakeOneFamily) {
  // Two separate objects with equal contents: samples belong together by what their descriptors
  // say, not by the descriptor's address. The samples alternate between them, so one family must
  // be found again after a change of descriptor.
  const Desc one("morvane_x", "X.", {"node"});
  const Desc two("morvane_x", "X.", {"node"});
  const StaticCollector c({
      {&one, ValueType::kGauge, 1, {"b"}},
      {&two, ValueType::kGauge, 2, {"a"}},
      {&one, ValueType::kGauge, 3, {"c"}},
  });
  Registry registry;
  ASSERT_TRUE(registry.Register(c));
  const auto families = registry.Gather();
  ASSERT_TRUE(families);
  EXPECT_THAT(Lines(*families),
              ElementsAre("morvane_x node=a = 2", "morvane_x node=b = 1", "morvane_x node=c = 3"));
}

// Samples shared by several scrapes are gathered once: every gathering that is sent them refers
// to the same families, beside its own, and serves what a gathering of all the samples one by
// one would. A shared family whose name another part has too, or a refused one, is filed like
// any sample.
TEST(RegistryTest, SharedSamplesAreGatheredOnceForEveryGathering) {
  const Desc big("morvane_big", "Shared.", {"n"});
  const Desc own("morvane_own", "Per scrape.", {});
  const Desc alpha("morvane_alpha", "Shared too.", {});
  // Takes the sample out of the result without a check, so it is only for label values that fit
  // the descriptor and are valid UTF-8.
  const auto sample = [](const Desc& desc, double value, std::vector<std::string> labels) {
    return *NewConstSample(desc, ValueType::kGauge, value, std::move(labels));
  };
  // The shared samples are out of order too: the big family is split around alpha, and b comes
  // before a.
  const auto shared = std::make_shared<const SharedSamples>(
      std::vector<Sample>{sample(big, 2, {"b"}), sample(alpha, 3, {}), sample(big, 1, {"a"})});
  const auto lines = [](const Gathered& gathered) {
    std::vector<MetricFamily> families;
    // A Gathered lists its families as pointers, to its own ones or to those of a shared part, so
    // they are copied here for Lines.
    for (const MetricFamily* family : gathered.families) families.push_back(*family);
    return Lines(families);
  };

  std::vector<Gathered> scrapes;
  for (const double value : {10, 20}) {
    Gathering gathering;
    gathering.Send(sample(own, value, {}));
    gathering.SendShared(shared);
    // Finish is called on an rvalue and uses the gathering up, so each scrape builds its own. The
    // shared part is only handed over by pointer and serves both.
    auto finished = std::move(gathering).Finish();
    ASSERT_TRUE(finished) << finished.error().Text();
    // The families are read through their pointers after this move, so those pointers have to
    // remain valid when a Gathered is moved.
    scrapes.push_back(std::move(*finished));
  }
  EXPECT_THAT(lines(scrapes[0]), ElementsAre("morvane_alpha = 3", "morvane_big n=a = 1",
                                             "morvane_big n=b = 2", "morvane_own = 10"));
  EXPECT_THAT(lines(scrapes[1]), ElementsAre("morvane_alpha = 3", "morvane_big n=a = 1",
                                             "morvane_big n=b = 2", "morvane_own = 20"));
  // The result keeps a pointer to the part itself, which keeps the families it refers to alive for
  // as long as the result is.
  ASSERT_EQ(scrapes[0].shared.size(), 1u);
  EXPECT_EQ(scrapes[0].shared[0], shared);
  // The shared families are the very same objects in both scrapes; their own ones are not.
  EXPECT_EQ(scrapes[0].families[0], scrapes[1].families[0]);
  EXPECT_EQ(scrapes[0].families[1], scrapes[1].families[1]);
  // Index 2 is morvane_own, which holds a different value in each scrape.
  EXPECT_NE(scrapes[0].families[2], scrapes[1].families[2]);

  // A name in two parts: one family of both parts' series, nothing shared.
  Gathering clash;
  clash.Send(sample(big, 0, {"c"}));
  clash.SendShared(shared);
  auto merged = std::move(clash).Finish();
  ASSERT_TRUE(merged) << merged.error().Text();
  // One clashing name is enough: alpha does not clash, but it is no longer served from the shared
  // part either.
  EXPECT_TRUE(merged->shared.empty());
  EXPECT_THAT(lines(*merged), ElementsAre("morvane_alpha = 3", "morvane_big n=a = 1",
                                          "morvane_big n=b = 2", "morvane_big n=c = 0"));

  // A refused part refuses the gathering, as it would sample by sample.
  Gathering refused;
  // The part holds the same series twice, with the values 1 and 2. Building it reports nothing;
  // the error comes out of Finish.
  refused.SendShared(std::make_shared<const SharedSamples>(
      std::vector<Sample>{sample(big, 1, {"a"}), sample(big, 2, {"a"})}));
  const auto error = std::move(refused).Finish();
  ASSERT_FALSE(error);
  EXPECT_THAT(error.error().Text(), HasSubstr("was collected before with the same name"));
}

// A large shared part is gathered on two threads, its largest family beside the others; it
// serves what a gathering of its samples one by one does, refusals included.
TEST(RegistryTest, LargeSharedPartIsGatheredAsOneGatheringWould) {
  // By name the large family sorts between the other two, so it has to be put back in the middle
  // after being gathered apart from them.
  const Desc large("morvane_m", "Many.", {"n", "flag"});
  const Desc before("morvane_a", "Few.", {"n"});
  const Desc after("morvane_z", "Few.", {"n"});
  // Same name, help and label as the gauge above; it is sent as a counter to provoke a type clash.
  const Desc afterAsCounter("morvane_z", "Few.", {"n"});
  const auto sample = [](const Desc& desc, double value, std::vector<std::string> labels,
                         ValueType type = ValueType::kGauge) {
    return *NewConstSample(desc, type, value, std::move(labels));
  };
  // Runs of the large family between the others, in no order of their labels.
  const auto samples = [&](std::vector<Sample> extra) {
    std::vector<Sample> all;
    // The flags f and g followed by i make each series of the large family unique, while the node
    // names repeat every 97 steps: 2 times 6000 gives the 12000 series checked below. The other
    // two families get 6 and 4 series.
    for (int i = 6000; i > 0; --i) {
      all.push_back(sample(large, i, {fmt::format("node{}", i % 97), fmt::format("f{}", i)}));
      all.push_back(sample(large, -i, {fmt::format("node{}", i % 97), fmt::format("g{}", i)}));
      if (i % 1000 == 0) all.push_back(sample(after, i, {fmt::format("{}", i)}));
      if (i % 1500 == 0) all.push_back(sample(before, i, {fmt::format("{}", i)}));
    }
    // The extra samples go last, so it is they that repeat or contradict something already sent.
    for (Sample& s : extra) all.push_back(std::move(s));
    return all;
  };
  // The reference result: the same samples in the same order through a plain gathering. They are
  // copied, as the caller still needs the list.
  const auto oneByOne = [](const std::vector<Sample>& all) -> errors::Result<Gathered> {
    Gathering gathering;
    for (const Sample& s : all) gathering.Send(s);
    return std::move(gathering).Finish();
  };

  const std::vector<Sample> fine = samples({});
  const SharedSamples shared(fine);
  // A reference into the shared part, so shared must outlive its use.
  const auto& families = shared.Families();
  ASSERT_TRUE(families) << families.error().Text();
  const auto expected = oneByOne(fine);
  ASSERT_TRUE(expected);
  EXPECT_EQ(Lines(*families), Lines(expected->own));
  ASSERT_EQ(families->size(), 3u);
  EXPECT_EQ((*families)[1].series.size(), 12000u);

  // Each refusal is built to hit samples made above. At i = 1 the large family gets node1 with f1,
  // and at i = 1500 the family morvane_a gets "1500". The first and the last case hold the same
  // two faults in opposite order, one in the large family and one beside it.
  const struct {
    std::string_view name;
    std::vector<Sample> extra;
  } refusals[] = {
      {"a repeated series of the largest family",
       {sample(large, 0, {"node1", "f1"}), sample(afterAsCounter, 0, {"0"}, ValueType::kCounter)}},
      {"a repeated series of another family", {sample(before, 0, {"1500"})}},
      {"a type clash beside a repeated series of the largest family",
       {sample(afterAsCounter, 0, {"0"}, ValueType::kCounter), sample(large, 0, {"node1", "f1"})}},
  };
  for (const auto& refusal : refusals) {
    std::vector<Sample> extra;
    for (const Sample& s : refusal.extra) extra.push_back(s);
    const std::vector<Sample> refused = samples(std::move(extra));
    const SharedSamples part(refused);
    const auto& error = part.Families();
    const auto expectedError = oneByOne(refused);
    ASSERT_FALSE(error) << refusal.name;
    ASSERT_FALSE(expectedError) << refusal.name;
    // With two faults in one part, gathering it on two threads must still report the same one as
    // the sequential gathering, whichever thread comes upon its fault first.
    EXPECT_EQ(error.error().Text(), expectedError.error().Text()) << refusal.name;
  }
}

TEST(RegistryTest, EmptyRegistryGathersNothing) {
  Registry registry;
  const auto families = registry.Gather();
  // Nothing to gather is a success with an empty list, not an error.
  ASSERT_TRUE(families);
  EXPECT_TRUE(families->empty());
}

TEST(RegistryTest, DuplicateSeriesRefusesTheWholeGathering) {
  // The labels are declared as b and a but shown in the error sorted by name, a first. Its value
  // holds a quote and a line feed, which the error has to escape.
  const Desc d("morvane_x", "X.", {"b", "a"});
  const Desc other("morvane_ok", "Fine.", {});
  const StaticCollector c({
      {&other, ValueType::kGauge, 1, {}},
      {&d, ValueType::kGauge, 1, {"v", "w\"\n"}},
      {&d, ValueType::kGauge, 2, {"x", "y"}},
      {&d, ValueType::kGauge, 1.5, {"v", "w\"\n"}},
  });
  Registry registry;
  ASSERT_TRUE(registry.Register(c));
  const auto families = registry.Gather();
  // The family morvane_ok has no fault of its own, but the caller gets the error alone and no
  // partial result.
  ASSERT_FALSE(families);
  EXPECT_EQ(families.error().Text(),
            "collected metric \"morvane_x\" { label:<name:\"a\" value:\"w\\\"\\n\" > "
            "label:<name:\"b\" value:\"v\" > gauge:<value:1.5 > } was collected before with the "
            "same name and label values");
}

TEST(RegistryTest, DuplicateNamedIsTheFirstRepeatInSeriesOrder) {
  const Desc d("morvane_x", "X.", {"a"});
  const Desc plain("morvane_plain", "No labels.", {});
  struct Case {
    std::string name;
    std::vector<StaticCollector::Item> entries;
    std::string named;  // the series the error shows
  };
  // Equal series keep the order in which they were sent, so of the values 1, 2 and 3 the repeat
  // named is 2. With z, z, a, a, the pair of a sorts first and its second sample, value 4, is
  // named, although z was repeated earlier.
  const Case cases[] = {
      {"the second of three alike",
       {{&d, ValueType::kGauge, 1, {"v"}},
        {&d, ValueType::kGauge, 2, {"v"}},
        {&d, ValueType::kGauge, 3, {"v"}}},
       "\"morvane_x\" { label:<name:\"a\" value:\"v\" > gauge:<value:2 > }"},
      {"of two repeats, the one that sorts first",
       {{&d, ValueType::kGauge, 1, {"z"}},
        {&d, ValueType::kGauge, 2, {"z"}},
        {&d, ValueType::kGauge, 3, {"a"}},
        {&d, ValueType::kGauge, 4, {"a"}}},
       "\"morvane_x\" { label:<name:\"a\" value:\"a\" > gauge:<value:4 > }"},
      {"a family without labels",
       {{&plain, ValueType::kGauge, 1, {}}, {&plain, ValueType::kGauge, 2, {}}},
       "\"morvane_plain\" { gauge:<value:2 > }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StaticCollector collector(c.entries);
    Registry registry;
    ASSERT_TRUE(registry.Register(collector));
    const auto families = registry.Gather();
    ASSERT_FALSE(families);
    EXPECT_EQ(families.error().Text(), "collected metric " + c.named +
                                           " was collected before with the same name and label "
                                           "values");
  }
}

TEST(RegistryTest, RefusesInconsistentOrInvalidSamples) {
  const Desc gauge("morvane_x", "X.", {"a"});
  const Desc otherHelp("morvane_x", "Another help.", {"a"});
  const Desc otherLabels("morvane_x", "X.", {"b"});
  // NewConstSample has to accept the faulty descriptors from here on, since StaticCollector
  // reports a test failure if it cannot build a sample; the faults are to be found by the
  // gathering.
  const Desc badName("morvane-x", "X.", {});
  const Desc badLabel("morvane_y", "Y.", {"0a"});
  const Desc reserved("morvane_y", "Y.", {"__name"});
  // The name a is used by a variable and by a constant label at once.
  const Desc twice("morvane_y", "Y.", {"a"}, {{"a", "c"}});
  const Desc badConst("morvane_y", "Y.", {}, {{"a", "\xff"}});
  struct Case {
    std::string_view name;
    StaticCollector::Item second;
    std::string_view want;
  };
  const Case cases[] = {
      {"help",
       {&otherHelp, ValueType::kGauge, 2, {"w"}},
       R"(collected metric "morvane_x" { label:<name:"a" value:"w" > gauge:<value:2 > } has help "Another help." but should have "X.")"},
      {"type",
       {&gauge, ValueType::kCounter, 2, {"w"}},
       R"(collected metric "morvane_x" { label:<name:"a" value:"w" > counter:<value:2 > } is a counter but should be a gauge)"},
      {"label names",
       {&otherLabels, ValueType::kGauge, 2, {"w"}},
       R"(collected metric "morvane_x" { label:<name:"b" value:"w" > gauge:<value:2 > } has label names [b] but should have [a])"},
      {"metric name",
       {&badName, ValueType::kGauge, 2, {}},
       R"("morvane-x" is not a valid metric name)"},
      {"label name",
       {&badLabel, ValueType::kGauge, 2, {"w"}},
       R"("0a" is not a valid label name for metric "morvane_y")"},
      {"reserved label name",
       {&reserved, ValueType::kGauge, 2, {"w"}},
       R"("__name" is not a valid label name for metric "morvane_y")"},
      {"label twice",
       {&twice, ValueType::kGauge, 2, {"w"}},
       R"(duplicate label name "a" in metric "morvane_y")"},
      {"constant value",
       {&badConst, ValueType::kGauge, 2, {}},
       "label value for a of metric morvane_y is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid gauge comes first and settles what the family morvane_x looks like. The second
    // sample then either contradicts it, in help, type or label names, or is invalid in itself.
    const StaticCollector collector({{&gauge, ValueType::kGauge, 1, {"v"}}, c.second});
    Registry registry;
    // Registering succeeds because this collector declares no descriptors, so nothing can be
    // checked before its samples arrive.
    ASSERT_TRUE(registry.Register(collector));
    const auto families = registry.Gather();
    ASSERT_FALSE(families);
    EXPECT_EQ(families.error().Text(), c.want);
  }
}

TEST(RegistryTest, RegisterChecksDeclaredDescriptors) {
  // These share the name morvane_a. Descriptors of one name may stand side by side if their
  // constant label values differ, as n1 and n2 do, but help and label names must agree.
  const Desc a("morvane_a", "A.", {"x"}, {{"node", "n1"}});
  const Desc aOtherNode("morvane_a", "A.", {"x"}, {{"node", "n2"}});
  const Desc aSameNode("morvane_a", "A.", {"x"}, {{"node", "n1"}});
  const Desc aOtherHelp("morvane_a", "Other.", {"x"}, {{"node", "n3"}});
  const Desc aOtherLabels("morvane_a", "A.", {"y"}, {{"node", "n4"}});
  const Desc invalid("morvane a", "A.", {});
  const Desc b("morvane_b", "B.", {});

  Registry registry;
  // A collector without declarations is accepted, yet the same object a second time is not, so the
  // refusal cannot rest on clashing descriptors.
  const StaticCollector silent({});
  EXPECT_TRUE(registry.Register(silent));
  const auto twice = registry.Register(silent);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Text(), "duplicate metrics collector registration attempted");

  const StaticCollector first({}, {&a, &aOtherNode});
  EXPECT_TRUE(registry.Register(first));

  struct Case {
    const Desc* desc;
    std::string_view want;
  };
  const Case refused[] = {
      {&aSameNode, "with these constant label values is already registered"},
      {&aOtherHelp, "different label names or a different help string"},
      {&aOtherLabels, "different label names or a different help string"},
      {&invalid, "is not a valid metric name"},
  };
  // The third and fourth descriptors have node values of their own, n3 and n4, so it is the other
  // help or the other label name that gets them refused, not a repeated declaration.
  for (const Case& c : refused) {
    // The valid "morvane_b" comes first: a refused collector must leave no declaration behind.
    const StaticCollector collector({}, {&b, c.desc});
    const auto registered = registry.Register(collector);
    ASSERT_FALSE(registered) << c.want;
    EXPECT_THAT(registered.error().Text(), HasSubstr(c.want));
  }
  // If one of the four refused collectors had left its morvane_b behind, this would be refused as
  // already registered.
  const StaticCollector onlyB({}, {&b});
  EXPECT_TRUE(registry.Register(onlyB));
}

TEST(RegistryTest, ConcurrentGatheringsEachSeeTheWholeScrape) {
  const Desc d("morvane_x", "X.", {"i"});
  std::vector<StaticCollector::Item> items;
  for (int i = 0; i < 200; ++i)
    items.push_back({&d, ValueType::kGauge, 1.0 * i, {fmt::format("{:03}", i)}});
  const StaticCollector c(items);
  Registry registry;
  ASSERT_TRUE(registry.Register(c));
  // Gathered before the threads start, as the result that each concurrent gathering must equal.
  const auto want = registry.Gather();
  ASSERT_TRUE(want);
  const std::vector<std::string> wantLines = Lines(*want);

  // One slot per thread, created before the threads start: each writes only its own, and the
  // vector does not grow while they hold references into it, so no lock is needed.
  std::vector<std::vector<std::string>> seen(4);
  std::vector<std::thread> threads;
  for (auto& lines : seen) {
    threads.emplace_back([&] {
      // An empty slot means that no difference has been stored yet. Once one is, the thread stops,
      // so the first mismatch is kept for the check at the end.
      for (int round = 0; round < 10 && lines == std::vector<std::string>{}; ++round) {
        const auto got = registry.Gather();
        // A failed gathering is turned into a single line with its error text, so it shows up as a
        // difference and can be read in the test's output.
        const std::vector<std::string> gotLines =
            got ? Lines(*got) : std::vector<std::string>{got.error().Text()};
        if (gotLines != wantLines) lines = gotLines;
      }
    });
  }
  // The slots are read only after the join, when the threads can no longer write to them.
  for (auto& t : threads) t.join();
  for (const auto& lines : seen) EXPECT_THAT(lines, ::testing::IsEmpty());
}

}  // namespace
}  // namespace prom
