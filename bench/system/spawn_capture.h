#ifndef MORVANE_BENCH_SPAWN_CAPTURE_H
#define MORVANE_BENCH_SPAWN_CAPTURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs argv[0] (an absolute path) with argv and the caller's environment, its standard output
   on a pipe that is read to end of file and dropped, then waits for it: the least a program
   must do to capture a tool's output. Returns the number of bytes read, or -1 when the program
   could not be started, its output not read or its end not waited for. */
long spawn_capture(char* const argv[]);

#ifdef __cplusplus
}
#endif

#endif
