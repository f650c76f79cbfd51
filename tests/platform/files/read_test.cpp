/*
 * Runs files::ReadFile on real files, a device, a directory and a FIFO, checking exact contents on
 * success and both kind and text on failure. The fixture makes a scratch directory for each test
 * and removes it afterwards.
 */
#include "platform/files/read.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class ReadFileTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's directory.
  ReadFileTest() : dir_(fs::temp_directory_path() / ("files_read_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~ReadFileTest() override { fs::remove_all(dir_); }

  // Reusing a name replaces the old content. The temporary stream closes at the end of its
  // statement, so the file is complete before the path is returned.
  std::string Write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  const fs::path dir_;
};

TEST_F(ReadFileTest, ReadsWholeFilesUpToTheLimit) {
  const std::string atLimit(files::kReadFileLimit, 'x');
  // The explicit length 4 keeps the zero byte; without it the string would end after "a".
  for (const std::string& content : {std::string(), std::string("a\0b\n", 4), atLimit}) {
    const auto read = files::ReadFile(Write("file", content));
    ASSERT_TRUE(read.has_value()) << read.error().Text();
    EXPECT_EQ(*read, content);
  }
}

TEST_F(ReadFileTest, FailuresNameTheStepThePathAndTheReason) {
  const std::string big = Write("big", std::string(files::kReadFileLimit + 1, 'x'));
  const std::string missing = (dir_ / "missing").string();
  struct Case {
    std::string path;
    const errors::Kind* kind;
    std::string text;
  };
  // /dev/zero has no end, so the limit has to stop the reading itself. A directory opens for
  // reading and fails only at the read.
  const Case cases[] = {
      {missing, &files::kOpenFailed, "open " + missing + ": no such file or directory"},
      {big, &files::kReadFailed, "read " + big + ": larger than 1 MiB"},
      {"/dev/zero", &files::kReadFailed, "read /dev/zero: larger than 1 MiB"},
      {dir_.string(), &files::kReadFailed, "read " + dir_.string() + ": is a directory"},
  };
  for (const Case& c : cases) {
    const auto read = files::ReadFile(c.path);
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error().Text(), c.text);
    EXPECT_TRUE(read.error().Is(*c.kind)) << c.text;
  }
}

// Opening a FIFO blocks until a writer comes, unless the open does not wait; this one has none.
TEST_F(ReadFileTest, AFifoWithoutAWriterReadsAsEmptyInsteadOfWaiting) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto read = files::ReadFile(fifo);
  ASSERT_TRUE(read.has_value()) << read.error().Text();
  EXPECT_EQ(*read, "");
}

}  // namespace
