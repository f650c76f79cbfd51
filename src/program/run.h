// program/: the program itself: version, flag declarations, man page, and Run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane::program {

// How the program ends: the texts still to print, then the exit status. Only `main` ends the
// process, with this.
struct Ending {
  int status = 0;
  std::string out;  // for standard output: the help, version, man page or completion text
  std::string err;  // for standard error: a command-line error, or the error that ended the run
};

// The whole life of the program, one start-up step after another: flags declared, the fixed
// configuration file checked, the command line parsed (help, version and the like end here),
// the metric sources built, the server set up (configuration file, logging, web configuration,
// listener), then it serves until SIGINT, SIGTERM or a serving failure, and stops. `invokedAs` is
// the name the program was started by (argv[0]), `args` the rest of the command line.
[[nodiscard]] Ending Run(std::string_view invokedAs, const std::vector<std::string>& args);

}  // namespace morvane::program
