#include "e2e/exporter_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Dechunk(const std::string& raw) {
  std::string body;
  size_t pos = 0;
  while (pos < raw.size()) {
    const size_t eol = raw.find("\r\n", pos);
    if (eol == std::string::npos) break;
    const size_t size = std::stoul(raw.substr(pos, eol - pos), nullptr, 16);
    if (size == 0) break;
    body += raw.substr(eol + 2, size);
    pos = eol + 2 + size + 2;
  }
  return body;
}

}  // namespace

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

HttpResponse Fetch(int port, const std::string& method, const std::string& path,
                   const std::vector<std::string>& headerLines) {
  HttpResponse response;
  const int fd = Connect(port);
  if (fd < 0) return response;
  std::string request =
      method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& line : headerLines) request += line + "\r\n";
  request += "\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    raw.append(buffer, static_cast<size_t>(n));
  ::close(fd);

  const size_t headerEnd = raw.find("\r\n\r\n");
  if (headerEnd == std::string::npos || raw.size() < 12) return response;
  response.status = std::stoi(raw.substr(9, 3));
  std::istringstream lines(raw.substr(0, headerEnd));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    response.headers[Lower(line.substr(0, colon))] =
        line.substr(line.find_first_not_of(' ', colon + 1));
  }
  const std::string rest = raw.substr(headerEnd + 4);
  response.body = response.headers["transfer-encoding"] == "chunked" ? Dechunk(rest) : rest;
  return response;
}

ExporterProcess::ExporterProcess(Options options) {
  const char* binaryDir = std::getenv("MORVANE_BINARY_DIR");
  if (binaryDir == nullptr) throw std::runtime_error("MORVANE_BINARY_DIR is not set");
  char pattern[] = "/tmp/morvane-e2e.XXXXXX";
  dir_ = ::mkdtemp(pattern);
  port_ = options.port != 0 ? options.port : FreePort();

  std::vector<std::string> argv{"tests/e2e/sandbox.sh"};
  if (!options.ownConfig) {
    std::ofstream(dir_ / "config.yaml")
        << "port: " << port_ << "\nlog:\n  log_path: " << (dir_ / "exporter.log").string() << "\n"
        << options.yaml;
    argv.push_back("--file");
    argv.push_back("/etc/tavix-exporter/morvane-exporter.yaml=" + (dir_ / "config.yaml").string());
  }
  for (const auto& [dest, src] : options.files) {
    argv.push_back("--file");
    argv.push_back(dest + "=" + src);
  }
  argv.push_back(options.scenario);
  argv.push_back("--");
  if (!options.prelude.empty()) {
    // The shell execs the exporter, which so keeps the process id the test knows.
    argv.insert(argv.end(), {"/bin/sh", "-c", options.prelude + "\nexec \"$0\" \"$@\""});
  }
  argv.push_back(std::string(binaryDir) + "/morvane_exporter");
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  if (::posix_spawn(&pid_, cargs[0], &actions, nullptr, cargs.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ExporterProcess::~ExporterProcess() {
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

bool ExporterProcess::WaitListening(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (const int fd = Connect(port_); fd >= 0) {
      ::close(fd);
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void ExporterProcess::Signal(int signo) const {
  // The sandbox script execs the exporter, so the child is the exporter itself.
  ::kill(pid_, signo);
}

int ExporterProcess::Wait(std::chrono::seconds limit) {
  if (status_ >= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string ExporterProcess::Stdout() const {
  return ReadText(dir_ / "stdout");
}
std::string ExporterProcess::Stderr() const {
  return ReadText(dir_ / "stderr");
}
std::string ExporterProcess::Log() const {
  return ReadText(dir_ / "exporter.log");
}

}  // namespace e2e
