/*
 * Drives a FileRotator against real files in a temporary directory and compares the base file and
 * its numbered copies with the expected contents after a series of writes. The rotator gets a
 * clock that returns the fixture's `now_`, so age limits are tested by moving that variable, not
 * by waiting. Tests that start from an existing file, or depend on its age on disk, set its
 * modification time relative to the same `now_`. Rotation is decided inside Write, before the new
 * bytes go out, so a limit that has been crossed shows up at the following write.
 */
#include "pkg/logger/filerotator.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pkg/logger/support.h"

namespace morvane::logger {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;
using Files = std::vector<std::string>;

// The mask drops the file type bits of st_mode, so the result compares directly with values such
// as 0755.
mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// utimensat wants the access time first and the modification time second; both get the same value.
// The split into seconds and nanoseconds needs a time after 1970, since a negative remainder is
// not a valid tv_nsec.
void SetModificationTime(const std::string& path, system_clock::time_point t) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  const timespec times[2] = {{nanos.count() / 1'000'000'000, nanos.count() % 1'000'000'000},
                             {nanos.count() / 1'000'000'000, nanos.count() % 1'000'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FileRotatorTest : public ::testing::Test {
 protected:
  // A rotator of `base_` that reads the test's clock.
  std::unique_ptr<FileRotator> Make(int64_t maxSize, std::chrono::nanoseconds maxAge = 24h) {
    // The lambda reads `now_` at the moment the rotator asks, so a later change of `now_` takes
    // effect at once, and the rotator must not be used after the fixture is gone. A test that
    // wants another path assigns `base_` before calling this.
    return NewFileRotator(base_, maxSize, maxAge, [this] { return now_; });
  }

  static void Write(FileRotator& rotator, std::string_view bytes) {
    const auto written = rotator.Write(bytes);
    // ASSERT_TRUE leaves just this helper when a write fails, and the test body carries on with
    // its next statement.
    ASSERT_TRUE(written) << written.error().Text();
    EXPECT_EQ(*written, bytes.size());
  }

  // The base file and its copies, in order, with their contents ("-" for a missing one).
  [[nodiscard]] std::vector<std::string> Contents() const {
    std::vector<std::string> contents;
    // The list goes one past the last copy that is kept, so a rotator that kept a sixth file would
    // show contents instead of "-" at the end.
    for (const std::string suffix : {"", ".1", ".2", ".3", ".4", ".5"}) {
      const std::string path = base_ + suffix;
      contents.push_back(std::filesystem::exists(path) ? testing::ReadFile(path) : "-");
    }
    return contents;
  }

  testing::TempDir dir_;
  // The initializer calls `dir_`, so `dir_` has to stay declared before this member.
  std::string base_ = dir_.Path("exporter.log");
  system_clock::time_point now_ = system_clock::now();
};

TEST_F(FileRotatorTest, CreatesTheMissingDirectoryAndTheFileWithTheirModes) {
  // With the umask cleared, the modes on disk are the ones the rotator asks for; under a umask of
  // 022 the file would come out as 0644. The old mask is put back after the first write, because
  // the file does not exist before it.
  const mode_t saved = umask(0);
  base_ = dir_.Path("a/b/c/exporter.log");
  const auto rotator = Make(100);
  EXPECT_EQ(Mode(dir_.Path("a")), 0755u);
  EXPECT_EQ(Mode(dir_.Path("a/b/c")), 0755u);
  EXPECT_FALSE(std::filesystem::exists(base_)) << "opened before the first write";

  Write(*rotator, "first\n");
  umask(saved);
  EXPECT_EQ(Mode(base_), 0666u);
  EXPECT_EQ(testing::ReadFile(base_), "first\n");
}

TEST_F(FileRotatorTest, RotatesAtTheFirstWriteAfterTheSizeWentOverTheLimit) {
  const auto rotator = Make(10);
  // The size so far is compared, not the size the write would lead to. After this write 10 > 10 is
  // false, so "a" is still appended and makes 11 bytes; then 11 > 10 holds and "b" starts a new
  // file.
  Write(*rotator, "0123456789");
  Write(*rotator, "a");  // 10 bytes are not over a limit of 10
  EXPECT_EQ(Contents(), (Files{"0123456789a", "-", "-", "-", "-", "-"}));
  Write(*rotator, "b");
  EXPECT_EQ(Contents(), (Files{"b", "0123456789a", "-", "-", "-", "-"}));
}

TEST_F(FileRotatorTest, AnExistingFileCountsItsSizeAndAgeFromModification) {
  struct Case {
    std::string name;
    std::string content;
    system_clock::duration age;
    bool rotates;
  };
  const Case cases[] = {
      {"over the size limit", std::string(11, 'x'), 0s, true},
      {"at the size limit", std::string(10, 'x'), 0s, false},
      {"older than the age limit", "old\n", 1h + 1s, true},
      {"within the age limit", "old\n", 1h - 1s, false},
  };
  // Each case has its own directory, so copies made by one case cannot appear in the contents of
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    base_ = dir.Path("exporter.log");
    testing::WriteFile(base_, c.content);
    // The time is set before the rotator exists, because this test is about the age taken from a
    // file that was there first. With a limit of 1h, an age of 1h + 1s rotates and 1h - 1s does
    // not.
    SetModificationTime(base_, now_ - c.age);

    const auto rotator = Make(10, 1h);
    Write(*rotator, "new\n");
    if (c.rotates) {
      EXPECT_EQ(Contents(), (Files{"new\n", c.content, "-", "-", "-", "-"}));
    } else {
      EXPECT_EQ(Contents(), (Files{c.content + "new\n", "-", "-", "-", "-", "-"}));
    }
  }
}

TEST_F(FileRotatorTest, RotatesWhenTheFileIsStrictlyOlderThanTheAgeLimit) {
  const auto rotator = Make(1000, 1h);
  Write(*rotator, "a");
  // Exactly one hour is not over the limit, so "b" joins "a". One nanosecond more is, so "c"
  // rotates, and "d" at the same instant finds a file of age zero.
  now_ += 1h;
  Write(*rotator, "b");
  now_ += 1ns;
  Write(*rotator, "c");
  Write(*rotator, "d");  // the new file's age starts at the rotation
  EXPECT_EQ(Contents(), (Files{"cd", "ab", "-", "-", "-", "-"}));
}

TEST_F(FileRotatorTest, KeepsFiveFilesAndDropsTheOldest) {
  // With a limit of 0 a file holding a single byte is already over it, so the second and later
  // writes rotate. Seven writes make six rotations, which push "1" and "2" out.
  const auto rotator = Make(0);
  for (const std::string entry : {"1", "2", "3", "4", "5", "6", "7"}) Write(*rotator, entry);
  EXPECT_EQ(Contents(), (Files{"7", "6", "5", "4", "3", "-"}));
  // Counting the directory entries also catches leftovers under names that Contents() does not
  // look at.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path("")), {}), 5);
}

TEST_F(FileRotatorTest, MissingCopiesLeaveGapsThatShiftAlong) {
  testing::WriteFile(base_, "base");
  testing::WriteFile(base_ + ".2", "two");
  // The four bytes already in the base file exceed the limit of 0, so the first write rotates:
  // "base" moves to .1 and "two" from .2 to .3. Nothing was at .1, so .2 ends up missing.
  const auto rotator = Make(0);
  Write(*rotator, "new1");
  EXPECT_EQ(Contents(), (Files{"new1", "base", "-", "two", "-", "-"}));
  Write(*rotator, "new2");
  EXPECT_EQ(Contents(), (Files{"new2", "new1", "base", "-", "two", "-"}));
}

// A copy that cannot be removed fails the rotation: that write is lost, the files stay as they
// were, and once the obstacle is gone the next write rotates and succeeds. The retry must not
// take the file's age afresh from its modification time, which writing keeps recent.
TEST_F(FileRotatorTest, AFailedRotationLosesOnlyThatWriteAndIsRetried) {
  for (const bool byAge : {false, true}) {
    SCOPED_TRACE(byAge ? "over the age limit" : "over the size limit");
    testing::TempDir dir;
    base_ = dir.Path("exporter.log");
    testing::WriteFile(base_ + ".2", "two");
    std::unique_ptr<FileRotator> rotator;
    if (byAge) {
      rotator = Make(1000, 1h);
      Write(*rotator, "old");
      now_ += 1h + 1ns;
    } else {
      testing::WriteFile(base_, "old");
      rotator = Make(2);
    }
    // A directory with something in it cannot be removed like a plain file, so it blocks the slot
    // that the rotation has to clear.
    std::filesystem::create_directories(base_ + ".4/inside");

    const auto failed = rotator->Write("lost");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Text(), "remove " + base_ + ".4: directory not empty");
    EXPECT_EQ(testing::ReadFile(base_), "old");

    // On disk the file now looks brand new. In the age case, a retry that took the age from there
    // would get zero and append "kept" to "old" without rotating.
    SetModificationTime(base_, now_);
    std::filesystem::remove_all(base_ + ".4");
    Write(*rotator, "kept");
    // "two" has moved one place, from .2 to .3, although two rotations were attempted: the failed
    // one shifted nothing.
    EXPECT_EQ(Contents(), (Files{"kept", "old", "-", "two", "-", "-"}));
  }
}

TEST_F(FileRotatorTest, CloseEndsTheCurrentFileAndAWriteReopensItForAppending) {
  const auto rotator = Make(100);
  EXPECT_TRUE(rotator->Close()) << "nothing open yet";
  Write(*rotator, "one ");
  EXPECT_TRUE(rotator->Close());
  Write(*rotator, "two");
  EXPECT_EQ(Contents(), (Files{"one two", "-", "-", "-", "-", "-"}));
}

TEST_F(FileRotatorTest, AFileRemovedWhileOpenIsStartedAfresh) {
  const auto rotator = Make(100);
  Write(*rotator, "gone ");
  // On POSIX an open descriptor still reaches a removed file, and bytes written to it would vanish
  // with it. Finding "new" under the path shows that the rotator notices the removal and opens the
  // path again.
  ASSERT_TRUE(std::filesystem::remove(base_));
  Write(*rotator, "new");
  EXPECT_EQ(Contents(), (Files{"new", "-", "-", "-", "-", "-"}));
}

}  // namespace
}  // namespace morvane::logger
