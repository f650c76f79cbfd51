/*
 * Checks the texts and chains of wrapped and joined errors, how a Result carries a value or an
 * error, and the wording of errno texts. Two small helpers supply a success and a failure for the
 * Result tests.
 */
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors/errno_text.h"
#include "platform/errors/error.h"
#include "platform/errors/result.h"

namespace {

using errors::Error;
using errors::Result;

constexpr errors::Kind kTimeout{"timeout"};

TEST(Error, WrapPutsContextBeforeCauseAndKeepsTheChain) {
  const Error inner(kTimeout, "deadline exceeded");
  // The inner Wrap runs first, so the text grows leftwards: "parse" goes before "deadline
  // exceeded", then the outer context before both. Cause() therefore takes off only the outermost
  // context.
  const Error outer = errors::Wrap("corosync collector error", errors::Wrap("parse", inner));

  EXPECT_EQ(outer.Text(), "corosync collector error: parse: deadline exceeded");
  ASSERT_NE(outer.Cause(), nullptr);
  EXPECT_EQ(outer.Cause()->Text(), "parse: deadline exceeded");
  EXPECT_TRUE(outer.Is(kTimeout));
  EXPECT_FALSE(Error("plain").Is(kTimeout));
}

TEST(Error, JoinTextsBracketsAndSeparatesWithOneBlank) {
  EXPECT_EQ(errors::JoinTexts({}), "[]");
  const std::vector<Error> two{Error("sbd collector error: a"), Error("drbd collector error: b")};
  EXPECT_EQ(errors::JoinTexts(two), "[sbd collector error: a drbd collector error: b]");
}

Result<int> Half(int n) {
  // Comparing with 0 rather than 1 also catches negative odd numbers, whose remainder is -1.
  if (n % 2 != 0) return Error("odd");
  return n / 2;
}

Result<void> Check(bool ok) {
  if (!ok) return Error("not ok");
  return {};
}

TEST(Result, HoldsValueOrError) {
  const auto good = Half(8);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 4);
  const auto bad = Half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "odd");

  EXPECT_TRUE(Check(true));
  const auto failed = Check(false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Text(), "not ok");
}

TEST(Result, ConvertsFromConstructibleValuesAndMovesOut) {
  Result<std::string> text = "abc";
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 3u);
  // value() on an rvalue lets the string be moved out, so text is not read again afterwards.
  const std::string moved = std::move(text).value();
  EXPECT_EQ(moved, "abc");
}

TEST(ErrnoText, IsTheSystemTextInLowerCase) {
  EXPECT_EQ(errors::ErrnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(errors::ErrnoText(EACCES), "permission denied");
}

}  // namespace
