#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Hands memory that the allocator keeps for reuse back to the system.
namespace memory {

// Returns the free memory of every malloc arena to the system (malloc_trim).
void ReleaseFreeMemory();

// Returns freed memory once tasks are over. The allocator keeps freed memory for reuse
// (KeepFreedMemoryForReuse): after a burst of concurrent requests, each served on its own
// thread, it would hold the burst's combined peak for as long as the process runs, so the last
// of overlapping tasks trims at once. What a task that ran alone freed is what the next one
// needs, but only while tasks follow each other closely: once no task has run for the quiet
// period, that memory goes back too (from a thread of the trimmer's, started when first needed;
// without one it stays kept), so that a node scraped every few seconds holds its idle memory
// between scrapes and not the last scrape's peak.
class IdleTrimmer {
 public:
  static constexpr std::chrono::milliseconds kQuietPeriod{2000};

  explicit IdleTrimmer(std::function<void()> trim = ReleaseFreeMemory,
                       std::chrono::milliseconds quiet = kQuietPeriod);
  ~IdleTrimmer();
  IdleTrimmer(const IdleTrimmer&) = delete;
  IdleTrimmer& operator=(const IdleTrimmer&) = delete;

  // One task in flight for as long as it lives.
  class Task {
   public:
    explicit Task(IdleTrimmer& owner) : owner_(owner) { owner_.Started(); }
    ~Task() { owner_.Ended(); }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

   private:
    IdleTrimmer& owner_;
  };

  [[nodiscard]] Task Begin() { return Task(*this); }

 private:
  using Clock = std::chrono::steady_clock;

  void Started();
  void Ended();
  void TrimWhenQuiet();

  const std::function<void()> trim_;
  const std::chrono::milliseconds quiet_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int inFlight_ = 0;
  bool overlapped_ = false;                  // tasks ran side by side since the last trim
  std::optional<Clock::time_point> trimAt_;  // when the quiet period after the last task ends
  bool stopping_ = false;
  bool noThread_ = false;  // the quiet trims' thread could not be started
  std::thread quietTrims_;
};

}  // namespace memory
