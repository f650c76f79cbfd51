#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pacemakertest {

// A temporary directory of fake cluster tools: tiny shell scripts that print a fixed output and
// exit with a chosen status.
class FakeTools {
 public:
  FakeTools() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pacemaker-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~FakeTools() { std::filesystem::remove_all(dir_); }
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  // Writes the tool `name` printing `output` and exiting with `status`; returns its path.
  std::string Tool(const std::string& name, std::string_view output, int status = 0) const {
    const auto outputPath = dir_ / (name + ".out");
    std::ofstream(outputPath, std::ios::binary) << output;
    const auto path = (dir_ / name).string();
    std::ofstream(path) << "#!/bin/sh\ncat '" << outputPath.string() << "'\nexit " << status
                        << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  [[nodiscard]] std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// The content of a fixture under tests/testdata.
inline std::string Fixture(const std::string& relative) {
  const char* root = std::getenv("MORVANE_TESTDATA");
  const std::string path = std::string(root != nullptr ? root : "tests/testdata") + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pacemakertest
