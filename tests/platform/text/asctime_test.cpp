/*
 * Pins down ParseAsctime with two tables, one of texts it must turn into Unix seconds and one of
 * texts it must refuse. The result is either a value or an error, so the loops check which one
 * they got before reading it. Between them the tables fix how lenient the parser is about case,
 * blanks and weekday, and how strict about digit counts, ranges and trailing text.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace text {
namespace {

TEST(ParseAsctimeTest, ReadsUnixSecondsInUTC) {
  struct Case {
    const char* text;
    int64_t want;
  };
  // The first value is 19752 days of 86400 seconds, 1706572800, plus 39176 seconds for 10:52:56.
  // Times before 1970 are negative, down to year 0. The 1900 case guards the century rule: 1 March
  // is 59 days after 1 January, as 1900 has no 29 February, whereas 2000 does have one.
  const Case cases[] = {
      {"Tue Jan 30 10:52:56 2024", 1706611976},
      // Names in any case, blanks in any number, day and hour with one digit or two.
      {"Mon Jan  5 09:03:07 2015", 1420448587},
      {"mon jan 5 09:03:07 2015", 1420448587},
      {"MON JAN 05 9:03:07 2015", 1420448587},
      {"Tue   Jan   30   10:52:56   2024", 1706611976},
      // The weekday must be a name but need not match the date.
      {"Sun Jan 30 10:52:56 2024", 1706611976},
      // A fraction of a second is dropped, whatever its length.
      {"Tue Jan 30 10:52:56.999 2024", 1706611976},
      {"Tue Jan 30 10:52:56,5 2024", 1706611976},
      {"Tue Jan 30 10:52:56.12345678901234567890 2024", 1706611976},
      {"Thu Jan  1 00:00:00 1970", 0},
      {"Wed Dec 31 23:59:59 1969", -1},
      {"Thu Feb 29 00:00:00 2024", 1709164800},
      {"Tue Feb 29 12:00:00 2000", 951825600},
      {"Thu Mar  1 00:00:00 1900", -2203891200},
      {"Tue Dec 31 23:59:59 2024", 1735689599},
      {"Fri Dec 31 23:59:59 9999", 253402300799},
      {"Sat Jan  1 00:00:00 0000", -62167219200},
  };
  for (const Case& c : cases) {
    const auto got = ParseAsctime(c.text);
    // ASSERT leaves the test at the first refused text, which keeps the dereference below from
    // running without a value. The streamed part is evaluated only on failure, when there is an
    // error to read.
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// A text that does not fit the layout is reported with the whole input, the layout, the input left
// at the point of failure and the layout piece expected there. Leftover text and fields out of
// range have shorter messages without the layout.
TEST(ParseAsctimeTest, RefusesNamingTheInputAndWhereItFailed) {
  struct Case {
    const char* text;
    const char* want;
  };
  // The wanted texts are raw strings, so \x09 in them is four characters standing for the single
  // tab byte in the input. The remainder shows how much was consumed: "Tuesday" fails at "sday"
  // after three letters, and day "130" fails at "0" after two digits. Minute, second and year need
  // their full number of digits, and a dot with no digit after it is not taken as a fraction.
  const Case cases[] = {
      {"", R"(parsing time "" as "Mon Jan _2 15:04:05 2006": cannot parse "" as "Mon")"},
      {"x", R"(parsing time "x" as "Mon Jan _2 15:04:05 2006": cannot parse "x" as "Mon")"},
      {" Tue Jan 30 10:52:56 2024",
       R"(parsing time " Tue Jan 30 10:52:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse " Tue Jan 30 10:52:56 2024" as "Mon")"},
      {"Tux Jan 30 10:52:56 2024",
       R"(parsing time "Tux Jan 30 10:52:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "Tux Jan 30 10:52:56 2024" as "Mon")"},
      {"Tuesday Jan 30 10:52:56 2024",
       R"(parsing time "Tuesday Jan 30 10:52:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "sday Jan 30 10:52:56 2024" as " ")"},
      {"Tue\tJan 30 10:52:56 2024",
       R"(parsing time "Tue\x09Jan 30 10:52:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "\x09Jan 30 10:52:56 2024" as " ")"},
      {"Tue Jam 30 10:52:56 2024",
       R"(parsing time "Tue Jam 30 10:52:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "Jam 30 10:52:56 2024" as "Jan")"},
      {"Tue Jan x 10:52:56 2024",
       R"(parsing time "Tue Jan x 10:52:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "x 10:52:56 2024" as "_2")"},
      {"Tue Jan 130 10:52:56 2024",
       R"(parsing time "Tue Jan 130 10:52:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "0 10:52:56 2024" as " ")"},
      {"Tue Jan 30",
       R"(parsing time "Tue Jan 30" as "Mon Jan _2 15:04:05 2006": cannot parse "" as "15")"},
      {"Tue Jan 30 10.52.56 2024",
       R"(parsing time "Tue Jan 30 10.52.56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse ".52.56 2024" as ":")"},
      {"Tue Jan 30 10:5:56 2024",
       R"(parsing time "Tue Jan 30 10:5:56 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "5:56 2024" as "04")"},
      {"Tue Jan 30 10:52:5 2024",
       R"(parsing time "Tue Jan 30 10:52:5 2024" as "Mon Jan _2 15:04:05 2006": cannot parse "5 2024" as "05")"},
      {"Tue Jan 30 10:52:56. 2024",
       R"(parsing time "Tue Jan 30 10:52:56. 2024" as "Mon Jan _2 15:04:05 2006": cannot parse ". 2024" as " ")"},
      {"Tue Jan 30 10:52:56 24",
       R"(parsing time "Tue Jan 30 10:52:56 24" as "Mon Jan _2 15:04:05 2006": cannot parse "24" as "2006")"},
      {"Tue Jan 30 10:52:56 2o24",
       R"(parsing time "Tue Jan 30 10:52:56 2o24" as "Mon Jan _2 15:04:05 2006": cannot parse "2o24" as "2006")"},
      {"Tue Jan 30 10:52:56 +024",
       R"(parsing time "Tue Jan 30 10:52:56 +024" as "Mon Jan _2 15:04:05 2006": cannot parse "+024" as "2006")"},
      // Nothing may follow the year.
      {"Tue Jan 30 10:52:56 2024 ", R"(parsing time "Tue Jan 30 10:52:56 2024 ": extra text: " ")"},
      {"Tue Jan 30 10:52:56 2024\n",
       R"(parsing time "Tue Jan 30 10:52:56 2024\x0a": extra text: "\x0a")"},
      {"Tue Jan 30 10:52:56 20245", R"(parsing time "Tue Jan 30 10:52:56 20245": extra text: "5")"},
      {"Tue Jan 30 10:52:56 2024\"",
       R"(parsing time "Tue Jan 30 10:52:56 2024\"": extra text: "\"")"},
      // Ranges of the fields, and days that the month does not have.
      {"Tue Jan 30 24:00:00 2024", R"(parsing time "Tue Jan 30 24:00:00 2024": hour out of range)"},
      {"Tue Jan 30 10:60:00 2024",
       R"(parsing time "Tue Jan 30 10:60:00 2024": minute out of range)"},
      {"Tue Jan 30 10:52:60 2024",
       R"(parsing time "Tue Jan 30 10:52:60 2024": second out of range)"},
      {"Sun Jan 0 10:52:56 2024", R"(parsing time "Sun Jan 0 10:52:56 2024": day out of range)"},
      {"Sun Jan 32 10:52:56 2024", R"(parsing time "Sun Jan 32 10:52:56 2024": day out of range)"},
      {"Wed Apr 31 10:52:56 2024", R"(parsing time "Wed Apr 31 10:52:56 2024": day out of range)"},
      {"Wed Feb 29 10:52:56 2023", R"(parsing time "Wed Feb 29 10:52:56 2023": day out of range)"},
      {"Thu Feb 29 10:52:56 1900", R"(parsing time "Thu Feb 29 10:52:56 1900": day out of range)"},
  };
  for (const Case& c : cases) {
    const auto got = ParseAsctime(c.text);
    // Must stay an ASSERT, since the next line reads the error, which exists only when parsing
    // failed.
    ASSERT_FALSE(got) << c.text;
    // Needs no streamed text to identify the case, because the wanted message already quotes the
    // input.
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace text
