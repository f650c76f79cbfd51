// exec_loop N TOOL [ARGS...]: runs TOOL N times one after the other through exec::Run, to be
// timed beside spawn_loop, which does the same with bare posix_spawn.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/exec/exec.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: exec_loop N TOOL [ARGS...]\n");
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const std::string tool = argv[2];
  const std::vector<std::string> args(argv + 3, argv + argc);
  for (long i = 0; i < runs; ++i) {
    const exec::Completion run = exec::Run(tool, args);
    if (!run.status) {
      std::fprintf(stderr, "exec_loop: %s\n", run.status.error().Text().c_str());
      return 1;
    }
  }
  return 0;
}
