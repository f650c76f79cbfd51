#include "pkg/logger/background_writer.h"

#include <charconv>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace morvane::logger {
namespace {

// Reads `fd` until `end` has arrived, or until nothing came for 30 s.
std::string ReadUntil(int fd, std::string_view end) {
  std::string got;
  char buffer[4096];
  while (got.find(end) == std::string::npos) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, 30'000) != 1) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(BackgroundWriterTest, NobodyReadingNeverBlocksAndTheLostLinesAreCountedOnceWritingWorks) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  {
    BackgroundWriter writer(fds[1], 1024);
    const std::string line = std::string(99, 'x') + "\n";
    // Nobody reads: the pipe takes 4 KiB, the queue ten lines, the rest is dropped. A writer
    // that waited for the pipe would hang here.
    constexpr int kLines = 200;
    for (int i = 0; i < kLines; ++i) writer.Write(line);

    const std::string_view note = " log lines dropped while standard error was blocked\n";
    const std::string got = ReadUntil(fds[0], note);
    const size_t at = got.find(note);
    ASSERT_NE(at, std::string::npos) << got.size() << " bytes read and no count of lost lines";
    const size_t digits = got.rfind('\n', at) + 1;
    int dropped = 0;
    std::from_chars(got.data() + digits, got.data() + at, dropped);
    EXPECT_EQ(got.find_first_not_of("x\n"), digits);
    EXPECT_EQ(digits % line.size(), 0U) << "a line was cut";
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(static_cast<int>(digits / line.size()) + dropped, kLines);

    // Writing works again: the next line follows with no further count.
    writer.Write(line);
    EXPECT_EQ(ReadUntil(fds[0], "\n"), line);
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace morvane::logger
