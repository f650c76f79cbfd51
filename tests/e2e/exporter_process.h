#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct HttpResponse {
  int status = 0;                              // 0: no answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // chunked bodies already joined
};

// Sends one request to 127.0.0.1:port on a fresh connection and reads the whole answer.
HttpResponse Fetch(int port, const std::string& method, const std::string& path,
                   const std::vector<std::string>& headerLines = {});

// The real exporter binary run in the sandbox with a scenario. The fixed configuration file is
// generated (a free port, the log file in a temp dir, plus `yaml`) unless `ownConfig` is set.
class ExporterProcess {
 public:
  struct Options {
    std::string scenario = "empty";  // a name under tests/scenarios, or a directory
    std::string yaml;                // appended to the generated configuration file
    std::vector<std::string> args;   // command-line arguments of the exporter
    bool ownConfig = false;          // keep the scenario's configuration file as it is
    int port = 0;                    // 0: a free port
    std::vector<std::pair<std::string, std::string>> files;  // extra DEST=SRC copies
    std::string prelude;  // shell commands run in the sandbox right before the exporter starts
  };

  explicit ExporterProcess(Options options);
  ~ExporterProcess();
  ExporterProcess(const ExporterProcess&) = delete;
  ExporterProcess& operator=(const ExporterProcess&) = delete;

  // Waits until the exporter accepts connections; false if it ended first.
  bool WaitListening(std::chrono::seconds limit = std::chrono::seconds(90));
  void Signal(int signo) const;
  // Waits for the process to end and returns its exit status (128 + signal when killed).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60));

  [[nodiscard]] int port() const { return port_; }
  // The exporter's process id (the sandbox execs it), also to enter its mount namespace.
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] std::filesystem::path dir() const { return dir_; }
  [[nodiscard]] std::string Stdout() const;
  [[nodiscard]] std::string Stderr() const;
  [[nodiscard]] std::string Log() const;
  HttpResponse Get(const std::string& path, const std::vector<std::string>& headers = {}) const {
    return Fetch(port_, "GET", path, headers);
  }

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

}  // namespace e2e
