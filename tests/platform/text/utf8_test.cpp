#include "platform/text/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace text {
namespace {

// The check reads ASCII eight bytes at a time, so each fault is also placed after a run of
// ASCII long enough for that, at and beside the eight-byte boundaries.
TEST(IsValidUTF8Test, FindsAFaultWhereverItStands) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"resource-group-0001", true},
      {"caf\xc3\xa9", true},        // two-byte character
      {"\xe2\x82\xac", true},       // three-byte character
      {"\xf0\x9f\x98\x80", true},   // four-byte character
      {"\xff", false},              // never a UTF-8 byte
      {"\x80", false},              // continuation without a lead
      {"\xc3", false},              // truncated
      {"\xc0\xaf", false},          // overlong '/'
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xc3\xa9"
       "abcdefgh\xff",
       false},  // fault after valid non-ASCII and ASCII
  };
  for (const Case& c : cases) {
    for (const size_t ascii : {0, 1, 7, 8, 9, 15, 16, 17}) {
      const std::string before(ascii, 'a');
      EXPECT_EQ(IsValidUTF8(before + c.text), c.valid) << ascii << " bytes then " << c.text;
      EXPECT_EQ(IsValidUTF8(before + c.text + "tail-of-ascii"), c.valid)
          << ascii << " bytes then " << c.text << " then ASCII";
    }
  }
}

}  // namespace
}  // namespace text
