#pragma once

#include <atomic>
#include <functional>

// Hands memory that the allocator keeps for reuse back to the system.
namespace memory {

// Returns the free memory of every malloc arena to the system (malloc_trim).
void ReleaseFreeMemory();

// Returns freed memory once the last of overlapping tasks has ended. The allocator keeps freed
// memory for reuse (KeepFreedMemoryForReuse): after a burst of concurrent requests, each served
// on its own thread, it would hold the burst's combined peak for as long as the process runs.
// What a task that ran alone freed is what the next one needs: trimming after it would only
// make the next task fault its pages in again.
class IdleTrimmer {
 public:
  explicit IdleTrimmer(std::function<void()> trim = ReleaseFreeMemory) : trim_(std::move(trim)) {}

  // One task in flight for as long as it lives.
  class Task {
   public:
    explicit Task(IdleTrimmer& owner) : owner_(owner) {
      if (++owner_.inFlight_ > 1) owner_.overlapped_ = true;
    }
    ~Task() {
      if (--owner_.inFlight_ == 0 && owner_.overlapped_.exchange(false)) owner_.trim_();
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

   private:
    IdleTrimmer& owner_;
  };

  [[nodiscard]] Task Begin() { return Task(*this); }

 private:
  const std::function<void()> trim_;
  std::atomic<int> inFlight_ = 0;
  std::atomic<bool> overlapped_ = false;  // tasks ran side by side since the last trim
};

}  // namespace memory
