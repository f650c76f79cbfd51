#pragma once

#include <functional>

namespace morvane::utils {

// Starts the signal watcher on a thread of its own: it waits for the first SIGINT or SIGTERM,
// logs "service received signal: <name>" and calls `callback` once, then ends. From the call on,
// SIGINT and SIGTERM no longer end the process by themselves; later ones are ignored. Call it
// once per process. SIGHUP is logged and ignored: there is nothing to reload, and its default
// action would end the process. When the pipe or the thread cannot be had, it logs "signal
// watcher not started: <reason>" and the three signals keep their default action.
void HandleSignals(std::function<void()> callback);

}  // namespace morvane::utils
