// Splits the input on NUL or newline into arguments and parses them as the exporter's command
// line. Arguments files are looked for in a directory that does not exist, so that no input
// makes the parser read /dev/zero or wait on a terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/flags/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  for (std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '@') arg.insert(1, "/nonexistent/");
  }
  flags::Parser parser("fuzzed");
  parser.Text("scrape_uri", "Scrape URI", "", 's');
  parser.Switch("insecure", "Ignore server certificate if using https, Default: false.");
  parser.SetShort("help", 'h');
  parser.Text("config", "Configuration file", "/etc/tavix-exporter/morvane-exporter.yaml", 'c');
  parser.Duration("rate_limit_interval", "rate limit interval", "1s");
  parser.Integer("rate_limit_size", "rate limit size", "100");
  parser.Switch("use_ratelimit", "use rate limit");
  const flags::Outcome outcome = parser.Parse("fuzz/prog", args);
  if (!outcome.exit && (!outcome.out.empty() || !outcome.err.empty())) __builtin_trap();
  if (outcome.status == 1 &&
      (!outcome.err.starts_with("prog: error: ") || !outcome.err.ends_with(", try --help\n"))) {
    __builtin_trap();
  }
  return 0;
}
