// morvane_exporter: a Prometheus exporter for one node of a Pacemaker/Corosync cluster.
//
// program::Run is the whole life of the program, its start-up steps in order (they decide, among
// other things, the order of the flags in the help text). Only this file ends the process, with
// std::_Exit: connection threads may still be collecting when the stop gives up waiting, so no
// destructor of a long-lived object may run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pkg/logger/background_writer.h"
#include "program/run.h"

namespace {

[[noreturn]] void End(const morvane::program::Ending& ending) {
  // Log lines still queued for standard error get a second, unless nobody reads them; they were
  // logged before the ending's own texts, so they come first.
  morvane::logger::StandardError().Flush(std::chrono::steady_clock::now() +
                                         std::chrono::seconds(1));
  // The process ends either way: a stream that cannot be written has nobody left to tell.
  (void)std::fwrite(ending.out.data(), 1, ending.out.size(), stdout);
  (void)std::fwrite(ending.err.data(), 1, ending.err.size(), stderr);
  (void)std::fflush(nullptr);
  std::_Exit(ending.status);
}

}  // namespace

int main(int argc, char** argv) {
  End(morvane::program::Run(argv[0], std::vector<std::string>(argv + 1, argv + argc)));
}
