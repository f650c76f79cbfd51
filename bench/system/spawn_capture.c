/*
 * Runs a program with its standard output on a pipe, counts and discards the bytes until end of
 * file, then reaps it and returns the count, or -1 on failure.
 */
#define _GNU_SOURCE
#include "spawn_capture.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

long spawn_capture(char* const argv[]) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  /* The duplicate loses close-on-exec, so it alone survives into the program. */
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  /* With this write end open, read would never report end of file. */
  close(ends[1]);
  long total = error == 0 ? 0 : -1;
  if (error == 0) {
    static char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = read(ends[0], buffer, sizeof buffer);
      if (n > 0) {
        total += n;
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        total = -1;
        break;
      }
    }
    int status = 0;
    /* A nonzero exit status still counts as success. */
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        total = -1;
        break;
      }
    }
  }
  close(ends[0]);
  return total;
}
