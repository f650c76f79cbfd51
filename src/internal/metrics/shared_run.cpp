/*
 * Runs work on detached threads and hands one result to all who wait. Join returns a Flight,
 * WaitUntil blocks on it, and Land wakes the waiters. The thread holds its own references to the
 * state and the flight, so both last until it ends.
 */
#include "internal/metrics/shared_run.h"

#include <system_error>
#include <thread>

namespace morvane::metrics {

const ComponentRun* Flight::WaitUntil(
    std::optional<std::chrono::steady_clock::time_point> deadline) const {
  std::unique_lock lock(mutex_);
  const auto ended = [&] { return run_.has_value(); };
  if (!deadline) {
    landed_.wait(lock, ended);
  } else if (!landed_.wait_until(lock, *deadline, ended)) {
    return nullptr;
  }
  // Read by the caller without the lock, so run_ must not change once it is set.
  return &*run_;
}

void Flight::Land(ComponentRun run) {
  {
    const std::lock_guard lock(mutex_);
    run_ = std::move(run);
  }
  landed_.notify_all();
}

SharedRuns::SharedRuns(std::function<ComponentRun()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
}

std::shared_ptr<const Flight> SharedRuns::Join() {
  // Held until `current` is set: a run that ends at once has to wait for this lock, so its reset
  // cannot come first and leave an ended flight as current.
  const std::lock_guard lock(state_->mutex);
  if (state_->current) return state_->current;
  auto flight = std::make_shared<Flight>();
  try {
    std::thread([state = state_, flight] {
      ComponentRun run = state->work();
      {
        // A scrape arriving from now on starts a new run.
        const std::lock_guard ended(state->mutex);
        state->current.reset();
      }
      flight->Land(std::move(run));
    }).detach();
  } catch (const std::system_error& e) {
    flight->Land({.samples = {},
                  .result = errors::Error(std::string("cannot start: ") + e.what()),
                  .duration = {}});
    // `current` stays empty, so the next Join tries to start a thread again.
    return flight;
  }
  state_->current = flight;
  return flight;
}

}  // namespace morvane::metrics
