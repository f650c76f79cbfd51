/*
 * Feeds XML documents to Decode and DecodeApart and compares what a handler was told, or the exact
 * error text, with what is expected. A recording handler turns element starts into strings, so a
 * whole decoding becomes a list that can be compared in one step. Decoding in two parts is
 * measured against decoding the same document whole, which supplies both the expected events and
 * the expected error. The boolean and integer readers are tested directly from tables, and then
 * through a handler that binds attributes to the fields of a record.
 */
#include "internal/metrics/collectors/pacemaker/xml/decoder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/metrics/collectors/pacemaker/xml/fields.h"

namespace morvane::pacemaker::xml {
namespace {

// Records every element start as "parent>name a=v ...", giving each element its depth as its
// state; elements named "skip" are ignored with their contents, an element named "bad" fails.
class Recorder : public Handler {
 public:
  // The first element arrives with parent 0 and its children with 1, so "<r><a/></r>" records
  // "0>r" and then "1>a". The number in an event therefore shows whether the decoder handed back
  // the state that the enclosing element's own Start returned.
  errors::Result<State> Start(State parent, std::string_view name,
                              const Attributes& attributes) override {
    // Returns before recording, so a failing element leaves no event.
    if (name == "bad") return errors::Error("bad element");
    std::string event = std::to_string(parent) + ">" + std::string(name);
    for (size_t i = 0; i < attributes.size(); ++i) {
      event += " " + std::string(attributes.Name(i)) + "=" + std::string(attributes.Value(i));
    }
    events.push_back(event);
    // The ignored element itself is already recorded here; just its contents go unseen. That is
    // why expected lists hold "1>skip" but nothing below it.
    if (name == "skip") return kIgnore;
    return parent + 1;
  }
  std::vector<std::string> events;
};

// One row of a test table. An empty error marks a document that must decode; otherwise the message
// must match in full, including its line number.
struct Case {
  std::string name;
  std::string document;
  std::vector<std::string> events;  // when it decodes
  std::string error;                // else
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  Recorder recorder;
  auto result = Decode(c.document, recorder);
  // Events are compared on success alone. A failing row lists none even when elements were started
  // before the error, as with r in "<r>\n</x>".
  if (c.error.empty()) {
    // A failed ASSERT returns from Check, not from the calling test, so the remaining rows of a
    // table still run.
    ASSERT_TRUE(result) << result.error().Text();
    EXPECT_EQ(recorder.events, c.events);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Text(), c.error);
  }
}

TEST(DecodeTest, SkipsWhatPrecedesTheFirstMarkup) {
  // The '<' in "1 < 2" is followed by a blank and must not be taken for the start of markup. XML
  // forbids both "--" inside a comment and anything ahead of the declaration, so the third row
  // passes only if what precedes the declaration is kept from the parser.
  const Case cases[] = {
      {"byte-order mark and a stray line with '<' in it",
       "\xEF\xBB\xBFwarning: 1 < 2\n<?xml version=\"1.0\"?>\n<r a=\"1\"/>",
       {"0>r a=1"},
       ""},
      {"declaration after blank lines",
       "\n\n  <?xml version='1.0' encoding='UTF-8'?><r/>",
       {"0>r"},
       ""},
      {"comments and instructions before and after the declaration",
       "<!-- a -- b --><?pi x?><?xml version='1.0'?><!-- c -->\n<?xml-stylesheet x?><r/>",
       {"0>r"},
       ""},
      {"text between the declaration and the element",
       "<?xml version='1.0'?>\nnotice: something\n<r/>",
       {"0>r"},
       ""},
      {"a DOCTYPE naming the root", "<?xml version='1.0'?><!DOCTYPE r><r/>", {"0>r"}, ""},
      {"invalid UTF-8 in skipped text", "\xff\xfe junk <r/>", {"0>r"}, ""},
      {"lines skipped before the document count in messages",
       "a\nb\n<r>\n</x>",
       {},
       "XML syntax error on line 4: mismatched tag"},
  };
  for (const auto& c : cases) Check(c);
}

// Decoding ends with the first element's end tag, so what follows may be malformed or not even
// UTF-8 without causing an error.
TEST(DecodeTest, ReadsOnlyTheFirstElement) {
  // The bad element inside skip would fail the decoding if it reached the handler, so that row
  // also proves that ignored contents are not passed on. Prefixes stay part of the names, and
  // xmlns:x is reported like an ordinary attribute.
  const Case cases[] = {
      {"garbage after it", "<r><a/></r>< <<garbage & \xff", {"0>r", "1>a"}, ""},
      {"a second element", "<r/><r2/>", {"0>r"}, ""},
      {"any name, namespaces not resolved",
       "<x:top xmlns:x='urn:x'><x:a/></x:top>",
       {"0>x:top xmlns:x=urn:x", "1>x:a"},
       ""},
      {"states follow the nesting; ignored elements hide their contents",
       "<r><a><b/></a><skip><c/><bad/></skip><d/></r>",
       {"0>r", "1>a", "2>b", "1>skip", "1>d"},
       ""},
      {"an ignored first element", "<skip><a/></skip>junk", {"0>skip"}, ""},
  };
  for (const auto& c : cases) Check(c);
}

// Decimal &#65; gives A and hexadecimal &#x42; gives B. The tab is written as &#9; because a
// literal tab in an attribute value is normalized to a space, while a character reference keeps
// it.
TEST(DecodeTest, DecodesEntityAndCharacterReferencesInAttributes) {
  Check({"predefined entities and character references",
         "<r a='&lt;&amp;&gt;&quot;&apos;&#65;&#x42;' b='tab&#9;end'/>",
         {"0>r a=<&>\"'AB b=tab\tend"},
         ""});
}

// Three forms of message are told apart: plain "EOF" when the input ends without an element having
// begun, "XML syntax error on line N" for broken markup, and "line N" before the handler's own
// text. An unterminated comment belongs to the second form, although a complete comment with
// nothing after it gives "EOF".
TEST(DecodeTest, FailsOnMissingCutShortOrMalformedDocuments) {
  const Case cases[] = {
      {"empty", "", {}, "EOF"},
      {"blanks only", " \n\t", {}, "EOF"},
      {"text only", "no markup here", {}, "EOF"},
      {"declaration only", "<?xml version='1.0'?>\n", {}, "EOF"},
      {"comment only", "<!-- nothing -->", {}, "EOF"},
      {"DOCTYPE only", "<!DOCTYPE r>", {}, "EOF"},
      {"unterminated comment", "<!-- nothing", {}, "XML syntax error on line 1: unexpected EOF"},
      {"cut inside a child",
       "<r>\n<a x='1'/>\n<b",
       {},
       "XML syntax error on line 3: unexpected EOF"},
      {"cut inside an attribute", "<r a='1", {}, "XML syntax error on line 1: unexpected EOF"},
      {"unclosed first element", "<r><a/>", {}, "XML syntax error on line 1: unexpected EOF"},
      {"mismatched tag", "<r><a></b></r>", {}, "XML syntax error on line 1: mismatched tag"},
      {"unquoted attribute",
       "<r>\n<a x=1/></r>",
       {},
       "XML syntax error on line 2: not well-formed (invalid token)"},
      {"invalid UTF-8 inside",
       "<r a='\xff'/>",
       {},
       "XML syntax error on line 1: not well-formed (invalid token)"},
      {"undefined entity", "<r a='&foo;'/>", {}, "XML syntax error on line 1: undefined entity"},
      {"handler error", "<r>\n<bad/></r>", {}, "line 2: bad element"},
      {"handler error on an empty first element", "<bad a='1'/>", {}, "line 1: bad element"},
  };
  for (const auto& c : cases) Check(c);
}

TEST(DecodeTest, AcceptsOnlyUTF8) {
  const Case cases[] = {
      {"no encoding", "<?xml version='1.0'?><r/>", {"0>r"}, ""},
      {"UTF-8", "<?xml version='1.0' encoding='UTF-8'?><r/>", {"0>r"}, ""},
      {"utf-8", "<?xml version='1.0' encoding=\"utf-8\"?><r/>", {"0>r"}, ""},
      {"uTf-8", "<?xml version='1.0' encoding='uTf-8' standalone='yes'?><r/>", {"0>r"}, ""},
      {"Latin-1",
       "<?xml version='1.0' encoding='ISO-8859-1'?><r/>",
       {},
       "line 1: declared encoding \"ISO-8859-1\" is not UTF-8"},
      {"UTF-16 after skipped text",
       "x\n<?xml version='1.0' encoding='UTF-16'?><r/>",
       {},
       "line 2: declared encoding \"UTF-16\" is not UTF-8"},
      {"utf8 without the dash",
       "<?xml version='1.0' encoding='utf8'?><r/>",
       {},
       "line 1: declared encoding \"utf8\" is not UTF-8"},
      {"a second declaration",
       "<?xml version='1.0'?><!-- x --><?xml version='1.0'?><r/>",
       {},
       "XML syntax error on line 1: XML or text declaration not at start of entity"},
  };
  for (const auto& c : cases) Check(c);
}

// Refusal comes at the declaration and does not wait for a use: entity p is never referenced, yet
// its document fails. In the last row a default for d is declared, but the event holds just the
// attribute written in the tag.
TEST(DecodeTest, NeverExpandsDeclaredEntities) {
  const Case cases[] = {
      {"internal entity",
       "<!DOCTYPE r [\n<!ENTITY e 'x'>]><r a='&e;'/>",
       {},
       "line 2: entity declaration \"e\" refused"},
      {"parameter entity",
       "<!DOCTYPE r [<!ENTITY % p 'x'>]><r/>",
       {},
       "line 1: entity declaration \"p\" refused"},
      {"external subset",
       "<!DOCTYPE r SYSTEM 'r.dtd'><r a='&e;'/>",
       {},
       "line 1: DOCTYPE with an external subset or parameter entity refused"},
      {"parameter entity reference",
       "<!DOCTYPE r [%p;]><r a='&e;'/>",
       {},
       "line 1: DOCTYPE with an external subset or parameter entity refused"},
      {"attribute defaults of a DTD are not reported",
       "<!DOCTYPE r [<!ATTLIST r d CDATA 'default'>]><r a='1'/>",
       {"0>r a=1"},
       ""},
  };
  for (const auto& c : cases) Check(c);
}

TEST(DecodeTest, ReadsDocumentsLargerThanOnePiece) {
  // Some 330 KB: expat gets the document in pieces, with tokens cut at their borders.
  std::string doc = "<r>\n";
  for (int i = 0; i < 20000; ++i) doc += "<a value='" + std::to_string(i) + "'/>\n";
  Recorder recorder;
  ASSERT_TRUE(Decode(doc + "</r>", recorder));
  // The element r plus its 20000 children.
  ASSERT_EQ(recorder.events.size(), 20001u);
  EXPECT_EQ(recorder.events.back(), "1>a value=19999");

  Recorder broken;
  auto result = Decode(doc + "</x>", broken);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "XML syntax error on line 20002: mismatched tag");
}

// Decodes `document` whole and apart where `marker` first occurs. Where it `splits`, the handlers
// must see what the whole decoding saw (the second one the first element, then the elements from
// the marker on), or the error must be the same; elsewhere the decoding apart must decline.
void CheckApart(std::string_view name, const std::string& document, std::string_view marker,
                bool splits) {
  SCOPED_TRACE(name);
  Recorder whole;
  // The reference for the comparisons below. Its outcome is not looked at when the split must be
  // declined.
  const auto wholly = Decode(document, whole);
  Recorder before;
  Recorder from;
  // When the marker does not occur, find returns npos, and that offset must be declined like an
  // unsuitable one.
  const auto apart = DecodeApart(document, document.find(marker), before, from);
  if (!splits) {
    // Declining is not an error: the call succeeds and its value is false.
    ASSERT_TRUE(apart) << apart.error().Text();
    EXPECT_FALSE(*apart);
    return;
  }
  // Both decodings must fail with the same text, line number included. The events seen up to then
  // are not compared, since the two parts need not stop at the same element.
  if (!wholly) {
    ASSERT_FALSE(apart);
    EXPECT_EQ(apart.error().Text(), wholly.error().Text());
    return;
  }
  ASSERT_TRUE(apart) << apart.error().Text();
  ASSERT_TRUE(*apart);
  // Guards front() and begin() + 1 below, which need at least one event.
  ASSERT_FALSE(from.events.empty());
  EXPECT_EQ(from.events.front(), whole.events.front());
  std::vector<std::string> joined = before.events;
  // Both handlers are given the first element, so its second report is dropped before joining. For
  // "<r><x/><y/></r>" split at y, one part holds "0>r", "1>x" and the other "0>r", "1>y"; joined
  // they give "0>r", "1>x", "1>y".
  joined.insert(joined.end(), from.events.begin() + 1, from.events.end());
  EXPECT_EQ(joined, whole.events);
}

// The offset alone proves nothing: "<y" may stand in a comment, in CDATA, in an attribute value or
// at another depth. A split is right only where the text before it leaves exactly the first
// element open. A DOCTYPE rules it out even at such a place.
TEST(DecodeApartTest, SplitsOnlyBetweenChildrenOfTheFirstElement) {
  struct ApartCase {
    std::string name;
    std::string document;
    bool splits;
  };
  const ApartCase cases[] = {
      {"between two children", "<r a='1'>\n<x/>\n<y b='2'><z/><skip><bad/></skip></y>\n</r>", true},
      {"prolog, and a '>' and lines inside the start tag",
       "junk\n<?xml version='1.0'?>\n<!-- c -->\n<r\n a='>'>\n<x/>\n<y/></r>", true},
      {"an ignored first element", "<skip><x/><y/></skip>", true},
      {"inside a comment", "<r><x/><!-- <y/> --><w/></r>", false},
      {"inside CDATA", "<r><x/><![CDATA[ <y/> ]]></r>", false},
      {"inside a processing instruction", "<r><x/><?pi <y/> ?></r>", false},
      {"deeper than a child", "<r><x><y/></x></r>", false},
      {"after the first element", "<r><x/></r>\n<y/>", false},
      {"in the first element's start tag", "<r a='<y'><x/></r>", false},
      {"a self-closing first element", "<r/><y/>", false},
      {"after a DOCTYPE", "<!DOCTYPE r><r><x/><y/></r>", false},
      {"nowhere", "<r><x/></r>", false},
  };
  for (const auto& c : cases) CheckApart(c.name, c.document, "<y", c.splits);
}

TEST(DecodeApartTest, ReportsTheErrorsOfTheWholeDecoding) {
  // No messages are listed, because CheckApart takes the expected one from the whole decoding.
  const std::pair<std::string, std::string> cases[] = {
      {"syntax error before the split", "<r>\n<x a=1/>\n<y/></r>"},
      {"handler error before the split", "<r>\n<bad/>\n<y/></r>"},
      {"refused encoding", "<?xml version='1.0' encoding='latin1'?><r><x/><y/></r>"},
      {"syntax error after it", "junk\n\n<r\n a='1'>\n<x/>\n<y/>\n<x>\n</q></r>"},
      {"handler error after it", "<r>\n<x/>\n<y/>\n\n<bad/></r>"},
      {"cut short after it", "<r>\n<x/>\n<y/>\n<x"},
      {"unclosed after it", "<r>\n<x/>\n<y/>\n"},
      {"undefined entity after it", "<r><x/><y a='&e;'/></r>"},
      {"lines ended by CR, CR LF and LF on both sides",
       "\r\n<?xml version='1.0'\r?>\r<r\r\n>\r<x/>\r\n\n<y/>\r<x>\r\n</q></r>"},
  };
  for (const auto& [name, document] : cases) CheckApart(name, document, "<y", true);
}

TEST(DecodeApartTest, SplitsDocumentsLargerThanOnePiece) {
  // Both parts span several of the pieces expat is given.
  std::string doc = "<r>\n";
  for (int i = 0; i < 20000; ++i) {
    if (i == 9000) doc += "<y/>\n";
    doc += "<a value='" + std::to_string(i) + "'/>\n";
  }
  CheckApart("whole", doc + "</r>", "<y", true);
  CheckApart("broken at the end", doc + "</x>", "<y", true);
}

TEST(DecodeTest, RefusesBillionLaughs) {
  std::string doc = "<?xml version='1.0'?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 'lol'>\n";
  for (int i = 1; i < 10; ++i) {
    doc += "<!ENTITY lol" + std::to_string(i) + " '";
    // Ten references to the previous entity, so each level multiplies the text by ten.
    for (int j = 0; j < 10; ++j) doc += "&lol" + std::to_string(i - 1) + ";";
    doc += "'>\n";
  }
  doc += "]>\n<lolz a='&lol9;'>&lol9;</lolz>";
  Check({"billion laughs", doc, {}, "line 3: entity declaration \"lol0\" refused"});
}

// An empty value reads as false, but a lone blank is an error, even though blanks around a valid
// word are dropped. Case is not ignored in general: "TRUE" and "true" read, "tRUE" does not.
TEST(ParseBoolTest, ReadsTheBooleanSyntaxes) {
  struct BoolCase {
    std::string_view value;
    bool want;
  };
  const BoolCase good[] = {{"", false},      {"1", true},    {"t", true},       {"T", true},
                           {"TRUE", true},   {"true", true}, {" True\t", true}, {"0", false},
                           {"f", false},     {"F", false},   {"FALSE", false},  {"false", false},
                           {"False", false}, {" 0 ", false}};
  for (const auto& c : good) {
    auto got = ParseBool(c.value);
    ASSERT_TRUE(got) << c.value;
    EXPECT_EQ(*got, c.want) << c.value;
  }
  for (std::string_view bad : {"yes", "no", "tRUE", "2", " ", "true false", "on"}) {
    auto got = ParseBool(bad);
    ASSERT_FALSE(got) << bad;
    // The message quotes the value as it was given, blanks included.
    EXPECT_EQ(got.error().Text(), "invalid boolean \"" + std::string(bad) + "\"");
  }
}

// An empty value reads as 0, blanks around the number are dropped, and leading zeros do not mean
// octal: "007" is 7. The least value has a magnitude one above INT64_MAX, so it cannot be read as
// a positive int64_t and then negated.
TEST(ParseIntTest, ReadsSigned64BitDecimals) {
  struct IntCase {
    std::string_view value;
    int64_t want;
  };
  const IntCase good[] = {{"", 0},
                          {"0", 0},
                          {"1000000", 1000000},
                          {" +42 ", 42},
                          {"-7", -7},
                          {"007", 7},
                          {"9223372036854775807", INT64_MAX},
                          {"-9223372036854775808", INT64_MIN}};
  for (const auto& c : good) {
    auto got = ParseInt(c.value);
    ASSERT_TRUE(got) << c.value;
    EXPECT_EQ(*got, c.want) << c.value;
  }
  struct BadCase {
    std::string_view value;
    std::string error;
  };
  // Text that is not a decimal integer and a well-formed number that does not fit in 64 bits give
  // different messages. The first two out-of-range rows are one step beyond each limit.
  const BadCase bad[] = {
      {"INFINITY", "invalid integer \"INFINITY\""},
      {"-", "invalid integer \"-\""},
      {" ", "invalid integer \" \""},
      {"1.5", "invalid integer \"1.5\""},
      {"1e3", "invalid integer \"1e3\""},
      {"0x10", "invalid integer \"0x10\""},
      {"1_000", "invalid integer \"1_000\""},
      {"+-1", "invalid integer \"+-1\""},
      {"9223372036854775808", "integer out of range \"9223372036854775808\""},
      {"-9223372036854775809", "integer out of range \"-9223372036854775809\""},
      {"99999999999999999999999", "integer out of range \"99999999999999999999999\""},
  };
  for (const auto& c : bad) {
    auto got = ParseInt(c.value);
    ASSERT_FALSE(got) << c.value;
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

// Bind through a document: later occurrences overwrite only the attributes they carry.
struct Record {
  std::string text;
  // The initial values matter: an attribute that is absent leaves its member untouched, so without
  // them flag and number would be indeterminate.
  bool flag = false;
  int64_t number = 0;
};
// Pairs an attribute name with the member it fills. The attribute "other" in the test below has no
// entry, and its presence must not cause an error.
constexpr Field<Record> kRecordFields[] = {
    {"text", &Record::text}, {"flag", &Record::flag}, {"number", &Record::number}};

// Gives the first element state 1 and binds the attributes of its children, whatever their names,
// to one shared record, so a later child writes over what an earlier one left.
class RecordHandler : public Handler {
 public:
  errors::Result<State> Start(State parent, std::string_view,
                              const Attributes& attributes) override {
    if (parent == kDocument) return 1;
    return Enter(kIgnore, record, kRecordFields, attributes);
  }
  Record record;
};

// The second e of the first document carries just a number, so text and flag keep the values of
// the first e, while " 6" replaces 5.
TEST(BindTest, OverwritesOnlyTheAttributesPresent) {
  RecordHandler handler;
  ASSERT_TRUE(
      Decode("<r><e text='a' flag='true' number='5' other='x'/><e number=' 6'/></r>", handler));
  EXPECT_EQ(handler.record.text, "a");
  EXPECT_TRUE(handler.record.flag);
  EXPECT_EQ(handler.record.number, 6);

  // An attribute that is present but empty does overwrite, unlike an absent one: it resets the
  // members to "", false and 0.
  RecordHandler emptied;
  ASSERT_TRUE(
      Decode("<r><e text='a' flag='1' number='5'/><e text='' flag='' number=''/></r>", emptied));
  EXPECT_EQ(emptied.record.text, "");
  EXPECT_FALSE(emptied.record.flag);
  EXPECT_EQ(emptied.record.number, 0);
}

TEST(BindTest, NamesTheAttributeThatDoesNotRead) {
  RecordHandler handler;
  auto result = Decode("<r>\n\n<entry flag='yes'/></r>", handler);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "line 3: attribute flag of entry: invalid boolean \"yes\"");
}

}  // namespace
}  // namespace morvane::pacemaker::xml
