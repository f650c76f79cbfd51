#include "platform/memory/reuse.h"

#include <malloc.h>

namespace memory {
namespace {

// Blocks up to this size come from the heap rather than from a mapping of their own; it is
// the largest value glibc accepts on 64-bit systems.
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
// Free memory at the top of the heap beyond this is returned to the system: enough for the
// peak of a scrape of a cluster of thousands of resources, and a bound for larger ones.
constexpr int kKeptFreeMemory = 16 * 1024 * 1024;

}  // namespace

bool KeepFreedMemoryForReuse() {
  const bool shared = mallopt(M_ARENA_MAX, 1) == 1;
  const bool mapped = mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory) == 1;
  return shared && mapped && trimmed;
}

}  // namespace memory
