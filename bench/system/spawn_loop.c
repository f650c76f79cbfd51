/* spawn_loop N TOOL [ARGS...]: runs TOOL N times one after the other with bare posix_spawn,
   capturing its output; the baseline that platform/exec is compared with (see exec_loop). */
#include <stdio.h>
#include <stdlib.h>

#include "spawn_capture.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: spawn_loop N TOOL [ARGS...]\n");
    return 2;
  }
  const long runs = strtol(argv[1], NULL, 10);
  for (long i = 0; i < runs; ++i) {
    if (spawn_capture(argv + 2) < 0) {
      fprintf(stderr, "spawn_loop: cannot run %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
