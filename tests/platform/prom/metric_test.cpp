/*
 * Checks how NewConstSample treats label values that are not valid UTF-8: refused by default, or
 * kept with each invalid byte written out as a backslash, an x and two hex digits when
 * InvalidUTF8::kEscape is passed.
 */
#include "platform/prom/metric.h"

#include <string>

#include <gtest/gtest.h>

namespace prom {
namespace {

TEST(NewConstSampleTest, LabelValuesThatAreNotUTF8AreRefusedOrEscaped) {
  const Desc desc("morvane_x", "X.", {"node", "id"});
  struct Case {
    std::string value;
    std::string escaped;  // equal to value when it is valid UTF-8
  };
  const Case cases[] = {
      {"node1", "node1"},
      {"\xc2\xb5s \xe2\x9c\x93 \xf0\x9f\x90\xa7", "\xc2\xb5s \xe2\x9c\x93 \xf0\x9f\x90\xa7"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"a\xc3", "a\\xc3"},                                                // cut short
      {"\xc0\xaf/x", "\\xc0\\xaf/x"},                                     // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                                // a surrogate
      {"\xe2\x9c\x93\x80\xe2\x9c\x93", "\xe2\x9c\x93\\x80\xe2\x9c\x93"},  // a stray byte between
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    // The second value is invalid in each case, so even a valid first value goes through a call
    // that has to escape, and must come out unchanged beside it.
    const auto escaped =
        NewConstSample(desc, ValueType::kGauge, 1, {c.value, "\xff"}, InvalidUTF8::kEscape);
    ASSERT_TRUE(escaped.has_value()) << escaped.error().Text();
    EXPECT_EQ(escaped->labelValues(), (std::vector<std::string_view>{c.escaped, "\\xff"}));

    // Here the second value is valid, so a refusal can only come from the first, and the error has
    // to name its label, node.
    const auto refused = NewConstSample(desc, ValueType::kGauge, 1, {c.value, "1"});
    if (c.value == c.escaped) {
      ASSERT_TRUE(refused.has_value()) << refused.error().Text();
      EXPECT_EQ(refused->labelValues()[0], c.value);
    } else {
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error().Text(),
                "label value for node of metric morvane_x is not valid UTF-8");
    }
  }
}

}  // namespace
}  // namespace prom
