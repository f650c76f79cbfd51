// Cost of one exec::Run of /bin/true next to the bare posix_spawn + waitpid it is built on, so
// the price of the pipe, the file actions, the signal reset and the read loop shows.
#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "platform/exec/exec.h"

namespace {

const std::string kTrue = "/bin/true";

void BM_ExecRun(benchmark::State& state) {
  for (auto _ : state) {
    const exec::Completion completion = exec::Run(kTrue, {});
    if (!completion.status) state.SkipWithError(completion.status.error().Text().c_str());
  }
}
BENCHMARK(BM_ExecRun)->UseRealTime();

void BM_PlainSpawnAndWait(benchmark::State& state) {
  char* argv[] = {const_cast<char*>(kTrue.c_str()), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, kTrue.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}
BENCHMARK(BM_PlainSpawnAndWait)->UseRealTime();

}  // namespace
