// platform/memory/: how the allocator keeps memory freed by a scrape, and the idle trimmer.
#pragma once

// How the allocator treats memory that a scrape frees.
namespace memory {

// Keeps freed memory in the allocator for the next scrape instead of handing it back to the
// system at once. By default glibc returns a large block (a tool's output, the gathered series
// of a big cluster) as soon as it is freed, so every large scrape faults the same megabytes in
// again, page by page: on a virtual machine that costs more than parsing them. All threads
// share one heap, so what stays is one scrape's peak, at most 16 MiB, and IdleTrimmer, after
// overlapping scrapes, can hand all of it back (glibc trims only the first heap down to its top).
// Call it before a second thread starts. Returns false when the allocator refused a setting.
bool KeepFreedMemoryForReuse();

}  // namespace memory
