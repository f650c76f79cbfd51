// Its own test program: the allocator setting holds for the whole process.
#include "platform/memory/reuse.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/memory/idle_trim.h"

namespace {

constexpr size_t kBlock = 8 * 1024 * 1024;

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Allocates a large block, writes every page of it and frees it, the way a large scrape uses
// the output of a tool. The barrier keeps the compiler from leaving out the block.
void UseLargeBlock() {
  auto* block = static_cast<char*>(std::malloc(kBlock));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kBlock);
  asm volatile("" : : "r"(block) : "memory");
  std::free(block);
}

TEST(KeepFreedMemoryForReuseTest, ALargeBlockIsReusedWithoutFaultingItInAgain) {
  ASSERT_TRUE(memory::KeepFreedMemoryForReuse());
  // Connections are served on threads of their own, each allocating from its own arena.
  std::thread([] {
    UseLargeBlock();
    const long kept = ResidentBytes();
    const long faultsBefore = MinorFaults();
    UseLargeBlock();
    // Given back at once, the second block would fault in all of its 2,048 pages again.
    EXPECT_LT(MinorFaults() - faultsBefore, 64);
    EXPECT_GE(ResidentBytes(), kept - static_cast<long>(kBlock / 8));

    // The idle trimmer still hands it back.
    const long beforeTrim = ResidentBytes();
    memory::ReleaseFreeMemory();
    EXPECT_LT(ResidentBytes(), beforeTrim - static_cast<long>(kBlock / 2));
  }).join();
}

}  // namespace
