#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/errors/result.h"
#include "platform/prom/metric.h"
#include "platform/prom/shared_samples.h"

namespace morvane::metrics {

// What one run of a component produced: its samples, which every scrape that joined the run
// refers to (none when it could not start), and whether it worked.
struct ComponentRun {
  std::shared_ptr<const prom::SharedSamples> samples;
  errors::Result<void> result;
  std::chrono::nanoseconds duration{0};
};

// One run of a component, under way or ended, shared by the scrapes that joined it.
class Flight {
 public:
  // The run's outcome once it has ended, or null when `deadline` comes first (none: waits for
  // the end). The outcome stays valid while the caller holds the flight.
  [[nodiscard]] const ComponentRun* WaitUntil(
      std::optional<std::chrono::steady_clock::time_point> deadline) const;
  void Land(ComponentRun run);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable landed_;
  std::optional<ComponentRun> run_;
};

// Runs a component at most once at a time. A scrape that arrives while a run is under way joins
// it and is served its result, which is as fresh as any could be; so a storm of scrapes costs
// one run, and a hung tool holds one set of processes however many scrapes wait on it. Each run
// has a thread of its own, so a scrape can stop waiting at its deadline while the run goes on.
// Nothing is kept after a run ends: the next scrape starts a new one, and the result goes when
// the last scrape that joined lets go of it. `work` must stay callable for as long as a run may
// be under way (the components live as long as the process).
class SharedRuns {
 public:
  explicit SharedRuns(std::function<ComponentRun()> work);

  // The run under way, or a new one.
  [[nodiscard]] std::shared_ptr<const Flight> Join();

 private:
  struct State {
    std::function<ComponentRun()> work;
    std::mutex mutex;
    std::shared_ptr<Flight> current;  // the run under way, if any
  };
  std::shared_ptr<State> state_;
};

}  // namespace morvane::metrics
