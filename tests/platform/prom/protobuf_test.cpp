/*
 * Holds the hand-written protobuf encoders against the protobuf library. ToProto rebuilds a family
 * as the generated message, and that message supplies both the expected bytes and the expected
 * texts. Each form is checked in two ways: the output equals what the library writes, and the
 * library parses it back to the same message. Messages are compared through their serialized
 * bytes.
 */
#include "platform/prom/protobuf.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/delimited_message_util.h>
#include <gtest/gtest.h>

#include "metrics.pb.h"
#include "platform/prom/fixtures.h"

namespace prom {
namespace {

namespace pb = io::prometheus::client;

// The family as the reference implementation's message.
pb::MetricFamily ToProto(const MetricFamily& family) {
  pb::MetricFamily out;
  out.set_name(family.name);
  out.set_help(family.help);
  const bool counter = family.type == ValueType::kCounter;
  // The encoders' input has two kinds here: what is not a counter becomes a gauge, both in the
  // type and in the value set on each metric below.
  out.set_type(counter ? pb::COUNTER : pb::GAUGE);
  for (const Series& series : family.series) {
    pb::Metric* m = out.add_metric();
    // The reader hands out the values of one series in the order of labelNames, so Next has to be
    // called exactly once per name; skipping one would shift the later values to the wrong labels.
    LabelValueReader values(family, series);
    for (const std::string& name : family.labelNames) {
      pb::LabelPair* label = m->add_label();
      label->set_name(name);
      label->set_value(std::string(values.Next()));
    }
    if (counter) {
      m->mutable_counter()->set_value(series.value);
    } else {
      m->mutable_gauge()->set_value(series.value);
    }
  }
  return out;
}

// Families as the oracle's serialized bytes: equal bytes mean equal fields, and unlike a field
// comparison they tell -0 from 0 and keep NaN equal to itself.
std::vector<std::string> Serialized(const std::vector<MetricFamily>& families) {
  std::vector<std::string> out;
  for (const MetricFamily& family : families) out.push_back(ToProto(family).SerializeAsString());
  return out;
}

std::vector<MetricFamily> Families() {
  auto families = testing::TrickyFamilies();
  // An empty help text is set on the message all the same, so the encoders have to treat it just
  // as the library treats a field set to the empty string.
  families.push_back(
      testing::Family("morvane_empty_help", "", ValueType::kGauge, {"a"}, {{{""}, 1}}));
  return families;
}

TEST(ProtobufTest, DelimitedBodyParsesBackToTheFamilies) {
  const auto families = Families();
  std::string body;
  for (const MetricFamily& family : families) AppendDelimited(family, body);

  // The stream reads the body in place, without a copy, so body must stay unchanged until the loop
  // has ended.
  google::protobuf::io::ArrayInputStream input(body.data(), static_cast<int>(body.size()));
  std::vector<std::string> parsed;
  for (;;) {
    pb::MetricFamily message;
    bool clean_eof = false;
    // The call returns false both at the end of the input and on a parse error. clean_eof tells
    // them apart: it is true only when the input ended exactly between two messages.
    if (!google::protobuf::util::ParseDelimitedFromZeroCopyStream(&message, &input, &clean_eof)) {
      EXPECT_TRUE(clean_eof) << "parse error after " << parsed.size() << " families";
      break;
    }
    parsed.push_back(message.SerializeAsString());
  }
  EXPECT_EQ(parsed, Serialized(families));
  // Byte for byte what the reference writes, length prefixes included.
  std::string reference;
  for (const MetricFamily& family : families) {
    // The stream appends to the string, so one new stream per family builds up the whole body in
    // order.
    google::protobuf::io::StringOutputStream out(&reference);
    ASSERT_TRUE(google::protobuf::util::SerializeDelimitedToZeroCopyStream(ToProto(family), &out));
  }
  EXPECT_EQ(body, reference);
}

TEST(ProtobufTest, TextFormsPrintAsTheReferenceAndParseBack) {
  for (const MetricFamily& family : Families()) {
    SCOPED_TRACE(family.name);
    const pb::MetricFamily want = ToProto(family);

    std::string text;
    AppendProtoText(family, text);
    std::string referenceText;
    ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(want, &referenceText));
    EXPECT_EQ(text, referenceText);

    std::string compact;
    AppendProtoCompactText(family, compact);
    // ShortDebugString prints one line without a line end; the encoder adds the line feed that
    // separates families.
    EXPECT_EQ(compact, want.ShortDebugString() + "\n");

    for (const std::string* form : {&text, &compact}) {
      pb::MetricFamily parsed;
      ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(*form, &parsed));
      // Parsing back shows that the printed numbers and escapes lose nothing, which equal texts
      // alone would not.
      EXPECT_EQ(parsed.SerializeAsString(), want.SerializeAsString());
    }
  }
}

TEST(ProtobufTest, CompactTextIsOneLinePerFamily) {
  // The expected line is written out here, so the form is pinned without relying on the library's
  // printer.
  const MetricFamily family =
      testing::Family("morvane_x", "X.", ValueType::kGauge, {"a"}, {{{"b"}, 1}});
  std::string compact;
  AppendProtoCompactText(family, compact);
  EXPECT_EQ(compact,
            "name: \"morvane_x\" help: \"X.\" type: GAUGE metric { label { name: \"a\" value: "
            "\"b\" } gauge { value: 1 } }\n");
}

}  // namespace
}  // namespace prom
